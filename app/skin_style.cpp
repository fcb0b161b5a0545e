/*
 * Sets one application-wide Qt style sheet that restyles every QMenu (its items, selected and
 * disabled items, and separators) and every QMessageBox with its labels and push buttons. Because
 * it is set on the application, it reaches the tray menu and MessageBoxPrompt's boxes without each
 * widget setting it.
 */
#include "app/skin_style.h"

#include <QApplication>

namespace orvexa {

void ApplySkinStyle(QApplication& application) {
    application.setStyleSheet(QStringLiteral(
        "QMenu { background: #1B1E22; color: #D8DEE5; border: 1px solid #2E343B;"
        " padding: 4px 0; }"
        "QMenu::item { padding: 5px 22px; }"
        "QMenu::item:selected { background: #157A92; color: #FFFFFF; }"
        "QMenu::item:disabled { color: #5A646E; }"
        "QMenu::separator { height: 1px; background: #2E343B; margin: 4px 10px; }"
        "QMessageBox { background: #1B1E22; }"
        "QMessageBox QLabel { color: #D8DEE5; }"
        "QMessageBox QPushButton { background: #22262B; color: #D8DEE5;"
        " border: 1px solid #444C55; border-radius: 4px; padding: 4px 16px; min-width: 64px; }"
        "QMessageBox QPushButton:hover { border-color: #2AC6E8; }"));
}

}  // namespace orvexa
