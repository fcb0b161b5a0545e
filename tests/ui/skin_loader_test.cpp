/*
 * Checks how skin pictures load from the temporary folder that SkinFolder makes the skin root for
 * its lifetime. The tests cover which of the plain and "@2x" files LoadSkinPixmap picks for a
 * screen ratio, numbered gauge frames, files that fail to decode, and what SkinPixmap remembers
 * between calls. Each test writes files in plain colours, so the colour of one pixel shows which
 * file was read. The folder is created before any load, because a picture loaded without it finds
 * nothing.
 */
#include "ui/skin_loader.h"

#include <gtest/gtest.h>

#include "skin_folder.h"

namespace orvexa::ui {
namespace {

using test::PictureScale;
using test::SkinFolder;

// One row of the loading table: which files exist, the screen ratio asked for, and the colour and
// device-pixel ratio the result must have.
struct LoadCase {
    const char* name;
    bool plainFile;
    bool doubleFile;
    qreal screenRatio;
    QColor expectedColor;  // invalid: a null pixmap
    qreal expectedRatio;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class SkinLoading : public testing::TestWithParam<LoadCase> {};

// Red marks the plain file and blue the double one. Per the table, ratios of 1.5 and above take
// blue at device ratio 2.0, and lower ratios take red at 1.0.
TEST_P(SkinLoading, DoubleSizeFileIsTakenFrom150PercentWhenItExists) {
    const LoadCase& c = GetParam();
    SkinFolder folder;
    if (c.plainFile) {
        folder.Write(kHideButton, Qt::red);
    }
    if (c.doubleFile) {
        folder.Write(kHideButton, Qt::blue, PictureScale::Double);
    }
    const QPixmap pixmap = LoadSkinPixmap(kHideButton, c.screenRatio);
    // For example, "100 percent, only @2x" expects a null pixmap: below 1.5 the double file is not
    // used in place of a missing plain one.
    if (!c.expectedColor.isValid()) {
        EXPECT_TRUE(pixmap.isNull()) << c.name;
        return;
    }
    ASSERT_FALSE(pixmap.isNull()) << c.name;
    EXPECT_EQ(pixmap.toImage().pixelColor(0, 0), c.expectedColor) << c.name;
    EXPECT_EQ(pixmap.devicePixelRatio(), c.expectedRatio) << c.name;
    // The @2x file is 60x60 with ratio 2, so both files give the same 30x30 layout size.
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(30, 30)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SkinLoading,
    testing::Values(LoadCase{"100 percent", true, true, 1.0, Qt::red, 1.0},
                    LoadCase{"125 percent", true, true, 1.25, Qt::red, 1.0},
                    LoadCase{"150 percent", true, true, 1.5, Qt::blue, 2.0},
                    LoadCase{"200 percent", true, true, 2.0, Qt::blue, 2.0},
                    LoadCase{"200 percent, no @2x", true, false, 2.0, Qt::red, 1.0},
                    LoadCase{"200 percent, only @2x", false, true, 2.0, Qt::blue, 2.0},
                    LoadCase{"100 percent, only @2x", false, true, 1.0, QColor(), 0},
                    LoadCase{"missing", false, false, 2.0, QColor(), 0}));

// Frame 7 is found at the zero-padded name "07.png". Frame 8 was never written, so it loads as
// null.
TEST(SkinLoading, GaugeFramesLoadByNumber) {
    SkinFolder folder;
    QImage green(kTemperatureGauge.width, kTemperatureGauge.height,
                 QImage::Format_ARGB32_Premultiplied);
    green.fill(Qt::green);
    folder.Save({"Png/Orvex/temp/07.png", kTemperatureGauge.width, kTemperatureGauge.height},
                green);
    EXPECT_EQ(LoadSkinPixmap(kTemperatureGauge, 7, 1.0).toImage().pixelColor(3, 3),
              QColor(Qt::green));
    EXPECT_TRUE(LoadSkinPixmap(kTemperatureGauge, 8, 1.0).isNull());
}

TEST(SkinLoading, AnUnreadableFileLoadsAsNull) {
    SkinFolder folder;
    QDir(folder.Path()).mkpath("Png/Orvex/Button");
    // Text bytes go where the button's PNG belongs, so the file exists but cannot be decoded.
    QFile broken(QDir(folder.Path()).filePath(QString::fromUtf8(kHideButton.path.data())));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    EXPECT_TRUE(LoadSkinPixmap(kHideButton, 1.0).isNull());
}

// The 30x30 size comes from the description before any file exists. A failed load at ratio 1.0 is
// kept, so files written afterwards do not change At(1.0). Asking for 2.0 loads again, and going
// back to 1.0 then reads the plain file.
TEST(SkinPixmap, KnowsItsSizeWithoutTheFileAndReloadsForAnotherScale) {
    SkinFolder folder;
    SkinPixmap picture(kHideButton);
    EXPECT_EQ(picture.LogicalSize(), QSize(30, 30));
    EXPECT_TRUE(picture.At(1.0).isNull());
    folder.Write(kHideButton, Qt::red);
    folder.Write(kHideButton, Qt::blue, PictureScale::Double);
    EXPECT_TRUE(picture.At(1.0).isNull()) << "a missing file is not looked for at every paint";
    EXPECT_EQ(picture.At(2.0).toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(picture.At(1.0).toImage().pixelColor(0, 0), QColor(Qt::red));
}

}  // namespace
}  // namespace orvexa::ui
