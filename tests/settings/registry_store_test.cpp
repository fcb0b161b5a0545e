/*
 * Tests the file-backed registry store through the Registry and RegistryKey interfaces. It covers
 * the DWORD reading rules, the copy rules for query buffers, missing keys and values, names and
 * paths matched without regard to case, and values surviving into a new store on the same folder.
 * It also covers refusal of what the line-based file cannot hold, saves gated by the checkpoint,
 * special files in the store file's place, recovery from damaged lines, and the choice of config
 * folder from the environment. Each test works in its own temporary folder, on one key path under
 * LocalMachine.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/registry.h"
#include "registry_doubles.h"

namespace orvexa {
namespace {

using platform::RegistryRoot;
using platform::RegistryStatus;
using platform::RegistryValueType;
using test::DwordBytes;
using test::TemporaryRegistry;

// Backslash-separated; the case test shows that leading and trailing backslashes and a different
// case reach this same key.
constexpr std::string_view kKey = "Software\\Orvexa";

std::unique_ptr<platform::RegistryKey> CreateOptionsKey(platform::Registry& registry) {
    return registry.CreateKey(RegistryRoot::LocalMachine, kKey);
}

// QueryDword gives a number only for the Dword type with exactly four bytes. Two, eight or zero
// bytes, or four bytes typed Sz, give nullopt. One name is reused across cases, so each SetValue
// replaces type and size along with the data.
TEST(RegistryStore, ADwordReadsOnlyWhenStoredAsFourBytesOfItsType) {
    struct Case {
        const char* what;
        RegistryValueType type;
        std::vector<std::byte> data;
        std::optional<std::uint32_t> read;
    };
    const Case cases[] = {
        {"four bytes", RegistryValueType::Dword, DwordBytes(0x12345678), 0x12345678},
        {"two bytes", RegistryValueType::Dword, {std::byte{7}, std::byte{0}}, std::nullopt},
        {"eight bytes", RegistryValueType::Dword, std::vector<std::byte>(8, std::byte{1}),
         std::nullopt},
        {"no bytes", RegistryValueType::Dword, {}, std::nullopt},
        {"four bytes of text", RegistryValueType::Sz, DwordBytes(0x31), std::nullopt},
    };
    TemporaryRegistry temporary;
    const auto key = CreateOptionsKey(temporary.Registry());
    ASSERT_TRUE(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(key->SetValue("Value", c.type, c.data), RegistryStatus::Ok);
        EXPECT_EQ(platform::QueryDword(*key, "Value"), c.read);
    }
}

// A buffer that is too small gets MoreData and the full stored size of 8, and the 0x11 fill shows
// that nothing was partly copied. An empty span works as a probe that still reports the type and
// size.
TEST(RegistryStore, AQueryCopiesOnlyWhatFitsAndReportsTheStoredSize) {
    TemporaryRegistry temporary;
    const auto key = CreateOptionsKey(temporary.Registry());
    ASSERT_TRUE(key);
    const std::vector<std::byte> eight(8, std::byte{0xAB});
    ASSERT_EQ(key->SetValue("Long", RegistryValueType::Dword, eight), RegistryStatus::Ok);
    ASSERT_EQ(key->SetValue("Short", RegistryValueType::Dword, DwordBytes(5)), RegistryStatus::Ok);

    std::array<std::byte, 4> buffer{};
    buffer.fill(std::byte{0x11});
    const platform::RegistryQuery tooLong = key->QueryValue("Long", buffer);
    EXPECT_EQ(tooLong.status, RegistryStatus::MoreData);
    EXPECT_EQ(tooLong.size, 8u);
    EXPECT_EQ(buffer[0], std::byte{0x11}) << "a value that does not fit leaves the buffer alone";

    const platform::RegistryQuery sizeOnly = key->QueryValue("Short", {});
    EXPECT_EQ(sizeOnly.status, RegistryStatus::MoreData);
    EXPECT_EQ(sizeOnly.type, RegistryValueType::Dword);
    EXPECT_EQ(sizeOnly.size, 4u);
}

// OpenKey fails until CreateKey has run; CreateKey also makes the parent key, and the two roots
// hold separate trees. Query and delete of an unknown value both report NotFound.
TEST(RegistryStore, MissingKeysAndValuesFail) {
    TemporaryRegistry temporary;
    platform::Registry& registry = temporary.Registry();
    EXPECT_FALSE(registry.OpenKey(RegistryRoot::LocalMachine, kKey));

    const auto key = CreateOptionsKey(registry);
    ASSERT_TRUE(key);
    EXPECT_TRUE(registry.OpenKey(RegistryRoot::LocalMachine, "Software")) << "parents are created";
    EXPECT_FALSE(registry.OpenKey(RegistryRoot::CurrentUser, kKey)) << "roots are apart";
    EXPECT_EQ(key->QueryValue("Missing", {}).status, RegistryStatus::NotFound);
    EXPECT_EQ(key->DeleteValue("Missing"), RegistryStatus::NotFound);

    ASSERT_EQ(platform::SetDword(*key, "Present", 1), RegistryStatus::Ok);
    EXPECT_EQ(key->DeleteValue("Present"), RegistryStatus::Ok);
    EXPECT_EQ(key->QueryValue("Present", {}).status, RegistryStatus::NotFound);
}

// The uppercase SetDword overwrites the first value instead of adding a second. The file keeps one
// entry under the first spelling, and the key path matches across case and extra backslashes.
TEST(RegistryStore, NamesAreComparedWithoutRegardToCase) {
    TemporaryRegistry temporary;
    const auto key = CreateOptionsKey(temporary.Registry());
    ASSERT_TRUE(key);
    ASSERT_EQ(platform::SetDword(*key, "SamplingPeriod", 3), RegistryStatus::Ok);
    ASSERT_EQ(platform::SetDword(*key, "SAMPLINGPERIOD", 4), RegistryStatus::Ok);

    const auto sameKey =
        temporary.Registry().OpenKey(RegistryRoot::LocalMachine, "\\SOFTWARE\\orvexa\\");
    ASSERT_TRUE(sameKey);
    EXPECT_EQ(platform::QueryDword(*sameKey, "samplingperiod"), 4u);
    EXPECT_EQ(temporary.OptionValuesInFile().size(), 1u) << "one value, kept under its first name";
}

// The inner scope ends before a second store with the default checkpoint opens the same folder, so
// these values come back from the file. A name with a space and the empty name are both accepted.
// The string is UTF-16 with a terminator: eight units plus one gives 9 × 2 = 18 bytes.
TEST(RegistryStore, ValuesOutliveTheStoreAndKeepTheirBytes) {
    TemporaryRegistry temporary;
    {
        const auto key = CreateOptionsKey(temporary.Registry());
        ASSERT_TRUE(key);
        ASSERT_EQ(platform::SetDword(*key, "Admin Privilege", 0xFFFFFFFF), RegistryStatus::Ok);
        ASSERT_EQ(platform::SetString(*key, "Text", u"Größe 温度"), RegistryStatus::Ok);
        ASSERT_EQ(platform::SetString(*key, "", u""), RegistryStatus::Ok);
    }
    const auto reopened = platform::MakeFileRegistry(temporary.Folder());
    const auto key = reopened->OpenKey(RegistryRoot::LocalMachine, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(platform::QueryDword(*key, "Admin Privilege"), 0xFFFFFFFFu);
    EXPECT_EQ(platform::QueryString(*key, "Text"), u"Größe 温度");
    EXPECT_EQ(platform::QueryString(*key, ""), u"");
    EXPECT_EQ(key->QueryValue("Text", {}).size, 18u) << "eight characters and the terminator";
}

// Each value is one text line ending with its name, as the damaged-file test shows, so a line
// break in a name is refused. A None type and data one byte past kRegistryMaxValueBytes are also
// refused with InvalidArgument, and a tab makes CreateKey fail.
TEST(RegistryStore, RefusesWhatTheFileCannotHold) {
    TemporaryRegistry temporary;
    const auto key = CreateOptionsKey(temporary.Registry());
    ASSERT_TRUE(key);
    const std::vector<std::byte> tooLarge(platform::kRegistryMaxValueBytes + 1);
    EXPECT_EQ(key->SetValue("Line\nBreak", RegistryValueType::Dword, DwordBytes(1)),
              RegistryStatus::InvalidArgument);
    EXPECT_EQ(key->SetValue("Binary", RegistryValueType::None, DwordBytes(1)),
              RegistryStatus::InvalidArgument);
    EXPECT_EQ(key->SetValue("Large", RegistryValueType::Sz, tooLarge),
              RegistryStatus::InvalidArgument);
    EXPECT_FALSE(temporary.Registry().CreateKey(RegistryRoot::LocalMachine, "Bad\tName"));
}

// The checkpoint reads allowSave by reference, so setting it to false fails every later save with
// WriteFailed: a change, a new value and a delete. The file bytes stay the same, the folder holds
// only the registry file, and the key still reads 3.
TEST(RegistryStore, AnAbandonedSaveLeavesThePreviousFileWhole) {
    bool allowSave = true;
    TemporaryRegistry temporary([&allowSave] { return allowSave; });
    const auto key = CreateOptionsKey(temporary.Registry());
    ASSERT_TRUE(key);
    ASSERT_EQ(platform::SetDword(*key, "SamplingPeriod", 3), RegistryStatus::Ok);
    const QByteArray before = temporary.FileBytes();

    allowSave = false;
    EXPECT_EQ(platform::SetDword(*key, "SamplingPeriod", 9), RegistryStatus::WriteFailed);
    EXPECT_EQ(platform::SetDword(*key, "Other", 1), RegistryStatus::WriteFailed);
    EXPECT_EQ(key->DeleteValue("SamplingPeriod"), RegistryStatus::WriteFailed);

    EXPECT_EQ(temporary.FileBytes(), before);
    EXPECT_EQ(temporary.FolderEntries(), QStringList{"registry"}) << "no temporary file is left";
    EXPECT_EQ(platform::QueryDword(*key, "SamplingPeriod"), 3u);
}

// A regular file named "file" blocks creating the folder beneath it, so both CreateKey and OpenKey
// fail.
TEST(RegistryStore, AFolderThatCannotBeMadeFailsEveryChange) {
    TemporaryRegistry temporary;
    QFile blocker(QString::fromStdString(temporary.Folder()) + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto registry = platform::MakeFileRegistry(temporary.Folder() + "/file/orvexa");
    EXPECT_FALSE(registry->CreateKey(RegistryRoot::LocalMachine, kKey));
    EXPECT_FALSE(registry->OpenKey(RegistryRoot::LocalMachine, kKey));
}

// Something other than a regular file in the registry file's place is neither read (a FIFO would
// block a plain open) nor replaced by a save.
TEST(RegistryStore, ASpecialFileInItsPlaceIsLeftAlone) {
    // Each kind is placed at the registry file's path before first use. Open and create must both
    // fail, and symlink_status shows the entry's type unchanged. /dev/null staying a character
    // device shows that the link's target was not replaced either.
    enum class Kind { Fifo, Folder, LinkToNull };
    for (const Kind kind : {Kind::Fifo, Kind::Folder, Kind::LinkToNull}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TemporaryRegistry temporary;
        const std::filesystem::path path = temporary.FilePath().toStdString();
        switch (kind) {
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Kind::Folder:
                std::filesystem::create_directory(path);
                break;
            case Kind::LinkToNull:
                std::filesystem::create_symlink("/dev/null", path);
                break;
        }
        const auto before = std::filesystem::symlink_status(path).type();
        EXPECT_FALSE(temporary.Registry().OpenKey(RegistryRoot::LocalMachine, kKey));
        EXPECT_FALSE(CreateOptionsKey(temporary.Registry()));
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        EXPECT_EQ(std::filesystem::status("/dev/null").type(),
                  std::filesystem::file_type::character);
    }
}

// Each bad line follows a key line ending in CRLF and a good value, whose data 05000000 is 5
// little-endian. Only Good parses, including where the final line has no newline. After New is
// saved, two values parse from the file and Good still reads 5.
TEST(RegistryStore, ADamagedFileYieldsWhatStillParses) {
    struct Case {
        const char* what;
        const char* line;
    };
    const Case damaged[] = {
        {"odd hex", "value REG_DWORD 4 0100000 Odd\n"},
        {"size and data disagree", "value REG_DWORD 4 0100 Short\n"},
        {"not hex", "value REG_DWORD 4 zz000000 NotHex\n"},
        {"unknown type", "value REG_BINARY 4 01000000 Binary\n"},
        {"no name field", "value REG_DWORD 4 01000000\n"},
        {"huge size", "value REG_SZ 99999999999 00 Huge\n"},
        {"not a line of ours", "\x01\xff garbage = [x]\n"},
        {"cut short", "value REG_DWORD 4 09000000 Cut"},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        TemporaryRegistry temporary;
        temporary.WriteFile(QByteArray("key HKEY_LOCAL_MACHINE\\Software\\Orvexa\r\n") +
                            "value REG_DWORD 4 05000000 Good\n" + c.line);
        const auto key = temporary.Registry().OpenKey(RegistryRoot::LocalMachine, kKey);
        ASSERT_TRUE(key);
        EXPECT_EQ(platform::QueryDword(*key, "Good"), 5u);
        EXPECT_EQ(temporary.OptionValuesInFile().size(), 1u);

        ASSERT_EQ(platform::SetDword(*key, "New", 2), RegistryStatus::Ok);
        EXPECT_EQ(temporary.OptionValuesInFile().size(), 2u) << "a save keeps what parsed";
        EXPECT_EQ(platform::QueryDword(*key, "Good"), 5u);
    }
}

// A key line with an unknown root does not attach the lines after it to the previous key, so Lost
// is NotFound while Kept still reads 1.
TEST(RegistryStore, ValuesAfterADamagedKeyLineAreMissing) {
    TemporaryRegistry temporary;
    temporary.WriteFile(
        "key HKEY_LOCAL_MACHINE\\Software\\Orvexa\n"
        "value REG_DWORD 4 01000000 Kept\n"
        "key HKEY_NOWHERE\\Software\\Orvexa\n"
        "value REG_DWORD 4 02000000 Lost\n");
    const auto key = temporary.Registry().OpenKey(RegistryRoot::LocalMachine, kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(platform::QueryDword(*key, "Kept"), 1u);
    EXPECT_EQ(key->QueryValue("Lost", {}).status, RegistryStatus::NotFound);
}

// ORVEXA_CONFIG_DIR is used as is when it is set and not empty. Otherwise an absolute
// XDG_CONFIG_HOME gets /orvexa appended. A relative one is ignored in favour of
// HOME/.config/orvexa.
TEST(RegistryStore, ConfigFolderFollowsTheEnvironment) {
    struct Case {
        const char* configDir;
        const char* xdgConfigHome;
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/etc/orv", "/x", "/home/u", "/etc/orv"},
        {"", "/x", "/home/u", "/x/orvexa"},
        {nullptr, "/x", "/home/u", "/x/orvexa"},
        {nullptr, "relative", "/home/u", "/home/u/.config/orvexa"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/orvexa"},
    };
    for (const Case& c : cases) {
        // Stands in for the environment; nullptr for any other name acts as an unset variable.
        const auto lookup = [&c](const char* name) -> const char* {
            const std::string_view wanted(name);
            return wanted == "ORVEXA_CONFIG_DIR" ? c.configDir
                   : wanted == "XDG_CONFIG_HOME" ? c.xdgConfigHome
                   : wanted == "HOME"            ? c.home
                                                 : nullptr;
        };
        EXPECT_EQ(platform::DefaultConfigFolder(lookup), c.folder);
    }
}

}  // namespace
}  // namespace orvexa
