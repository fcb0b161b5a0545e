/*
 * Drives real translucent widgets through Qt. A dialog paints its skin background and then each
 * registered, visible control in turn. Buttons change image and toggle on mouse events, a
 * companion widget from an overridable factory covers the dialog, and dragging inside a set band
 * moves the window. The fixture writes each skin picture in its own plain colour, so one grabbed
 * pixel shows which picture was painted. It also forces the compositor to count as present for
 * every test, and resets that with nullopt on destruction.
 */
#include "ui/translucent_dialog.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "skin_folder.h"
#include "ui/compositor.h"
#include "ui/translucent_wnd.h"

namespace orvexa::ui {
namespace {

using test::SkinFolder;

// Each colour is distinct, so a pixel read from a grab names its source picture.
const QColor kBackground(90, 90, 90);
const QColor kTrack(0, 0, 255);
const QColor kBar(0, 255, 0);
const QColor kButtonNormal(255, 0, 255);
const QColor kButtonHover(255, 255, 0);
const QColor kButtonChecked(0, 255, 255);

class TranslucentDialogDrawing : public testing::Test {
  protected:
    TranslucentDialogDrawing() {
        folder_.Write(kDialogBackground, kBackground);
        folder_.Write(kProgressTrack, kTrack);
        folder_.Write(kProgressBar, kBar);
        folder_.Write(kSquareButton, kButtonNormal);
        folder_.Write(kSquareButtonActive, kButtonHover);
        folder_.Write(kCaptionButton, kButtonChecked);
        OverrideCompositorPresent(true);
    }
    ~TranslucentDialogDrawing() override { OverrideCompositorPresent(std::nullopt); }

    CTranslucentProgressBar* AddProgress(QRect geometry, int position) {
        // The dialog is the Qt parent and owns the control. Registering the control is what puts
        // it in the dialog's drawing order.
        auto* progress = new CTranslucentProgressBar(&dialog_);
        progress->setGeometry(geometry);
        progress->SetImages(kProgressTrack, kProgressBar);
        progress->SetRange(0, 100);
        progress->SetPos(position);
        dialog_.RegisterTranslucentControl(progress);
        return progress;
    }

    QColor PixelAt(QPoint point) { return dialog_.grab().toImage().pixelColor(point); }

    // Declared before dialog_, so the skin root is set when the dialog loads its background and is
    // cleared only after the dialog is destroyed.
    SkinFolder folder_;
    CTranslucentDialog dialog_{kDialogBackground};
};

// The bar at x 20 is 300 wide and set to 50, so it is filled up to about x 170: x 30 shows the bar
// and x 200 shows the track. The button at 250..281 lies over the track and shows its normal
// colour because it was registered later. The hidden bar at y 100 leaves the background visible.
TEST_F(TranslucentDialogDrawing, BackgroundThenVisibleControlsInRegistrationOrder) {
    AddProgress(QRect(20, 40, 300, 12), 50);
    CTranslucentProgressBar* hidden = AddProgress(QRect(20, 100, 300, 12), 100);
    hidden->hide();
    auto* button = new CTranslucentButton(1200, ButtonKind::Push, &dialog_);
    button->setGeometry(250, 30, 32, 32);  // over the track's right end, registered later
    button->SetStateImages({kSquareButton});
    dialog_.RegisterTranslucentControl(button);

    // The dialog takes the size of its background picture.
    EXPECT_EQ(dialog_.size(), QSize(kDialogBackground.width, kDialogBackground.height));
    const QImage image = dialog_.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), kBackground);
    EXPECT_EQ(image.pixelColor(30, 46), kBar) << "the bar up to the position";
    EXPECT_EQ(image.pixelColor(200, 46), kTrack) << "the track beyond it";
    EXPECT_EQ(image.pixelColor(260, 46), kButtonNormal) << "the later control on top";
    EXPECT_EQ(image.pixelColor(30, 106), kBackground) << "a hidden control is not drawn";
}

