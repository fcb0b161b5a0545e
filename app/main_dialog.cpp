/*
 * The main window's widget side: CLumoraHDDlg builds the header buttons and labels, sends every
 * command to MainDialogLogic, and paints gauges, readout digits and the alarm mark from
 * LiveReadouts::Latest(). AttachReadouts connects the logic's refresh timer to LiveReadouts::Tick,
 * registers the reader's stop and the overlay switch-off for the exit, and connects Refreshed to
 * an alarm check followed by a repaint. Gauge frames are loaded on first use and cached by (gauge,
 * frame). CDemoTranslucentDlg is the outer window: it asks for the dialog in its constructor and
 * turns a close into a hide until the logic is quitting.
 */
#include "app/main_dialog.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <utility>

#include "app/about_box.h"
#include "app/live_readouts.h"
#include "app/private_fonts.h"
#include "app/run_mode.h"
#include "app/tray_menu.h"
#include "catalogue/multi_lang_supp.h"
#include "gpu/identity_display.h"
#include "gpu/status.h"
#include "monitor/temperature_alarm.h"
#include "monitor/value_areas.h"
#include "ui/lm_button.h"
#include "ui/lm_static.h"
#include "ui/main_window_geometry.h"
#include "ui/skin_loader.h"
#include "ui/skin_pictures.h"

namespace orvexa {
namespace {

// Geometry rects carry a width and height, not a second corner, so they map straight onto QRect(x,
// y, w, h).
QRect ToQRect(const ui::geometry::Rect& rect) {
    return {rect.left, rect.top, rect.width, rect.height};
}

// The header: the program's name in the bold "EuropeExt" face, the GPU's name and driver in
// "arial", the name bright and the driver version quieter.
constexpr int kTitleFontIndex = 4;
// Pixel sizes, not point sizes: ProgramFont applies them with setPixelSize.
constexpr int kTitlePixels = 24;
constexpr int kNameFontIndex = 1;
constexpr int kNamePixels = 18;
constexpr int kDriverFontIndex = 0;
constexpr int kDriverPixels = 13;
// QRgb is 0xAARRGGBB; the leading FF keeps both colours opaque through QColor::fromRgba, unlike
// the COLORREF values below.
constexpr QRgb kNameColour = 0xFFF2F5F7;
constexpr QRgb kDriverColour = 0xFF8D99A3;

// Pairs a gauge with the rectangle its current frame is drawn into.
struct GaugePlace {
    ui::Gauge gauge;
    ui::geometry::Rect rect;
};

// The readout rows of the value-area table and the labels they print into, in the "LCD" face.
struct ReadoutLabel {
    // Index into kValueAreas; that entry is what ReadoutRowText formats.
    std::size_t row;
    ui::geometry::Rect rect;
    int pixels;
};

// The temperature and fan rows print at 30 pixels, the two clock rows at 24.
constexpr std::array<ReadoutLabel, 4> kReadoutLabels{{
    {1, ui::geometry::kTemperatureLabel, 30},
    {2, ui::geometry::kFanLabel, 30},
    {21, ui::geometry::kGpuClockLabel, 24},
    {22, ui::geometry::kMemoryClockLabel, 24},
}};
constexpr int kReadoutFontIndex = 7;
// The mark's centre sits 12 units left of the temperature gauge's right edge and 12 below its top,
// with an 8-unit diameter.
constexpr double kAlarmMarkInset = 12.0;
constexpr double kAlarmMarkRadius = 4.0;

// COLORREF is 0x00BBGGRR.
QColor ColourOf(std::uint32_t colorref) {
    // For example 0x00336699 gives red 0x99, green 0x66, blue 0x33; the top byte is ignored.
    return {static_cast<int>(colorref & 0xFFU), static_cast<int>((colorref >> 8U) & 0xFFU),
            static_cast<int>((colorref >> 16U) & 0xFFU)};
}

// The value a gauge shows of a readout.
int GaugeValue(ui::Gauge gauge, const GpuReadout& readout) {
    // GpuClock breaks out to the final return, so any value not listed also shows the GPU clock
    // and every path returns.
    switch (gauge) {
        case ui::Gauge::Temperature:
            return readout.temperature;
        case ui::Gauge::FanPercent:
            return readout.fanPercent;
        case ui::Gauge::MemoryClock:
            return readout.memClock;
        case ui::Gauge::GpuClock:
            break;
    }
    return readout.gpuClock;
}

// Right-aligned character by character, from the last, each character's advance taken from the
// right edge, so the digits stay in their columns as the values change.
void DrawRightAligned(QPainter& painter, const QRect& rect, const QString& text,
                      const QColor& colour) {
    painter.setPen(colour);
    const QFontMetrics metrics(painter.font());
    int right = rect.right();
    // Centres the glyph box vertically: height 30, ascent 24, descent 6 gives a baseline at top +
    // (30 + 24 - 6) / 2 = top + 24.
    const int baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
    // For "45" the '5' ends at the right edge and the '4' ends where the '5' begins, so a shorter
    // value only leaves the leftmost columns empty.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar character = text.at(i);
        right -= metrics.horizontalAdvance(character);
        painter.drawText(QPoint(right, baseline), QString(character));
    }
}

// Also the drawing order of the gauges.
constexpr std::array<GaugePlace, 4> kGaugePlaces{{
    {ui::Gauge::GpuClock, ui::geometry::kGpuClockGauge},
    {ui::Gauge::MemoryClock, ui::geometry::kMemoryClockGauge},
    {ui::Gauge::Temperature, ui::geometry::kTemperatureGauge},
    {ui::Gauge::FanPercent, ui::geometry::kFanGauge},
}};

}  // namespace

