/*
 * Implements the modeless alarm dialog and the main window's side of the temperature alarm.
 * WindowAlarmView builds a CIndicateInstDialog over its parent only when none is open. It tracks
 * that dialog through a QPointer, which the dialog's delete-on-close clears, so AlarmDialogOpen
 * turns false again once the user closes it and the next alarm can open a new one.
 */
#include "app/alarm_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace orvexa {

CIndicateInstDialog::CIndicateInstDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), text_(new QLabel(text, this)) {
    setWindowTitle(title);
    setModal(false);
    // Closing deletes the dialog, and that deletion is what nulls WindowAlarmView's QPointer to
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    text_->setFont(QApplication::font());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}

QString CIndicateInstDialog::Text() const {
    return text_->text();
}

WindowAlarmView::WindowAlarmView(QWidget* parent, QString title, LabelColourSetter colourLabel)
    : parent_(parent), title_(std::move(title)), colourLabel_(std::move(colourLabel)) {}

void WindowAlarmView::SetAlarmLabelColour(std::uint32_t colorref) {
    // An empty setter is allowed; the colour is then simply dropped.
    if (colourLabel_) {
        colourLabel_(colorref);
    }
}

bool WindowAlarmView::AlarmDialogOpen() const {
    return !dialog_.isNull();
}

void WindowAlarmView::ShowAlarmDialog(std::u16string_view text) {
    // While a dialog is up, a further alarm changes nothing, and its text is not shown.
    if (AlarmDialogOpen()) {
        return;
    }
    dialog_ = new CIndicateInstDialog(
        title_, QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), parent_);
    dialog_->show();
    // Raised and activated so that the new dialog comes to the front rather than opening behind
    // other windows.
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace orvexa