// With a compositor the transparent background stays clear (alpha 0). Once the override reports no
// compositor, the clear pixels take the body colour.
TEST_F(TranslucentDialogDrawing, ClearPixelsTakeTheBodyColourOnlyWithoutACompositor) {
    QImage clear(kDialogBackground.width, kDialogBackground.height,
                 QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    folder_.Save(kDialogBackground, clear);
    CTranslucentDialog dialog(kDialogBackground);
    dialog.SetBodyColor(QColor(10, 20, 30));
    EXPECT_EQ(dialog.grab().toImage().pixelColor(100, 100).alpha(), 0);
    OverrideCompositorPresent(false);
    EXPECT_EQ(dialog.grab().toImage().pixelColor(100, 100), QColor(10, 20, 30));
}

TEST_F(TranslucentDialogDrawing, ButtonShowsItsStateImagesAndTogglesAsACheckButton) {
    auto* button = new CTranslucentButton(1201, ButtonKind::Check, &dialog_);
    button->setGeometry(100, 100, 32, 32);
    // Five images in state order. Only Hover (kSquareButtonActive) and Checked (kCaptionButton)
    // are told apart by colour here.
    button->SetStateImages(
        {kSquareButton, kSquareButton, kSquareButtonActive, kSquareButtonActive, kCaptionButton});
    dialog_.RegisterTranslucentControl(button);
    dialog_.show();
    QSignalSpy clicks(button, &CTranslucentButton::Clicked);

    // Local (5,5) inside the button placed at (100,100) is (105,105) in the outer coordinates.
    QEnterEvent enter(QPointF(5, 5), QPointF(105, 105), QPointF(105, 105));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->ShownImage(), ButtonImage::Hover);
    EXPECT_EQ(PixelAt(QPoint(110, 110)), kButtonHover);

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->Checked());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->ShownImage(), ButtonImage::Checked);
    EXPECT_EQ(PixelAt(QPoint(110, 110)), kButtonChecked);
    // Pending events are processed before the count is read, so a Clicked signal delivered through
    // the event loop has arrived.
    QCoreApplication::processEvents();
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1201);
}

class OuterWindow : public CTranslucentDialog {
  public:
    OuterWindow() : CTranslucentDialog(kDialogBackground) {}
    QWidget* made = nullptr;
    int initialised = 0;

  protected:
    // Records the companion it creates, so the test can check that the dialog uses the factory's
    // widget.
    QWidget* CreateStandardDialog() override {
        made = new CStandardDialog(nullptr);
        return made;
    }
    void OnInitialize() override { ++initialised; }
};

// The companion is made on the first show, parented to the window and sized to cover it. Hiding
// and showing again reuses it, and OnInitialize runs exactly once.
TEST(TranslucentDialogCompanion, TheFactorysCompanionCoversTheWindowAsItsChild) {
    OuterWindow window;
    window.show();
    QWidget* companion = window.StandardDialog();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion, window.made);
    EXPECT_EQ(companion->parentWidget(), &window);
    EXPECT_EQ(companion->geometry(), window.rect());
    EXPECT_TRUE(companion->isVisible());
    window.hide();
    window.show();
    EXPECT_EQ(window.StandardDialog(), companion);
    EXPECT_EQ(window.initialised, 1);
}

}  // namespace
}  // namespace orvexa::ui

namespace orvexa::ui {
namespace {

// A move reports no changed button while Left is held; a release reports Left with nothing held.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint local, QPoint global) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(local), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// The band is the top 40 pixels. A press at y 100 is outside it, so the move does nothing. In the
// second drag the local point stays at (100,10) while the global point moves by (50,30), and the
// window moves by that global difference.
TEST(TranslucentDialogDragging, DraggingTheHeaderBandThroughTheCompanionMovesTheWindow) {
    CTranslucentDialog dialog(kDialogBackground);
    dialog.SetDragBand(QRect(0, 0, kDialogBackground.width, 40));
    dialog.show();
    QWidget* companion = dialog.StandardDialog();
    const QPoint start = dialog.pos();

    // Below the band nothing moves; in it the window follows the pointer.
    SendMouse(*companion, QEvent::MouseButtonPress, {100, 100}, start + QPoint(100, 100));
    SendMouse(*companion, QEvent::MouseMove, {150, 130}, start + QPoint(150, 130));
    SendMouse(*companion, QEvent::MouseButtonRelease, {150, 130}, start + QPoint(150, 130));
    EXPECT_EQ(dialog.pos(), start);

    SendMouse(*companion, QEvent::MouseButtonPress, {100, 10}, start + QPoint(100, 10));
    SendMouse(*companion, QEvent::MouseMove, {100, 10}, start + QPoint(150, 40));
    SendMouse(*companion, QEvent::MouseButtonRelease, {100, 10}, start + QPoint(150, 40));
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 30));
}

}  // namespace
}  // namespace orvexa::ui
