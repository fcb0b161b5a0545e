/*
 * Checks how PrivateFonts registers the fonts of the program folder against a fake font database.
 * A file is added only when no installed face has exactly its name, and a face name then maps to
 * the family of the added file or stays as the installed face. One file that cannot be added stops
 * registration and leaves every program font null. The last tests check the table of program-wide
 * fonts: family, pixel size, weight, italic, stretch from the measured average width, and quarter
 * turn.
 */
#include "app/private_fonts.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "fake_font_database.h"

namespace orvexa {
namespace {

const QString kProgramFolder = QStringLiteral("/opt/orvexa");

// Builds the full path of a file in the program folder, the form the fake keys its files by and
// records additions with.
QString InProgramFolder(const char* file) {
    return kProgramFolder + '/' + QString::fromLatin1(file);
}

// The files the program folder ships: free faces under the font table's file names, each
// naming its own family.
class PrivateFontsTest : public ::testing::Test {
  protected:
    // Runs before any fixture of the suite is built, so the QGuiApplication member finds the
    // offscreen platform. A platform already chosen in the environment is kept.
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    void SetUp() override {
        // Only one unrelated face is installed, so no row of the font table is suppressed.
        fonts_.installed = {QStringLiteral("DejaVu Sans")};
        // Each path maps to the families the fake reports once that file is added; the three
        // EuropeExt files all report one family.
        fonts_.files = {
            {InProgramFolder("Arial.ttf"), {QStringLiteral("Liberation Sans")}},
            {InProgramFolder("LCD-BOLD.TTF"), {QStringLiteral("DSEG7 Classic")}},
            {InProgramFolder("CLOCKOPIA.TTF"), {QStringLiteral("Play")}},
            {InProgramFolder("EuropeExt.otf"), {QStringLiteral("Europa Free")}},
            {InProgramFolder("EuropeExt-Bold-Italic.otf"), {QStringLiteral("Europa Free")}},
            {InProgramFolder("EuropeExt-Bold.otf"), {QStringLiteral("Europa Free")}},
        };
    }

