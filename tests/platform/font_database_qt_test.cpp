/*
 * Checks the Qt font database. Adding a font file returns the families it brings and puts them
 * among Families. AverageCharWidth gives a plausible width for a 20-pixel font, and a missing file
 * or one that is no font returns nullopt. Each test builds its own QGuiApplication on the
 * offscreen platform.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/font_database.h"

namespace orvexa::platform {
namespace {

// A free font that Debian installs with fontconfig; the test is skipped where it is missing.
constexpr const char* kSystemFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class QtFontDatabaseTest : public ::testing::Test {
  protected:
    // The suite set-up runs before any fixture is built, so the platform is chosen before the
    // first QGuiApplication starts.
    static void SetUpTestSuite() {
        // Never a real display, even when the test is run by hand.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }

    // argc_ is declared before application_, so it holds its value when QGuiApplication takes it
    // by reference.
    int argc_ = 0;
    QGuiApplication application_{argc_, nullptr};
    std::unique_ptr<FontDatabase> fonts_ = MakeQtFontDatabase();
};

TEST_F(QtFontDatabaseTest, AFontFileBringsItsFamilyIntoTheInstalledOnes) {
    if (!QFile::exists(kSystemFontFile)) {
        GTEST_SKIP() << kSystemFontFile << " is not installed";
    }
    const auto families = fonts_->AddFontFile(QString::fromLatin1(kSystemFontFile));
    ASSERT_TRUE(families.has_value());
    EXPECT_EQ(*families, QStringList{QStringLiteral("DejaVu Sans")});
    EXPECT_TRUE(fonts_->Families().contains(QStringLiteral("DejaVu Sans")));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const auto width = fonts_->AverageCharWidth(font);
    ASSERT_TRUE(width.has_value());
    // For a 20-pixel font the average width must lie strictly between 1 and 20 pixels.
    EXPECT_GT(*width, 1.0);
    EXPECT_LT(*width, 20.0);
}

TEST_F(QtFontDatabaseTest, AMissingFileOrOneThatIsNoFontAddsNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file is named as a font, so only its contents can cause the refusal.
    const QString notAFont = folder.filePath(QStringLiteral("Arial.ttf"));
    QFile file(notAFont);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    file.close();

    EXPECT_EQ(fonts_->AddFontFile(folder.filePath(QStringLiteral("missing.ttf"))), std::nullopt);
    EXPECT_EQ(fonts_->AddFontFile(notAFont), std::nullopt);
}

}  // namespace
}  // namespace orvexa::platform
