// The main dialog, CLumoraHDDlg: the window the user works in. It draws the header with the
// selected GPU's name and driver version, the gauges, and (filled by their pages) the tuning,
// lighting, panel and controller pages; it owns the tray icon. Its decisions live in
// MainDialogLogic; this class draws and forwards input.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_dialog_logic.h"
#include "monitor/gpu_readout.h"
#include "ui/translucent_dialog.h"

namespace orvexa {

namespace ui {
class CLmButton;
class CLmStatic;
}  // namespace ui
class TrayIcon;
class PrivateFonts;
class LiveReadouts;
namespace monitor {
class TemperatureAlarm;
}  // namespace monitor

// The header's texts of one GPU, read once at start-up, with what the window needs to know of
// its fan.
struct GpuTitle {
    QString name;
    QString driverVersion;
    FanControlKind fanKind = FanControlKind::DriverCooler;
};

// Every GPU's header texts, read through the driver: at start-up, before the window exists.
[[nodiscard]] std::vector<GpuTitle> ReadGpuTitles(GpuTable& table);

// The header buttons' control ids.
inline constexpr int kMenuButtonId = 1009;
inline constexpr int kMinimizeButtonId = 1008;
inline constexpr int kHideButtonId = 1007;

class CLumoraHDDlg : public ui::CStandardDialog, public MainWindowView {
    Q_OBJECT

  public:
    // `fonts` gives the program-wide fonts; null draws in the desktop's font.
    CLumoraHDDlg(MainDialogServices services, std::vector<GpuTitle> titles,
                 const PrivateFonts* fonts, QWidget* parent = nullptr);
    ~CLumoraHDDlg() override;
    CLumoraHDDlg(const CLumoraHDDlg&) = delete;
    CLumoraHDDlg& operator=(const CLumoraHDDlg&) = delete;

    [[nodiscard]] MainDialogLogic& Logic() { return *logic_; }

    // The live readouts the window shows; given before Initialize(), kept by the caller for as
    // long as this dialog lives. The refresh timer asks them for a round, the exit stops them.
    void AttachReadouts(LiveReadouts* readouts);
    // The temperature alarm, checked on every round that arrives; null: no alarm.
    void AttachAlarm(monitor::TemperatureAlarm* alarm) { alarm_ = alarm; }
    // The alarm's label colour (COLORREF) while the alarm is armed.
    void SetAlarmLabelColour(std::uint32_t colorref);

    // The initialisation that concerns what exists now: timers, controls, the tray icon, and the
    // run mode's first act (minimise, or hide to the tray as soon as the event loop runs).
    void Initialize(std::int32_t runMode);

    // Buttons, the tray menu and the header menu all arrive here.
    void OnCommand(int id);

    // A close request hides, as the hide button does.
    void RequestClose();

    void HideWindows() override;
    void ShowWindows() override;
    void MinimizeWindows() override;
    void RemoveTrayIcon() override;
    [[nodiscard]] bool TrayAvailable() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    [[nodiscard]] const GpuReadout* ShownReadout() const;
    [[nodiscard]] bool NoControllableCooler(int gpu) const;
    void OnRefreshed();
    void CheckAlarm();
    void PaintAlarmMark(QPainter& painter);
    void PaintGauges(QPainter& painter);
    void PaintReadoutLabels(QPainter& painter);
    [[nodiscard]] const QPixmap& GaugePixmap(int gauge, int frame);
    void CreateControls();
    [[nodiscard]] QFont ProgramFont(int index, int pixels) const;
    void ShowSelectedGpuTitle();
    void ShowHeaderMenu();
    void ShowAbout();

    std::unique_ptr<MainDialogLogic> logic_;
    std::vector<GpuTitle> titles_;
    int selectedGpu_ = 0;
    ui::CLmButton* hideButton_ = nullptr;
    ui::CLmButton* minimizeButton_ = nullptr;
    ui::CLmButton* menuButton_ = nullptr;
    const PrivateFonts* fonts_;
    ui::CLmStatic* title_ = nullptr;
    ui::CLmStatic* gpuName_ = nullptr;
    ui::CLmStatic* driverVersion_ = nullptr;
    std::unique_ptr<TrayIcon> tray_;
    LiveReadouts* readouts_ = nullptr;
    monitor::TemperatureAlarm* alarm_ = nullptr;
    std::optional<std::uint32_t> alarmLabelColour_;
    // Gauge frames by (gauge, frame), loaded on first use.
    std::map<std::pair<int, int>, QPixmap> gaugeFrames_;
};

// The outer translucent window: the skin's picture behind the main dialog, which it makes.
class CDemoTranslucentDlg : public ui::CTranslucentDialog {
    Q_OBJECT

  public:
    CDemoTranslucentDlg(MainDialogServices services, std::vector<GpuTitle> titles,
                        const PrivateFonts* fonts);
    [[nodiscard]] CLumoraHDDlg& MainDialog() { return *mainDialog_; }

  protected:
    QWidget* CreateStandardDialog() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    MainDialogServices services_;
    std::vector<GpuTitle> titles_;
    const PrivateFonts* fonts_;
    CLumoraHDDlg* mainDialog_ = nullptr;
};

}  // namespace orvexa
