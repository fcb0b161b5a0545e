// A picture button for ordinary windows: its picture alpha-blended over whatever lies beneath,
// pushed down a pixel while held, brightened while hovered, with an alternate picture the owner
// can switch to (an on/off look) and a tooltip.
#pragma once

#include <QAbstractButton>

#include "ui/skin_loader.h"

namespace orvexa::ui {

enum class ButtonPicture { Standard, Alternate };

class CGdipButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit CGdipButton(QWidget* parent);

    void SetImage(const SkinPicture& picture);
    void SetAlternateImage(const SkinPicture& picture);
    void ShowPicture(ButtonPicture picture);
    [[nodiscard]] ButtonPicture ShownPicture() const { return shown_; }
    // The tooltip is the widget's own (`setToolTip`); this is the name the owner code knows.
    void SetToolTipText(const QString& text) { setToolTip(text); }

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // The hover look: the picture with its colours lifted, alpha kept.
    [[nodiscard]] const QPixmap& HoverLook(const QPixmap& picture);

    SkinPixmap standard_;
    SkinPixmap alternate_;
    ButtonPicture shown_ = ButtonPicture::Standard;
    bool hover_ = false;
    QPixmap hoverSource_;  // the picture the hover look was made from
    QPixmap hoverLook_;
};

}  // namespace orvexa::ui
