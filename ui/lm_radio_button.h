// A standard radio button drawn in the skin's colours: a dark box, a round mark that lights
// green when the button is set, light text.
#pragma once

#include <QRadioButton>

namespace orvexa::ui {

class CLmRadioButton : public QRadioButton {
    Q_OBJECT

  public:
    CLmRadioButton(const QString& text, QWidget* parent);

    [[nodiscard]] QSize sizeHint() const override { return {100, 16}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvexa::ui