// One title per GPU index from 0 to Count() - 1, so titles_ can be indexed by GpuIndex; a failed
// name read gives an empty name and the loop goes on.
std::vector<GpuTitle> ReadGpuTitles(GpuTable& table) {
    std::vector<GpuTitle> titles;
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        std::string name;
        IgnoreStatus(table.FullName(gpu, name), "an unread name leaves the header empty");
        titles.push_back({QString::fromStdString(name),
                          QString::fromStdString(ReadIdentityDisplay(table, gpu).driverVersion),
                          table.Record(gpu).FanKind()});
    }
    return titles;
}

// The view is set to this dialog before the services are handed to the logic, so every view call
// the logic makes reaches this window; the logic is a child object of the dialog.
CLumoraHDDlg::CLumoraHDDlg(MainDialogServices services, std::vector<GpuTitle> titles,
                           const PrivateFonts* fonts, QWidget* parent)
    : ui::CStandardDialog(parent), titles_(std::move(titles)), fonts_(fonts) {
    services.view = this;
    logic_ = std::make_unique<MainDialogLogic>(std::move(services), this);
    setWindowTitle(QString::fromStdU16String(Catalogue().Text(Entry::AppName)));
}

CLumoraHDDlg::~CLumoraHDDlg() = default;

// Timers start first; StartTimer ignores the ids whose timer has no job. The controls must exist
// before ShowSelectedGpuTitle writes into them, and the hide button before the tray run mode uses
// it.
void CLumoraHDDlg::Initialize(std::int32_t runMode) {
    for (const int id : kStartupTimers) {
        logic_->StartTimer(id);
    }
    CreateControls();
    tray_ = std::make_unique<TrayIcon>([this](int command) { OnCommand(command); }, this);
    tray_->Show();
    ShowSelectedGpuTitle();
    if (runMode == kRunModeMinimize) {
        // After the window is shown, so the desktop has a window to minimise.
        QTimer::singleShot(0, this, [this] { MinimizeWindows(); });
    } else if (runMode == kRunModeSysTray) {
        hideButton_->PostClick();
    }
}

