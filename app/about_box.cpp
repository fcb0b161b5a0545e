/*
 * Shows a frameless About dialog the size of the skin's about picture, with one centred OK button
 * that accepts it. The constructor loads the picture once, passing the widget's device pixel
 * ratio, and places the button relative to the fixed size. On every repaint, paintEvent draws the
 * picture, or a flat fill when it did not load, and then writes the version line over it.
 */
#include "app/about_box.h"

#include <QPainter>

#include "catalogue/multi_lang_supp.h"
#include "ui/lm_button.h"
#include "ui/skin_loader.h"
#include "ui/skin_pictures.h"

namespace orvexa {
namespace {

constexpr int kOkButtonId = 1;  // IDOK
constexpr int kButtonBottomMargin = 14;
constexpr int kVersionBaselineFromBottom = 74;
constexpr QRgb kVersionColour = 0xFFB8C2CA;
constexpr QRgb kFallbackBody = 0xFF16191C;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    // With a frameless window, this lets any transparent pixels of the picture show what lies
    // behind the dialog instead of a filled background.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QString::fromStdU16String(Catalogue().Text(Entry::About)));
    // The size is fixed before the button is placed, because its geometry below is computed from
    // width() and height().
    setFixedSize(ui::kAboutPicture.width, ui::kAboutPicture.height);
    picture_ = ui::LoadSkinPixmap(ui::kAboutPicture, devicePixelRatioF());

    auto* ok = new ui::CLmButton(kOkButtonId, this);
    ok->SetBitmaps(ui::kCaptionButton, ui::kCaptionButtonActive);
    ok->SetCaption(QStringLiteral("OK"));
    ok->SetTextColor(QColor(0xF2, 0xF5, 0xF7));
    // Centred horizontally, with its bottom edge kButtonBottomMargin (14) px above the dialog's
    // bottom. For example, a 400 px wide dialog and a 100 px wide button put the button at x =
    // 150.
    ok->setGeometry((width() - ui::kCaptionButton.width) / 2,
                    height() - ui::kCaptionButton.height - kButtonBottomMargin,
                    ui::kCaptionButton.width, ui::kCaptionButton.height);
    // Pressing OK ends the dialog with QDialog::Accepted.
    connect(ok, &ui::CLmButton::Command, this, &QDialog::accept);
}

void CAboutDlg::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // A picture that failed to load still leaves a solid body for the version text to sit on.
    if (picture_.isNull()) {
        painter.fillRect(rect(), QColor::fromRgba(kFallbackBody));
    } else {
        painter.drawPixmap(rect(), picture_);
    }
    painter.setPen(QColor::fromRgba(kVersionColour));
    QFont versionFont = font();
    versionFont.setPixelSize(13);
    painter.setFont(versionFont);
    // A 20 px band whose top is 74 px above the bottom edge; the text is centred both ways inside
    // it. For a 300 px tall dialog, the band runs from y 226 to 246.
    const QRect versionBand(0, height() - kVersionBaselineFromBottom, width(), 20);
    painter.drawText(versionBand, Qt::AlignCenter,
                     QStringLiteral("Version %1").arg(QStringLiteral(ORVEXA_VERSION)));
}

}  // namespace orvexa
