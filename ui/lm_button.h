// The bitmap button: draws a normal picture, or its active picture while hovered, held or
// highlighted by its owner, with a caption on top, and tells its owner of a click by a posted
// `Command` carrying its control id (the owner hears of it when the event loop next turns).
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/button_layout.h"
#include "ui/button_press.h"
#include "ui/skin_loader.h"

namespace orvexa::ui {

class CLmButton : public QWidget {
    Q_OBJECT

  public:
    CLmButton(int controlId, QWidget* parent);

    [[nodiscard]] int ControlId() const { return controlId_; }

    void SetBitmaps(const SkinPicture& normal, const SkinPicture& active);
    void SetTextColor(const QColor& color);
    void SetButtonFont(const QFont& font);
    void SetTextOffset(int x, int y);
    void SetCaption(const QString& caption);
    [[nodiscard]] QString Caption() const { return caption_; }
    void EnableAutoRepeat(bool enable);
    // The owner marks the button as the current choice (a selected page, a chosen mode).
    void SetHighlight(bool highlight);
    [[nodiscard]] bool Highlighted() const { return highlight_; }
    void SetShiftOnPress(bool shift);
    void SetStretchToClient(bool stretch);
    // On (the default), the button takes the outline of its normal picture's opaque pixels.
    void SetShapedByPicture(bool shaped);

    // As if the user clicked: the owner hears `Command` when the event loop next turns (the hide
    // button is clicked this way for a close request or a start in the tray).
    void PostClick();

    [[nodiscard]] QSize sizeHint() const override;

  signals:
    void Command(int controlId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    [[nodiscard]] bool Active() const { return hover_ || press_.Pressed() || highlight_; }
    [[nodiscard]] bool PointerInside() const;
    void SetHover(bool hover);
    void UpdateShape();
    void DrawFallback(QPainter& painter) const;

    const int controlId_;
    SkinPixmap normal_;
    SkinPixmap active_;
    QColor textColor_{Qt::white};
    QFont font_;
    QPoint textOffset_;
    QString caption_;
    ButtonPress press_;
    bool hover_ = false;
    bool highlight_ = false;
    bool shiftOnPress_ = false;
    bool stretchToClient_ = false;
    bool shapedByPicture_ = true;
    QBasicTimer hoverCheck_;
    QBasicTimer repeat_;
};

}  // namespace orvexa::ui