void CLumoraHDDlg::CreateControls() {
    // Each button is a child of the dialog, so Qt deletes it with the dialog and the stored
    // pointers do not own it.
    const auto makeButton = [this](int id, const ui::SkinPicture& normal,
                                   const ui::SkinPicture& active, const ui::geometry::Rect& rect) {
        auto* button = new ui::CLmButton(id, this);
        button->SetBitmaps(normal, active);
        button->setGeometry(ToQRect(rect));
        connect(button, &ui::CLmButton::Command, this, &CLumoraHDDlg::OnCommand);
        return button;
    };
    menuButton_ = makeButton(kMenuButtonId, ui::kMenuButton, ui::kMenuButtonActive,
                             ui::geometry::kMenuButton);
    minimizeButton_ = makeButton(kMinimizeButtonId, ui::kMinimizeButton, ui::kMinimizeButtonActive,
                                 ui::geometry::kMinimizeButton);
    hideButton_ = makeButton(kHideButtonId, ui::kHideButton, ui::kHideButtonActive,
                             ui::geometry::kHideButton);

    title_ = new ui::CLmStatic(this);
    title_->setGeometry(ToQRect(ui::geometry::kTitleText));
    title_->SetTextColor(QColor::fromRgba(kNameColour));
    title_->SetText(QString::fromStdU16String(Catalogue().Text(Entry::AppName)));
    title_->setFont(ProgramFont(kTitleFontIndex, kTitlePixels));

    gpuName_ = new ui::CLmStatic(this);
    gpuName_->setGeometry(ToQRect(ui::geometry::kGpuNameText));
    gpuName_->SetTextColor(QColor::fromRgba(kNameColour));
    gpuName_->setFont(ProgramFont(kNameFontIndex, kNamePixels));
    driverVersion_ = new ui::CLmStatic(this);
    driverVersion_->setGeometry(ToQRect(ui::geometry::kDriverText));
    driverVersion_->SetTextColor(QColor::fromRgba(kDriverColour));
    driverVersion_->setFont(ProgramFont(kDriverFontIndex, kDriverPixels));
    // Controls made after the window is on screen are not shown with it.
    for (QWidget* control :
         {static_cast<QWidget*>(menuButton_), static_cast<QWidget*>(minimizeButton_),
          static_cast<QWidget*>(hideButton_), static_cast<QWidget*>(title_),
          static_cast<QWidget*>(gpuName_), static_cast<QWidget*>(driverVersion_)}) {
        control->show();
    }
}

// Falls back to the dialog's own font when there is no font set or the index has no font; the
// pixel size is set in both cases, e.g. index 7 at 30 pixels.
QFont CLumoraHDDlg::ProgramFont(int index, int pixels) const {
    const QFont* programFont = fonts_ != nullptr ? fonts_->Font(index) : nullptr;
    QFont chosen = programFont != nullptr ? *programFont : font();
    chosen.setPixelSize(pixels);
    return chosen;
}

void CLumoraHDDlg::ShowSelectedGpuTitle() {
    // An index outside titles_, for instance when no GPU was enumerated, leaves the name and
    // driver labels as they are.
    if (selectedGpu_ < 0 || static_cast<std::size_t>(selectedGpu_) >= titles_.size()) {
        return;
    }
    const GpuTitle& title = titles_[static_cast<std::size_t>(selectedGpu_)];
    gpuName_->SetText(title.name);
    // An empty version gives an empty label rather than a bare "Driver ".
    driverVersion_->SetText(title.driverVersion.isEmpty()
                                ? QString()
                                : QStringLiteral("Driver %1").arg(title.driverVersion));
}

// Ids not listed here are ignored.
void CLumoraHDDlg::OnCommand(int id) {
    switch (id) {
        case kHideButtonId:
            logic_->Hide();
            break;
        case kMinimizeButtonId:
            logic_->Minimize();
            break;
        case kMenuButtonId:
            ShowHeaderMenu();
            break;
        case kCommandMainWindow:
            logic_->ShowMainWindow();
            break;
        case kCommandAbout:
            ShowAbout();
            break;
        case kCommandQuit:
            logic_->Quit();
            break;
        default:
            break;
    }
}

void CLumoraHDDlg::RequestClose() {
    hideButton_->PostClick();
}

