// The skinned progress bar: a framed dark box filling with teal blocks.
#pragma once

#include <QColor>
#include <QWidget>

namespace orvexa::ui {

class CLmProgress : public QWidget {
    Q_OBJECT

  public:
    explicit CLmProgress(QWidget* parent);

    void SetRange(int lower, int upper);
    void SetPos(int position);
    [[nodiscard]] int Pos() const { return position_; }
    void SetBackgroundColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int lower_ = 0;
    int upper_ = 100;
    int position_ = 0;
    QColor background_{65, 70, 73};
};

}  // namespace orvexa::ui
