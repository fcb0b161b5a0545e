// The notification-area icon and its menu: items by catalogue entry, in a fixed order, with
// "Check for update" always shown disabled.
#pragma once

#include <QObject>
#include <array>
#include <functional>

#include "catalogue/entries.h"

class QMenu;
class QSystemTrayIcon;

namespace orvexa {

inline constexpr int kCommandMainWindow = 1260;
inline constexpr int kCommandQuit = 1261;
inline constexpr int kCommandCheckForUpdate = 1670;
inline constexpr int kCommandAbout = 32775;

struct TrayMenuItem {
    int command;  // 0 for a separator
    Entry text;
    bool enabled;
};

inline constexpr std::array<TrayMenuItem, 6> kTrayMenu{{
    {kCommandMainWindow, Entry::MainWindowItem, true},
    {0, Entry::AppName, false},
    {kCommandCheckForUpdate, Entry::CheckForUpdate, false},
    {kCommandAbout, Entry::About, true},
    {0, Entry::AppName, false},
    {kCommandQuit, Entry::QuitItem, true},
}};

// Fills the menu from the table; each chosen item hands its command to `onCommand`.
void FillTrayMenu(QMenu& menu, const std::function<void(int)>& onCommand);

class TrayIcon : public QObject {
    Q_OBJECT

  public:
    // `onCommand` gets the menu's commands; a left click on the icon is the main-window command.
    TrayIcon(const std::function<void(int)>& onCommand, QObject* parent = nullptr);
    ~TrayIcon() override;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Whether the desktop has a notification area to show the icon in.
    [[nodiscard]] static bool Available();
    void Show();
    void Remove();

  private:
    QMenu* menu_;
    QSystemTrayIcon* icon_;
};

}  // namespace orvexa