void CLumoraHDDlg::ShowHeaderMenu() {
    QMenu menu(this);
    FillTrayMenu(menu, [this](int command) { OnCommand(command); });
    menu.exec(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

void CLumoraHDDlg::ShowAbout() {
    // Modal: exec() returns only when the box is closed; it is parented to the top-level window.
    CAboutDlg about(window());
    about.exec();
}

// This dialog is a child of the translucent window, so window() is that outer window and hiding it
// hides both.
void CLumoraHDDlg::HideWindows() {
    window()->hide();
}

void CLumoraHDDlg::ShowWindows() {
    QWidget* top = window();
    // showNormal also undoes a minimise; raise and activateWindow then bring the window to the
    // front.
    top->showNormal();
    top->raise();
    top->activateWindow();
}

void CLumoraHDDlg::MinimizeWindows() {
    window()->showMinimized();
}

void CLumoraHDDlg::RemoveTrayIcon() {
    // The tray icon exists only after Initialize().
    if (tray_) {
        tray_->Remove();
    }
}

bool CLumoraHDDlg::TrayAvailable() const {
    return TrayIcon::Available();
}

// The hooks dereference readouts_ without a check, so the pointer must not be null. Each tick
// passes the selection as it stands at that moment.
void CLumoraHDDlg::AttachReadouts(LiveReadouts* readouts) {
    readouts_ = readouts;
    logic_->SetTimerHook(TimerJob::Refresh,
                         [this] { readouts_->Tick(static_cast<GpuIndex>(selectedGpu_)); });
    logic_->AddWorkerStop([this] { readouts_->Stop(); });
    logic_->SetOverlayOff([this] { readouts_->SwitchOverlayOff(); });
    connect(readouts_, &LiveReadouts::Refreshed, this, &CLumoraHDDlg::OnRefreshed);
}

// The alarm sees the round before the repaint is scheduled.
void CLumoraHDDlg::OnRefreshed() {
    CheckAlarm();
    update();
}

void CLumoraHDDlg::CheckAlarm() {
    if (alarm_ == nullptr) {
        return;
    }
    const RefreshResult& round = readouts_->Latest();
    std::vector<monitor::AlarmReading> readings;
    // One reading per GPU in the round, with whether its temperature was read; the selected GPU is
    // passed on its own.
    for (GpuIndex gpu = 0; gpu < round.gpuCount; ++gpu) {
        readings.push_back({gpu, round.readouts[gpu].temperature, round.temperatureRead[gpu]});
    }
    const monitor::AlarmTickReport report =
        alarm_->CheckTemperatureAlarm(readings, static_cast<GpuIndex>(selectedGpu_));
    // Only a power-off that was asked for and refused is reported; no power-off at all stays
    // silent.
    if (report.powerOff.has_value() && !report.powerOff->Requested()) {
        logic_->Report("orvexa: the power-off was refused: " + report.powerOff->detail);
    }
}

void CLumoraHDDlg::SetAlarmLabelColour(std::uint32_t colorref) {
    alarmLabelColour_ = colorref;
    update();
}

// While the alarm is armed, a mark in its colour beside the temperature bar's title.
void CLumoraHDDlg::PaintAlarmMark(QPainter& painter) {
    if (!alarmLabelColour_.has_value()) {
        return;
    }
    const ui::geometry::Rect& bar = ui::geometry::kTemperatureGauge;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColourOf(*alarmLabelColour_));
    // Centre at (right - 12, top + 12) of the temperature gauge.
    painter.drawEllipse(QPointF(bar.Right() - kAlarmMarkInset, bar.top + kAlarmMarkInset),
                        kAlarmMarkRadius, kAlarmMarkRadius);
}

void CLumoraHDDlg::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the gauges, digits and mark are drawn over it in that order.
    ui::CStandardDialog::paintEvent(event);
    QPainter painter(this);
    PaintGauges(painter);
    PaintReadoutLabels(painter);
    PaintAlarmMark(painter);
}

