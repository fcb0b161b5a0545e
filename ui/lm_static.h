// A static text or picture on a skinned window: transparent, so the window's background shows
// around the text (the GPU's name and driver version in the header are two of these).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/skin_loader.h"

namespace orvexa::ui {

class CLmStatic : public QWidget {
    Q_OBJECT

  public:
    explicit CLmStatic(QWidget* parent);

    void SetText(const QString& text);
    [[nodiscard]] QString Text() const { return text_; }
    void SetTextColor(const QColor& color);
    // The font is the widget's own (`setFont`).
    void SetAlignment(Qt::Alignment alignment);
    // Without a background colour the static is fully transparent; with one it fills a rectangle
    // with slightly rounded corners behind the text.
    void SetBackgroundColor(std::optional<QColor> color);
    // A picture static takes the picture's size and shows only the picture.
    void SetPicture(const SkinPicture& picture);

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor textColor_{Qt::white};
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    std::optional<QColor> background_;
    SkinPixmap picture_;
};

}  // namespace orvexa::ui
