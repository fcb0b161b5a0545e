// The alarm dialog and the main window's side of the temperature alarm. The dialog is modeless:
// it stays on the screen while the refresh goes on, and the alarm opens no second one until the
// user has closed it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "monitor/temperature_alarm.h"

class QLabel;

namespace orvexa {

// The product's name as title, the alarm text and an "OK" button that closes it.
class CIndicateInstDialog : public QDialog {
    Q_OBJECT

  public:
    CIndicateInstDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QString Text() const;

  private:
    QLabel* text_;
};

// Opens the alarm dialog over `parent` (the main window, shown or hidden in the tray) with `title`
// (catalogue entry 0, the product's name) and hands the alarm label's colour to the window through
// `colourLabel`.
class WindowAlarmView final : public monitor::AlarmView {
  public:
    using LabelColourSetter = std::function<void(std::uint32_t colorref)>;

    WindowAlarmView(QWidget* parent, QString title, LabelColourSetter colourLabel);

    void SetAlarmLabelColour(std::uint32_t colorref) override;
    [[nodiscard]] bool AlarmDialogOpen() const override;
    void ShowAlarmDialog(std::u16string_view text) override;

    // The open dialog, null when there is none.
    [[nodiscard]] CIndicateInstDialog* Dialog() const { return dialog_; }

  private:
    QWidget* parent_;
    QString title_;
    LabelColourSetter colourLabel_;
    // Null again as soon as the user has closed the dialog, which deletes itself.
    QPointer<CIndicateInstDialog> dialog_;
};

}  // namespace orvexa
