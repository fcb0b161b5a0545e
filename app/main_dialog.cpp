#include "app/main_dialog.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <utility>

#include "app/about_box.h"
#include "app/private_fonts.h"
#include "app/run_mode.h"
#include "app/tray_menu.h"
#include "catalogue/multi_lang_supp.h"
#include "gpu/identity_display.h"
#include "gpu/status.h"
#include "ui/lm_button.h"
#include "ui/lm_static.h"
#include "ui/main_window_geometry.h"
#include "ui/skin_loader.h"
#include "ui/skin_pictures.h"

namespace orvexa {
namespace {

QRect ToQRect(const ui::geometry::Rect& rect) {
    return {rect.left, rect.top, rect.width, rect.height};
}

// The header: the program's name in the bold "EuropeExt" face, the GPU's name and driver in
// "arial", the name bright and the driver version quieter.
constexpr int kTitleFontIndex = 4;
constexpr int kTitlePixels = 24;
constexpr int kNameFontIndex = 1;
constexpr int kNamePixels = 18;
constexpr int kDriverFontIndex = 0;
constexpr int kDriverPixels = 13;
constexpr QRgb kNameColour = 0xFFF2F5F7;
constexpr QRgb kDriverColour = 0xFF8D99A3;

struct GaugePlace {
    ui::Gauge gauge;
    ui::geometry::Rect rect;
};

constexpr std::array<GaugePlace, 4> kGaugePlaces{{
    {ui::Gauge::GpuClock, ui::geometry::kGpuClockGauge},
    {ui::Gauge::MemoryClock, ui::geometry::kMemoryClockGauge},
    {ui::Gauge::Temperature, ui::geometry::kTemperatureGauge},
    {ui::Gauge::FanPercent, ui::geometry::kFanGauge},
}};

}  // namespace

std::vector<GpuTitle> ReadGpuTitles(GpuTable& table) {
    std::vector<GpuTitle> titles;
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        std::string name;
        IgnoreStatus(table.FullName(gpu, name), "an unread name leaves the header empty");
        titles.push_back({QString::fromStdString(name),
                          QString::fromStdString(ReadIdentityDisplay(table, gpu).driverVersion)});
    }
    return titles;
}

CLumoraHDDlg::CLumoraHDDlg(MainDialogServices services, std::vector<GpuTitle> titles,
                           const PrivateFonts* fonts, QWidget* parent)
    : ui::CStandardDialog(parent), titles_(std::move(titles)), fonts_(fonts) {
    services.view = this;
    logic_ = std::make_unique<MainDialogLogic>(std::move(services), this);
    setWindowTitle(QString::fromStdU16String(Catalogue().Text(Entry::AppName)));
}

CLumoraHDDlg::~CLumoraHDDlg() = default;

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

    // The gauges at rest until the readings arrive.
    const qreal ratio = devicePixelRatioF();
    for (const GaugePlace& place : kGaugePlaces) {
        const ui::GaugeFrames& frames = ui::FramesOf(place.gauge);
        restingGauges_.emplace_back(ToQRect(place.rect),
                                    ui::LoadSkinPixmap(frames, frames.firstFrame, ratio));
    }
}

QFont CLumoraHDDlg::ProgramFont(int index, int pixels) const {
    const QFont* programFont = fonts_ != nullptr ? fonts_->Font(index) : nullptr;
    QFont chosen = programFont != nullptr ? *programFont : font();
    chosen.setPixelSize(pixels);
    return chosen;
}

void CLumoraHDDlg::ShowSelectedGpuTitle() {
    if (selectedGpu_ < 0 || static_cast<std::size_t>(selectedGpu_) >= titles_.size()) {
        return;
    }
    const GpuTitle& title = titles_[static_cast<std::size_t>(selectedGpu_)];
    gpuName_->SetText(title.name);
    driverVersion_->SetText(title.driverVersion.isEmpty()
                                ? QString()
                                : QStringLiteral("Driver %1").arg(title.driverVersion));
}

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
    CAboutDlg about(window());
    about.exec();
}

void CLumoraHDDlg::HideWindows() {
    window()->hide();
}

void CLumoraHDDlg::ShowWindows() {
    QWidget* top = window();
    top->showNormal();
    top->raise();
    top->activateWindow();
}

void CLumoraHDDlg::MinimizeWindows() {
    window()->showMinimized();
}

void CLumoraHDDlg::RemoveTrayIcon() {
    if (tray_) {
        tray_->Remove();
    }
}

bool CLumoraHDDlg::TrayAvailable() const {
    return TrayIcon::Available();
}

void CLumoraHDDlg::paintEvent(QPaintEvent* event) {
    ui::CStandardDialog::paintEvent(event);
    QPainter painter(this);
    for (const auto& [rect, frame] : restingGauges_) {
        if (!frame.isNull()) {
            painter.drawPixmap(rect, frame);
        }
    }
}

CDemoTranslucentDlg::CDemoTranslucentDlg(MainDialogServices services, std::vector<GpuTitle> titles,
                                         const PrivateFonts* fonts)
    : ui::CTranslucentDialog(ui::kMainBackground),
      services_(std::move(services)),
      titles_(std::move(titles)),
      fonts_(fonts) {
    SetDragBand(ToQRect(ui::geometry::kHeader));
    // The main dialog is made now, so that it exists before the window is first shown.
    static_cast<void>(StandardDialog());
}

QWidget* CDemoTranslucentDlg::CreateStandardDialog() {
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
