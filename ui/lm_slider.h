// A standard slider with the skin's thumb picture drawn over the handle and nothing else: the
// window's background shows where the groove would be.
#pragma once

#include <QSlider>

#include "ui/skin_loader.h"

namespace orvexa::ui {

class CLmSlider : public QSlider {
    Q_OBJECT

  public:
    CLmSlider(Qt::Orientation orientation, QWidget* parent);

    void SetThumbBitmap(const SkinPicture& thumb);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SkinPixmap thumb_{kSliderThumb};
};

}  // namespace orvexa::ui
