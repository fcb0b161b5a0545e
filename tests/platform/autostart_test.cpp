/*
 * Checks the XDG autostart entry. Write stores a desktop entry file under the given config home,
 * ReadExecLine gives back the Exec value of its [Desktop Entry] group, and Delete removes the
 * file. It also checks the quoting of program paths in Exec, the parsing of entries written by
 * hand, refusals that leave nothing on disk, and how DefaultConfigHome chooses its folder from the
 * environment. Each test gets a fresh temporary folder as its config home.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "scoped_environment.h"
#include "temporary_folder.h"

namespace orvexa::platform {
namespace {

namespace fs = std::filesystem;

// configHome_ is declared before entry_, so its folder exists when MakeXdgAutostartEntry is handed
// the path.
class AutostartTest : public ::testing::Test {
  protected:
    // An empty path means the temporary folder could not be made, and every later check would be
    // meaningless.
    void SetUp() override { ASSERT_FALSE(configHome_.Path().empty()); }
    [[nodiscard]] fs::path EntryFile() const {
        return configHome_.Path() / "autostart" / "orvexa.desktop";
    }
    [[nodiscard]] std::string EntryText() const {
        std::ifstream file(EntryFile());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void PutEntry(const std::string& text) const {
        fs::create_directories(EntryFile().parent_path());
        std::ofstream(EntryFile()) << text;
    }

    test::TemporaryFolder configHome_;
    std::unique_ptr<AutostartEntry> entry_ = MakeXdgAutostartEntry(configHome_.Path());
};

TEST_F(AutostartTest, WriteCreatesTheFolderAndADesktopEntryThatReadsBack) {
    ASSERT_TRUE(entry_->Write("/opt/orvexa/orvexa", "Minimize"));
    EXPECT_EQ(EntryText(),
              "[Desktop Entry]\nType=Application\nName=Orvexa\nExec=/opt/orvexa/orvexa Minimize\n"
              "Terminal=false\n");
    EXPECT_EQ(entry_->ReadExecLine(), "/opt/orvexa/orvexa Minimize");
}

TEST_F(AutostartTest, AWriteReplacesTheEntryAndLeavesNoTemporaryFileBehind) {
    ASSERT_TRUE(entry_->Write("/opt/orvexa/orvexa", "Minimize"));
    ASSERT_TRUE(entry_->Write("/opt/orvexa/orvexa", "SysTray"));
    EXPECT_EQ(entry_->ReadExecLine(), "/opt/orvexa/orvexa SysTray");
    // Exactly one file in the folder after two writes shows that the replace leaves no temporary
    // file behind.
    int files = 0;
    for ([[maybe_unused]] const auto& file : fs::directory_iterator(EntryFile().parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

struct ExecCase {
    const char* program;
    const char* argument;
    const char* exec;  // as it stands in the file
};

class AutostartExec : public AutostartTest, public ::testing::WithParamInterface<ExecCase> {};

// A launcher reads the value with the file's string escapes first, then the quoting: a reserved
// character puts the argument in double quotes, ", `, $ and \ inside them get a backslash, and
// every backslash is then doubled once more; a percent sign is doubled so it is no field code.
TEST_P(AutostartExec, ProgramPathsAreQuotedAsLaunchersReadThem) {
    ASSERT_TRUE(entry_->Write(GetParam().program, GetParam().argument));
    EXPECT_EQ(entry_->ReadExecLine(), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Autostart, AutostartExec,
    ::testing::Values(ExecCase{"/opt/orvexa/orvexa", "SysTray", "/opt/orvexa/orvexa SysTray"},
                      ExecCase{"/home/a b/Orvexa 2/orvexa", "Minimize",
                               R"("/home/a b/Orvexa 2/orvexa" Minimize)"},
                      ExecCase{"/opt/100%/orvexa", "Normal", "/opt/100%%/orvexa Normal"},
                      ExecCase{R"(/opt/$x/o`r"v\a)", "Normal",
                               R"("/opt/\\$x/o\\`r\\"v\\\\a" Normal)"},
                      ExecCase{"/opt/it's/orvexa", "OnlyApplySettings",
                               R"("/opt/it's/orvexa" OnlyApplySettings)"},
                      ExecCase{"/opt/orvexa/orvexa", "", "/opt/orvexa/orvexa"}));

TEST_F(AutostartTest, ALineBreakInThePathOrArgumentIsRefusedAndNothingIsWritten) {
    // A line break would let the argument add a key of its own, such as a second Exec line. An
    // empty program is refused as well, and no file is made in any case.
    EXPECT_FALSE(entry_->Write("/opt/orvexa\n/orvexa", "Normal"));
    EXPECT_FALSE(entry_->Write("/opt/orvexa/orvexa", "Normal\nExec=/bin/other"));
    EXPECT_FALSE(entry_->Write("", "Normal"));
    EXPECT_FALSE(fs::exists(EntryFile()));
}

TEST_F(AutostartTest, AFolderInTheEntrysPlaceIsNeitherReplacedNorRead) {
    // A folder at the entry's path makes all three calls fail, and the folder is left as it was.
    fs::create_directories(EntryFile());
    EXPECT_FALSE(entry_->Write("/opt/orvexa/orvexa", "Normal"));
    EXPECT_EQ(entry_->ReadExecLine(), std::nullopt);
    EXPECT_FALSE(entry_->Delete());
    EXPECT_TRUE(fs::is_directory(EntryFile()));
}

TEST_F(AutostartTest, DeleteRemovesTheEntryAndIsTrueWhenThereWasNone) {
    ASSERT_TRUE(entry_->Write("/opt/orvexa/orvexa", "Normal"));
    EXPECT_TRUE(entry_->Delete());
    EXPECT_FALSE(fs::exists(EntryFile()));
    EXPECT_EQ(entry_->ReadExecLine(), std::nullopt);
    // Deleting an entry that is already gone still counts as success.
    EXPECT_TRUE(entry_->Delete());
}

struct ReadCase {
    const char* what;
    std::string text;
    std::optional<std::string> exec;
};

class AutostartRead : public AutostartTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(AutostartRead, TheExecValueOfTheDesktopEntryGroup) {
    PutEntry(GetParam().text);
    EXPECT_EQ(entry_->ReadExecLine(), GetParam().exec) << GetParam().what;
}

// Whitespace around the key and value and CR LF line ends are dropped. Only the [Desktop Entry]
// group counts, in whichever place it stands, and the key must be exactly Exec. A file of more
// than 70 KiB gives no value, even though its Exec line comes first.
INSTANTIATE_TEST_SUITE_P(
    Autostart, AutostartRead,
    ::testing::Values(
        ReadCase{"blanks around the equals sign and line ends of another system",
                 "[Desktop Entry]\r\nType=Application\r\nExec = /opt/o/orvexa SysTray \r\n",
                 "/opt/o/orvexa SysTray"},
        ReadCase{"an action's Exec is not the entry's",
                 "[Desktop Entry]\nName=Orvexa\n[Desktop Action Quit]\nExec=/bin/quit\n",
                 std::nullopt},
        ReadCase{"the entry's Exec after an action",
                 "[Desktop Action Quit]\nExec=/bin/quit\n"
                 "[Desktop Entry]\nExec=/opt/orvexa Normal\n",
                 "/opt/orvexa Normal"},
        ReadCase{"a key that only begins with Exec", "[Desktop Entry]\nExecutable=/bin/x\n",
                 std::nullopt},
        ReadCase{"no group", "Exec=/opt/orvexa Normal\n", std::nullopt},
        ReadCase{"an empty file", "", std::nullopt},
        ReadCase{"larger than any entry",
                 "[Desktop Entry]\nExec=/opt/orvexa Normal\n# " +
                     std::string(std::size_t{70} * 1024, 'x') + "\n",
                 std::nullopt}));

TEST_F(AutostartTest, AMissingEntryReadsAsNone) {
    EXPECT_EQ(entry_->ReadExecLine(), std::nullopt);
}

TEST(DefaultConfigHome, IsTheXdgFolderWhenAbsoluteElseTheHomeConfigFolder) {
    const test::ScopedEnvironment home("HOME", "/home/someone");
    {
        const test::ScopedEnvironment config("XDG_CONFIG_HOME", "/srv/config");
        EXPECT_EQ(DefaultConfigHome(), fs::path("/srv/config"));
    }
    // An unset, empty or relative XDG_CONFIG_HOME is ignored, and the folder falls back to
    // ".config" under HOME.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        const test::ScopedEnvironment config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(DefaultConfigHome(), fs::path("/home/someone/.config"));
    }
}

}  // namespace
}  // namespace orvexa::platform
