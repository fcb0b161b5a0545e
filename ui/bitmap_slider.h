// The bitmap slider: a channel picture with a thumb picture on it, moved by dragging or by the
// keys. While a drag changes the value the owner gets `Moving`; when a drag ends or a key moved
// the thumb it gets `Moved`. Both are posted: the owner hears of them when the event loop next
// turns, with the position of that moment's change.
#pragma once

#include <QWidget>

#include "ui/skin_loader.h"
#include "ui/slider_mapping.h"

namespace orvexa::ui {

enum class Redraw { No, Yes };

class CBitmapSlider : public QWidget {
    Q_OBJECT

  public:
    CBitmapSlider(int controlId, QWidget* parent);

    [[nodiscard]] int ControlId() const { return controlId_; }

    // An inverted range is taken the right way round; the position is clamped into it.
    void SetRange(int minimum, int maximum, Redraw redraw = Redraw::Yes);
    [[nodiscard]] int Minimum() const { return range_.minimum; }
    [[nodiscard]] int Maximum() const { return range_.maximum; }
    // Clamped to the range; tells the owner nothing (the owner set it).
    void SetPos(int position);
    [[nodiscard]] int Pos() const { return position_; }
    void SetPageSize(int pageSize) { pageSize_ = pageSize; }
    [[nodiscard]] int PageSize() const { return pageSize_; }
    // The thumb's size comes from the thumb picture's logical size, missing file or not.
    void SetBitmaps(const SkinPicture& channel, const SkinPicture& thumb,
                    const SkinPicture& thumbActive);
    void SetMargins(int left, int top, int right, int bottom);
    // A vertical slider runs from its minimum at the top to its maximum at the bottom.
    void SetVertical(bool vertical);
    [[nodiscard]] bool Vertical() const { return vertical_; }
    [[nodiscard]] bool Dragging() const { return dragging_; }

    // The thumb centre for the current position along the slider's axis.
    [[nodiscard]] int ThumbCentre() const;

    [[nodiscard]] QSize sizeHint() const override;

  signals:
    void Moving(int controlId, int position);
    void Moved(int controlId, int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    [[nodiscard]] SliderTrack Track() const;
    [[nodiscard]] int AlongAxis(QPoint point) const { return vertical_ ? point.y() : point.x(); }
    [[nodiscard]] QRect ThumbRect() const;
    void DrawChannel(QPainter& painter);
    void DrawThumb(QPainter& painter);
    void Post(void (CBitmapSlider::*signal)(int, int));

    const int controlId_;
    SliderRange range_{0, 100};
    int position_ = 0;
    int pageSize_ = 10;
    bool vertical_ = false;
    bool dragging_ = false;
    int dragOffset_ = 0;
    QMargins margins_;
    SkinPixmap channel_;
    SkinPixmap thumb_;
    SkinPixmap thumbActive_;
};

}  // namespace orvexa::ui
