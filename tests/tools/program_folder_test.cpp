// The program folder after a build: every skin picture the windows load, at its size and at twice
// its size, drawn with transparency where the window is see-through; and the private fonts under
// the file names the program registers, each the face it stands for.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <memory>
#include <string>
#include <vector>

#include "ui/skin_pictures.h"

namespace {

using orvexa::ui::GaugeFrames;
using orvexa::ui::SkinPicture;

QString InProgramFolder(std::string_view path, int scale) {
    QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (scale != 1) {
        name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    }
    return QDir(QStringLiteral(ORVEXA_PROGRAM_DIR)).filePath(name);
}

struct Picture {
    std::string path;
    int width;
    int height;
};

std::vector<Picture> EveryPicture() {
    std::vector<Picture> pictures;
    pictures.reserve(orvexa::ui::kSinglePictures.size());
    for (const SkinPicture& picture : orvexa::ui::kSinglePictures) {
        pictures.push_back({std::string(picture.path), picture.width, picture.height});
    }
    for (const orvexa::ui::Gauge gauge : orvexa::ui::kGauges) {
        const GaugeFrames& frames = orvexa::ui::FramesOf(gauge);
        for (int frame = frames.firstFrame; frame <= frames.lastFrame; ++frame) {
            pictures.push_back(
                {orvexa::ui::GaugeFramePath(frames, frame), frames.width, frames.height});
        }
    }
    return pictures;
}

TEST(ProgramFolderPictures, EveryPictureIsThereAtBothScalesInItsSizeWithAlpha) {
    for (const Picture& picture : EveryPicture()) {
        for (const int scale : {1, 2}) {
            const QString file = InProgramFolder(picture.path, scale);
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_EQ(image.width(), picture.width * scale) << file.toStdString();
            EXPECT_EQ(image.height(), picture.height * scale) << file.toStdString();
            EXPECT_TRUE(image.hasAlphaChannel()) << file.toStdString();
        }
    }
}

// Each frame shows one more step of its scale, so no two neighbouring frames are alike.
TEST(ProgramFolderPictures, NeighbouringGaugeFramesShowDifferentReadings) {
    for (const orvexa::ui::Gauge gauge : orvexa::ui::kGauges) {
        const GaugeFrames& frames = orvexa::ui::FramesOf(gauge);
        QImage previous(InProgramFolder(GaugeFramePath(frames, frames.firstFrame), 1));
        for (int frame = frames.firstFrame + 1; frame <= frames.lastFrame; ++frame) {
            const std::string path = GaugeFramePath(frames, frame);
            const QImage image(InProgramFolder(path, 1));
            EXPECT_NE(image, previous) << path;
            previous = image;
        }
    }
}

// The translucent windows take their shape from their pictures: clear in the shadow margin's
// corner, solid in the middle.
TEST(ProgramFolderPictures, WindowPicturesAreClearAtTheCornerAndSolidInside) {
    for (const SkinPicture& picture :
         {orvexa::ui::kMainBackground, orvexa::ui::kAboutPicture, orvexa::ui::kDialogBackground}) {
        for (const int scale : {1, 2}) {
            const QImage image =
                QImage(InProgramFolder(picture.path, scale)).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull()) << picture.path;
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << picture.path;
            EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255)
                << picture.path;
        }
    }
}

class ProgramFolderFonts : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Font files are read through the platform's font database; the offscreen platform has
        // one and never needs a display.
        static int argc = 3;
        static char name[] = "orvexa_program_folder_tests";
        static char option[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application_.reset(); }

  private:
    static inline std::unique_ptr<QGuiApplication> application_;
};

TEST_F(ProgramFolderFonts, EachFontFileIsTheFaceItStandsFor) {
    struct FontFile {
        const char* file;
        const char* family;
        QFont::Weight weight;
    };
    const FontFile files[] = {
        {"Arial.ttf", "Liberation Sans", QFont::Normal},
        {"LCD-BOLD.TTF", "DSEG7 Classic", QFont::Bold},
        {"CLOCKOPIA.TTF", "DSEG7 Modern", QFont::Bold},
        {"EuropeExt.otf", "Play", QFont::Normal},
        {"EuropeExt-Bold.otf", "Play", QFont::Bold},
        {"EuropeExt-Bold-Italic.otf", "Play", QFont::Bold},
    };
    for (const FontFile& expected : files) {
        const QString path = QDir(QStringLiteral(ORVEXA_PROGRAM_DIR)).filePath(expected.file);
        const QRawFont font(path, 12);
        ASSERT_TRUE(font.isValid()) << expected.file;
        EXPECT_EQ(font.familyName(), QString::fromLatin1(expected.family)) << expected.file;
        EXPECT_EQ(font.weight(), expected.weight) << expected.file;
    }
}

}  // namespace
