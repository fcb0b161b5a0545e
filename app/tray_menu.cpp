/*
 * Builds the notification-area icon and its right-click menu from the kTrayMenu table, and turns
 * each chosen item, and each left click on the icon, into an integer command for the caller's
 * callback. FillTrayMenu can fill any menu. TrayIcon owns a menu with no parent, plus the icon,
 * which is its own child. Show shows the icon only when the desktop has a notification area.
 */
#include "app/tray_menu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "catalogue/multi_lang_supp.h"
#include "ui/skin_loader.h"
#include "ui/skin_pictures.h"

namespace orvexa {
namespace {

QString EntryText(Entry entry) {
    return QString::fromStdU16String(Catalogue().Text(entry));
}

}  // namespace

void FillTrayMenu(QMenu& menu, const std::function<void(int)>& onCommand) {
    for (const TrayMenuItem& item : kTrayMenu) {
        // A zero command stands for a separator, so that row's text entry is never read.
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(EntryText(item.text));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        // The command is captured by value, so the lambda does not keep a reference into the table
        // row. The menu is the connection's context, so the connection ends when the menu is
        // destroyed.
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, &menu,
                         [onCommand, command] { onCommand(command); });
    }
}

TrayIcon::TrayIcon(const std::function<void(int)>& onCommand, QObject* parent)
    : QObject(parent), menu_(new QMenu), icon_(new QSystemTrayIcon(this)) {
    FillTrayMenu(*menu_, onCommand);
    icon_->setContextMenu(menu_);
    icon_->setToolTip(EntryText(Entry::AppName));
    icon_->setIcon(QIcon(ui::LoadSkinPixmap(ui::kTrayIcon, 2.0)));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [onCommand](QSystemTrayIcon::ActivationReason reason) {
                // A single click is the only reason acted on; double clicks and context-menu
                // requests are ignored here.
                if (reason == QSystemTrayIcon::Trigger) {
                    onCommand(kCommandMainWindow);
                }
            });
}

// The menu was created without a parent, so it is deleted here; the icon is a child and Qt deletes
// it with this object.
TrayIcon::~TrayIcon() {
    icon_->hide();
    delete menu_;
}

bool TrayIcon::Available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::Show() {
    if (Available()) {
        icon_->show();
    }
}

void TrayIcon::Remove() {
    icon_->hide();
}

}  // namespace orvexa
