// A standard scroll bar drawn as a dark track with a rounded light handle, for the skinned
// windows' lists.
#pragma once

#include <QScrollBar>

namespace orvexa::ui {

class CLmScrollBar : public QScrollBar {
    Q_OBJECT

  public:
    CLmScrollBar(Qt::Orientation orientation, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvexa::ui