// Null when no readouts are attached, no round has arrived yet, or the selected index is not below
// the round's gpuCount.
const GpuReadout* CLumoraHDDlg::ShownReadout() const {
    if (readouts_ == nullptr || !readouts_->HasReadouts() || selectedGpu_ < 0 ||
        selectedGpu_ >= readouts_->Latest().gpuCount) {
        return nullptr;
    }
    return &readouts_->Latest().readouts[static_cast<std::size_t>(selectedGpu_)];
}

const QPixmap& CLumoraHDDlg::GaugePixmap(int gauge, int frame) {
    // operator[] inserts an empty pixmap on the first lookup; a load that fails stays null and is
    // tried again at the next paint. The scale factor is the one in effect at that first load.
    QPixmap& pixmap = gaugeFrames_[{gauge, frame}];
    if (pixmap.isNull()) {
        pixmap = ui::LoadSkinPixmap(ui::FramesOf(static_cast<ui::Gauge>(gauge)), frame,
                                    devicePixelRatioF());
    }
    return pixmap;
}

void CLumoraHDDlg::PaintGauges(QPainter& painter) {
    const GpuReadout* readout = ShownReadout();
    for (const GaugePlace& place : kGaugePlaces) {
        const ui::GaugeFrames& frames = ui::FramesOf(place.gauge);
        // At rest until the first readings arrive; a failed reading (-1) shows the lowest frame.
        int frame = frames.firstFrame;
        if (readout != nullptr) {
            frame = GaugeFrame(place.gauge, GaugeValue(place.gauge, *readout));
        }
        const QPixmap& pixmap = GaugePixmap(static_cast<int>(place.gauge), frame);
        if (!pixmap.isNull()) {
            painter.drawPixmap(ToQRect(place.rect), pixmap);
        }
    }
}

void CLumoraHDDlg::PaintReadoutLabels(QPainter& painter) {
    const GpuReadout* readout = ShownReadout();
    if (readout == nullptr) {
        return;
    }
    // The cooler state comes from the start-up titles, not the round; ReadoutRowText gets it along
    // with the readout.
    const CoolerControl cooler = NoControllableCooler(selectedGpu_)
                                     ? CoolerControl::NoControllableCooler
                                     : CoolerControl::Controllable;
    for (const ReadoutLabel& label : kReadoutLabels) {
        const ValueText text = ReadoutRowText(kValueAreas[label.row], *readout, cooler);
        // Set on every label, since the rows use different pixel sizes.
        painter.setFont(ProgramFont(kReadoutFontIndex, label.pixels));
        DrawRightAligned(painter, ToQRect(label.rect), QString::fromStdString(text.text),
                         ColourOf(text.colour));
    }
}

// An index outside titles_ counts as having a controllable cooler.
bool CLumoraHDDlg::NoControllableCooler(int gpu) const {
    return gpu >= 0 && static_cast<std::size_t>(gpu) < titles_.size() &&
           titles_[static_cast<std::size_t>(gpu)].fanKind == FanControlKind::NoControllableCooler;
}

CDemoTranslucentDlg::CDemoTranslucentDlg(MainDialogServices services, std::vector<GpuTitle> titles,
                                         const PrivateFonts* fonts)
    : ui::CTranslucentDialog(ui::kMainBackground),
      services_(std::move(services)),
      titles_(std::move(titles)),
      fonts_(fonts) {
    // The header area is the band given to SetDragBand.
    SetDragBand(ToQRect(ui::geometry::kHeader));
    // The main dialog is made now, so that it exists before the window is first shown.
    static_cast<void>(StandardDialog());
}

QWidget* CDemoTranslucentDlg::CreateStandardDialog() {
    // The services and titles are passed by value, so the outer window keeps its own copies.
    mainDialog_ = new CLumoraHDDlg(services_, titles_, fonts_, this);
    return mainDialog_;
}

void CDemoTranslucentDlg::closeEvent(QCloseEvent* event) {
    // Closing hides to the notification area; only Quit ends the program.
    if (mainDialog_ != nullptr && !mainDialog_->Logic().Quitting()) {
        event->ignore();
        mainDialog_->RequestClose();
        return;
    }
    event->accept();
}

}  // namespace orvexa
