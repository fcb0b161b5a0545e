// Every control draws without its pictures: the art may not be in the program folder yet.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

#include "skin_folder.h"
#include "ui/bitmap_slider.h"
#include "ui/gdip_button.h"
#include "ui/lm_button.h"
#include "ui/lm_progress.h"
#include "ui/lm_radio_button.h"
#include "ui/lm_scroll_bar.h"
#include "ui/lm_slider.h"
#include "ui/lm_static.h"
#include "ui/translucent_dialog.h"
#include "ui/translucent_wnd.h"

namespace orvexa::ui {
namespace {

// Pairs a display name with a factory that builds one configured control and hands back ownership
// as a QWidget.
struct MadeControl {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// Lets gtest print a parameter by its name.
void PrintTo(const MadeControl& c, std::ostream* out) {
    *out << c.name;
}

class MissingPictures : public testing::TestWithParam<MadeControl> {};

TEST_P(MissingPictures, ControlDrawsWithoutThem) {
    // Constructed before the control and destroyed after it, so the folder stays in place for the
    // control's whole life.
    const test::SkinFolder emptyFolder;
    const std::unique_ptr<QWidget> control = GetParam().make();
    // Uses the control's preferred size, but at least 40x20, so a control with a tiny or empty
    // hint still gets an area to paint.
    control->resize(control->sizeHint().expandedTo(QSize(40, 20)));
    control->show();
    // Lets pending posted events run before the grab.
    QCoreApplication::processEvents();
    const QImage image = control->grab().toImage();
    // The grab is in device pixels, so a full grab has the widget size times its device pixel
    // ratio.
    EXPECT_EQ(image.size(), control->size() * control->devicePixelRatio()) << GetParam().name;
}

// The last argument names each instance after its row, for example
// EveryControl/MissingPictures.ControlDrawsWithoutThem/CLmButton.
INSTANTIATE_TEST_SUITE_P(
    EveryControl, MissingPictures,
    testing::Values(MadeControl{"CLmButton",
                                [] {
                                    auto button = std::make_unique<CLmButton>(1, nullptr);
                                    button->SetBitmaps(kCaptionButton, kCaptionButtonActive);
                                    // A two-line caption and the press shift add the caption
                                    // layout and shifted drawing on top of the missing pictures.
                                    button->SetCaption("Two\nlines");
                                    button->SetShiftOnPress(true);
                                    // Converting to the base pointer keeps deletion correct,
                                    // because QWidget's destructor is virtual.
                                    return std::unique_ptr<QWidget>(std::move(button));
                                }},
                    MadeControl{"CBitmapSlider",
                                [] {
                                    auto slider = std::make_unique<CBitmapSlider>(2, nullptr);
                                    slider->SetBitmaps(kSliderChannelVertical, kSliderThumbVertical,
                                                       kSliderThumbVerticalActive);
                                    // Vertical pictures together with vertical orientation, so the
                                    // vertical drawing path runs.
                                    slider->SetVertical(true);
                                    return std::unique_ptr<QWidget>(std::move(slider));
                                }},
                    MadeControl{"CLmStatic",
                                [] {
                                    auto label = std::make_unique<CLmStatic>(nullptr);
                                    label->SetPicture(kAboutPicture);
                                    return std::unique_ptr<QWidget>(std::move(label));
                                }},
                    MadeControl{"CLmSlider",
                                [] {
                                    auto slider =
                                        std::make_unique<CLmSlider>(Qt::Horizontal, nullptr);
                                    slider->SetThumbBitmap(kSliderThumb);
                                    return std::unique_ptr<QWidget>(std::move(slider));
                                }},
                    MadeControl{"CLmRadioButton",
                                [] {
                                    auto radio = std::make_unique<CLmRadioButton>("Auto", nullptr);
                                    // Checked, so the checked-state drawing runs too.
                                    radio->setChecked(true);
                                    return std::unique_ptr<QWidget>(std::move(radio));
                                }},
                    MadeControl{"CLmProgress",
                                [] {
                                    auto progress = std::make_unique<CLmProgress>(nullptr);
                                    progress->SetPos(40);
                                    return std::unique_ptr<QWidget>(std::move(progress));
                                }},
                    MadeControl{"CLmScrollBar",
                                [] {
                                    return std::unique_ptr<QWidget>(
                                        std::make_unique<CLmScrollBar>(Qt::Vertical, nullptr));
                                }},
                    MadeControl{"CGdipButton",
                                [] {
                                    auto button = std::make_unique<CGdipButton>(nullptr);
                                    button->SetImage(kMenuButton);
                                    return std::unique_ptr<QWidget>(std::move(button));
                                }},
                    MadeControl{"CTranslucentDialog",
                                [] {
                                    auto dialog =
                                        std::make_unique<CTranslucentDialog>(kMainBackground);
                                    // The dialog is the Qt parent of the bar and deletes it, so
                                    // this raw pointer owns nothing.
                                    auto* progress = new CTranslucentProgressBar(dialog.get());
                                    progress->SetImages(kProgressTrack, kProgressBar);
                                    progress->SetPos(30);
                                    progress->setGeometry(10, 10, 300, 12);
                                    // Registered, so the dialog's translucent handling also meets
                                    // a child whose track and bar pictures are missing.
                                    dialog->RegisterTranslucentControl(progress);
                                    return std::unique_ptr<QWidget>(std::move(dialog));
                                }}),
    [](const testing::TestParamInfo<MadeControl>& made) { return std::string(made.param.name); });

}  // namespace
}  // namespace orvexa::ui