    int argc_ = 0;
    // Member order matters: argc_ exists before the application that takes it, and fonts_ is built
    // before privateFonts_, which is constructed from it.
    QGuiApplication application_{argc_, nullptr};
    test::FakeFontDatabase fonts_;
    PrivateFonts privateFonts_{fonts_};
};

TEST_F(PrivateFontsTest, EveryFileIsAddedWhenNoFaceIsInstalledAndFacesDrawWithTheFilesFamilies) {
    const FontRegistrationResult result = privateFonts_.Register(kProgramFolder);
    EXPECT_EQ(result.outcome, FontRegistration::Registered);
    // Files are added in the order of the font table. FamilyOf then gives each face the family its
    // file brought, and afterwards no row still asks to be added.
    EXPECT_EQ(fonts_.added,
              QStringList({InProgramFolder("Arial.ttf"), InProgramFolder("LCD-BOLD.TTF"),
                           InProgramFolder("CLOCKOPIA.TTF"), InProgramFolder("EuropeExt.otf"),
                           InProgramFolder("EuropeExt-Bold-Italic.otf"),
                           InProgramFolder("EuropeExt-Bold.otf")}));
    EXPECT_EQ(privateFonts_.FamilyOf(QStringLiteral("arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(privateFonts_.FamilyOf(QStringLiteral("LCD")), QStringLiteral("DSEG7 Classic"));
    EXPECT_EQ(privateFonts_.FamilyOf(QStringLiteral("EuropeExt")), QStringLiteral("Europa Free"));
    for (const PrivateFontRow& row : privateFonts_.Rows()) {
        EXPECT_FALSE(row.add) << row.file.toStdString();
    }

    // A second Register adds nothing, yet still reports success.
    fonts_.added.clear();
    EXPECT_EQ(privateFonts_.Register(kProgramFolder).outcome, FontRegistration::Registered);
    EXPECT_TRUE(fonts_.added.isEmpty());  // nothing is added twice
}

TEST_F(PrivateFontsTest, OnlyAnExactlyEqualInstalledFaceSuppressesTheFile) {
    // "Arial" is not "arial"; "EuropeExt" suppresses all three of its files.
    fonts_.installed = {QStringLiteral("Arial"), QStringLiteral("lcd"), QStringLiteral("Clockopia"),
                        QStringLiteral("EuropeExt")};
    EXPECT_EQ(privateFonts_.Register(kProgramFolder).outcome, FontRegistration::Registered);
    EXPECT_EQ(fonts_.added,
              QStringList({InProgramFolder("Arial.ttf"), InProgramFolder("LCD-BOLD.TTF")}));
    EXPECT_EQ(privateFonts_.FamilyOf(QStringLiteral("arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(privateFonts_.FamilyOf(QStringLiteral("Clockopia")), QStringLiteral("Clockopia"));
    EXPECT_EQ(privateFonts_.FamilyOf(QStringLiteral("EuropeExt")), QStringLiteral("EuropeExt"));
    // Index 2 is built on the installed EuropeExt face, not on the family from the file.
    ASSERT_NE(privateFonts_.Font(2), nullptr);
    EXPECT_EQ(privateFonts_.Font(2)->family(), QStringLiteral("EuropeExt"));
}

TEST_F(PrivateFontsTest, AFileThatBringsTheFaceItselfMakesTheLaterRowsOfThatFaceInstalled) {
    // The first EuropeExt file now brings a face named "EuropeExt", so once it is added the
    // bold-italic and bold rows find that face installed and are skipped.
    fonts_.files[InProgramFolder("EuropeExt.otf")] = {QStringLiteral("EuropeExt")};
    EXPECT_EQ(privateFonts_.Register(kProgramFolder).outcome, FontRegistration::Registered);
    EXPECT_FALSE(fonts_.added.contains(InProgramFolder("EuropeExt-Bold-Italic.otf")));
    EXPECT_FALSE(fonts_.added.contains(InProgramFolder("EuropeExt-Bold.otf")));
}

TEST_F(PrivateFontsTest, AFileThatCannotBeAddedStopsRegistrationAndNoFontIsMade) {
    // With the LCD file missing from the fake, adding it fails. The failure names the bare file
    // name rather than its path.
    fonts_.files.remove(InProgramFolder("LCD-BOLD.TTF"));
    const FontRegistrationResult result = privateFonts_.Register(kProgramFolder);
    EXPECT_EQ(result.outcome, FontRegistration::FileNotAdded);
    EXPECT_EQ(result.failedFile, QStringLiteral("LCD-BOLD.TTF"));
    // The rows after the failed one are not tried.
    EXPECT_EQ(fonts_.added,
              QStringList({InProgramFolder("Arial.ttf"), InProgramFolder("LCD-BOLD.TTF")}));
    // After the failure no font exists at any index, including the Arial row that was added before
    // it.
    for (int index = 0; index < PrivateFonts::kProgramFontCount; ++index) {
        EXPECT_EQ(privateFonts_.Font(index), nullptr) << index;
    }
}

TEST_F(PrivateFontsTest, NoFontBeforeRegistration) {
    EXPECT_EQ(privateFonts_.Font(0), nullptr);
}

// Expected attributes of one program font, compared entry by entry against PrivateFonts::Entry.
struct FontCase {
    int index;
    const char* family;  // as the fixture's files name them
    int pixelSize;
    bool bold;
    bool italic;
    int stretch;  // 0: the face's own proportions
    bool turnedQuarter;
};

TEST_F(PrivateFontsTest, TheTwentyProgramWideFonts) {
    ASSERT_EQ(privateFonts_.Register(kProgramFolder).outcome, FontRegistration::Registered);
    // The fake measures every font at 6 pixels a character: widths 9 and 8 stretch by 9/6, 8/6.
    const FontCase cases[] = {
        {0, "Liberation Sans", 13, false, false, 0, false},
        {1, "Liberation Sans", 16, false, false, 0, false},
        {2, "Europa Free", 12, false, false, 0, false},
        {3, "Europa Free", 11, false, true, 150, false},
        {4, "Europa Free", 14, true, false, 0, false},
        {5, "Europa Free", 9, true, false, 133, false},
        {6, "DSEG7 Classic", 60, false, false, 0, false},
        {7, "DSEG7 Classic", 34, false, false, 0, false},
        {8, "Liberation Sans", 18, false, false, 0, false},
        {9, "Liberation Sans", 18, false, false, 0, true},
        {10, "Liberation Sans", 15, false, false, 0, false},
        {16, "Play", 40, false, false, 0, false},
        {17, "Play", 24, false, false, 0, false},
    };
    // The stretch of a default QFont stands for the face's own proportions, so cases with stretch
    // 0 expect it.
    const int ownProportions = QFont().stretch();
    for (const FontCase& expected : cases) {
        SCOPED_TRACE(expected.index);
        // Entry gives the row, and Font must return the address of that row's own font rather than
        // a copy.
        const ProgramFont* entry = privateFonts_.Entry(expected.index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(privateFonts_.Font(expected.index), &entry->font);
        EXPECT_EQ(entry->font.family(), QString::fromLatin1(expected.family));
        EXPECT_EQ(entry->font.pixelSize(), expected.pixelSize);
        EXPECT_EQ(entry->font.weight(), expected.bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(entry->font.italic(), expected.italic);
        // Stretch is the measured width over the 6-pixel average, in percent: 9/6 gives 150 for
        // index 3, and 8/6 gives 133.33, kept as 133, for index 5.
        EXPECT_EQ(entry->font.stretch(), expected.stretch == 0 ? ownProportions : expected.stretch);
        EXPECT_EQ(entry->turnedQuarter, expected.turnedQuarter);
    }
    // Indices 11 to 15, 18 to 20 and -1 hold no font.
    for (const int empty : {-1, 11, 12, 13, 14, 15, 18, 19, 20}) {
        EXPECT_EQ(privateFonts_.Font(empty), nullptr) << empty;
    }
}

TEST_F(PrivateFontsTest, AWidthThatCannotBeMeasuredKeepsTheFacesProportions) {
    // With no average width available, index 3 keeps the face's own proportions instead of 150.
    fonts_.averageCharWidth.reset();
    ASSERT_EQ(privateFonts_.Register(kProgramFolder).outcome, FontRegistration::Registered);
    EXPECT_EQ(privateFonts_.Font(3)->stretch(), QFont().stretch());
}

}  // namespace
}  // namespace orvexa
