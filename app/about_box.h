// The About box: the program's mark and name on the skin's picture, its version, and one button.
#pragma once

#include <QDialog>

namespace orvexa {

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

}  // namespace orvexa
