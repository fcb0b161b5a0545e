/*
 * Each settings text is turned into file bytes in memory, or written to a temporary folder, and
 * loaded into CIni; lookups by section and key then go through GetString or GetNumber. Most tests
 * are tables of cases. Each case names itself and, with line ends escaped, the text it loads, so a
 * failure shows which case broke. The fixture writes real files so that loading from disk,
 * refusing special files and the size limit can be checked.
 */
#include "settings/ini_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::settings {
namespace {

// The bytes of a settings file: the byte-order mark FF FE, then the text in UTF-16 little-endian.
std::vector<std::byte> FileBytes(std::u16string_view text, bool withByteOrderMark = true) {
    // Each UTF-16 unit is written low byte first. u'[' (0x005B) becomes 5B 00, and the mark 0xFEFF
    // becomes FF FE. So "[S]\r\nA=1\r\n", which is ten units, becomes 22 bytes when the mark is
    // included.
    std::vector<std::byte> bytes;
    const auto append = [&bytes](char16_t unit) {
        bytes.push_back(static_cast<std::byte>(unit & 0xFF));
        bytes.push_back(static_cast<std::byte>(unit >> 8));
    };
    if (withByteOrderMark) {
        append(u'\xFEFF');
    }
    for (const char16_t unit : text) {
        append(unit);
    }
    return bytes;
}

// Gives nullopt only when GetString reports the key as not found, so the tables can tell an empty
// value (u"") apart from a missing key.
std::optional<std::u16string> Lookup(const CIni& ini, std::u16string_view section,
                                     std::u16string_view key) {
    std::u16string value;
    return ini.GetString(section, key, value) ? std::optional(value) : std::nullopt;
}

// Carriage returns and line feeds become \r and \n so the trace shows where lines end. Every unit
// of 0x80 or above becomes one '?', which keeps the trace ASCII.
std::string Printable(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        out += c == u'\r'   ? std::string("\\r")
               : c == u'\n' ? std::string("\\n")
               : c < 0x80   ? std::string(1, static_cast<char>(c))
                            : std::string("?");
    }
    return out;
}

// A value of nullopt means the lookup must fail. The views point at string literals, so they stay
// valid for the whole test.
struct LookupCase {
    const char* what;
    std::u16string_view text;
    std::u16string_view section;
    std::u16string_view key;
    std::optional<std::u16string_view> value;
};

TEST(CIni, Lookups) {
    // Only names are trimmed. In "  Id  = 1e87" the blank after '=' stays, giving " 1e87". A
    // semicolon line is an ordinary key, not a comment. A section or key must match the whole
    // name, so Gpu1 never finds Gpu10.
    const LookupCase cases[] = {
        {"the program's own lines", u"[Gpu1]\r\nId=1e87\r\nFanSpeed=40\r\n", u"Gpu1", u"FanSpeed",
         u"40"},
        {"blanks around a key are trimmed", u"[Gpu1]\r\n  Id  = 1e87\r\n", u"Gpu1", u"Id",
         u" 1e87"},
        {"blanks around a section name are trimmed", u"[ Gpu1 ]\r\nId=a\r\n", u"Gpu1", u"Id", u"a"},
        {"blanks after the value stay", u"[S]\r\nK=v  \r\n", u"S", u"K", u"v  "},
        {"a name of blanks keeps them", u"[S]\r\n  =v\r\n", u"S", u"  ", u"v"},
        {"a semicolon line is a key", u"[S]\r\n;note=x\r\n", u"S", u";note", u"x"},
        {"Gpu1 does not find Gpu10", u"[Gpu10]\r\nId=ten\r\n[Gpu1]\r\nId=one\r\n", u"Gpu1", u"Id",
         u"one"},
        {"Gpu1 alone is not Gpu10", u"[Gpu10]\r\nId=ten\r\n", u"Gpu1", u"Id", std::nullopt},
        {"FanSpeed does not find FanSpeedX", u"[S]\r\nFanSpeedX=1\r\nFanSpeed=2\r\n", u"S",
         u"FanSpeed", u"2"},
        {"FanSpeed alone is not FanSpeedX", u"[S]\r\nFanSpeedX=1\r\n", u"S", u"FanSpeed",
         std::nullopt},
        {"names without regard to case", u"[GPU1]\r\nID=x\r\n", u"gpu1", u"id", u"x"},
        {"a last line without a line end keeps its value", u"[S]\r\nA=1\r\nB=last", u"S", u"B",
         u"last"},
        {"an empty value", u"[S]\r\nA=\r\n", u"S", u"A", u""},
        {"an empty last value", u"[S]\r\nA=", u"S", u"A", u""},
        {"line feeds alone end lines", u"[S]\nA=1\nB=2\n", u"S", u"B", u"2"},
        {"carriage returns alone end lines", u"[S]\rA=1\rB=2\r", u"S", u"B", u"2"},
        {"a line without = is left out", u"[S]\r\nNoEquals\r\nA=1\r\n", u"S", u"NoEquals",
         std::nullopt},
        {"the line after one without = still counts", u"[S]\r\nNoEquals\r\nA=1\r\n", u"S", u"A",
         u"1"},
        {"a key before any section is left out", u"A=1\r\n[S]\r\nB=2\r\n", u"S", u"A",
         std::nullopt},
        {"a second = belongs to the value", u"[S]\r\nA=1=2\r\n", u"S", u"A", u"1=2"},
        {"brackets inside a value", u"[S]\r\nA=[x]\r\n", u"S", u"A", u"[x]"},
        {"an unclosed section name is dropped", u"[S]\r\n[T\r\nA=1\r\n", u"S", u"A", u"1"},
        {"a byte-order mark inside a value stays", u"[S]\r\nA=x\xFEFFy\r\n", u"S", u"A",
         u"x\xFEFFy"},
        {"text beyond ASCII", u"[S]\r\nLCM_ScreenF=温度 Größe\r\n", u"S", u"LCM_ScreenF",
         u"温度 Größe"},
        {"a missing section", u"[S]\r\nA=1\r\n", u"T", u"A", std::nullopt},
        {"an empty file", u"", u"S", u"A", std::nullopt},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Printable(c.text));
        CIni ini;
        // Every text here is expected to load, even the empty one, which is just the two mark
        // bytes. A failed ASSERT ends the whole test and skips the cases after it.
        ASSERT_TRUE(ini.LoadFromMemory(FileBytes(c.text)));
        EXPECT_EQ(Lookup(ini, c.section, c.key), c.value);
    }
}

// A hand-edited file with a line or a header given twice loads, and the first one counts.
TEST(CIni, ARepeatedKeyOrSectionLoadsTheFirst) {
    const LookupCase cases[] = {
        {"a repeated key", u"[S]\r\nA=1\r\nA=2\r\n", u"S", u"A", u"1"},
        {"a repeated key in another case and with blanks", u"[S]\r\nA=1\r\n a =2\r\n", u"S", u"A",
         u"1"},
        {"a repeated last key without a line end", u"[S]\r\nA=1\r\nA=2", u"S", u"A", u"1"},
        {"a repeated section", u"[S]\r\nA=1\r\n[T]\r\nB=0\r\n[S]\r\nA=2\r\n", u"S", u"A", u"1"},
        {"a key only in the repeated section is not found", u"[S]\r\nA=1\r\n[T]\r\n[S]\r\nB=2\r\n",
         u"S", u"B", std::nullopt},
        {"the section after a repeated one still counts",
         u"[S]\r\nA=1\r\n[S]\r\nA=2\r\n[T]\r\nA=3\r\n", u"T", u"A", u"3"},
        {"the same key in two sections", u"[S]\r\nA=1\r\n[T]\r\nA=2\r\n", u"T", u"A", u"2"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + Printable(c.text));
        CIni ini;
        ASSERT_TRUE(ini.LoadFromMemory(FileBytes(c.text)));
        EXPECT_EQ(Lookup(ini, c.section, c.key), c.value);
    }
}

TEST(CIni, TheByteLayout) {
    CIni ini;
    // The mark and ten text units make 22 bytes. The extra 'B' makes 23, so only 11 whole units
    // are read and the lone last byte is dropped. The 11 units include the mark.
    std::vector<std::byte> odd = FileBytes(u"[S]\r\nA=1\r\n");
    odd.push_back(std::byte{'B'});
    ASSERT_TRUE(ini.LoadFromMemory(odd)) << "a last odd byte is not part of the text";
    EXPECT_EQ(Lookup(ini, u"S", u"A"), u"1");
    EXPECT_EQ(ini.TextLength(), 11u);

    ASSERT_TRUE(ini.LoadFromMemory(FileBytes(u"[S]\r\nA=1\r\n", false)));
    EXPECT_EQ(Lookup(ini, u"S", u"A"), u"1") << "the byte-order mark is not required";

    // A single byte is half of one unit. It still loads, but with no text at all.
    ASSERT_TRUE(ini.LoadFromMemory(std::vector<std::byte>{std::byte{0xFF}}));
    EXPECT_EQ(ini.TextLength(), 0u);
}

TEST(CIni, Numbers) {
    struct Case {
        std::u16string_view value;
        int radix;
        std::optional<std::int32_t> number;
    };
    // The value is taken from its leading part, so "12abc" gives 12 and "0x1F" in radix 10 stops
    // at 'x' and gives 0. Anything outside the 32-bit range fails rather than being clamped. Radix
    // 1 and radix 37 are refused.
    const Case cases[] = {
        {u"40", 10, 40},
        {u"-12", 10, -12},
        {u"+7", 10, 7},
        {u" \t5", 10, 5},
        {u"12abc", 10, 12},
        {u"2147483647", 10, 2147483647},
        {u"-2147483648", 10, -2147483647 - 1},
        {u"2147483648", 10, std::nullopt},
        {u"-2147483649", 10, std::nullopt},
        {u"99999999999999999999999", 10, std::nullopt},
        {u"abc", 10, std::nullopt},
        {u"", 10, std::nullopt},
        {u"-", 10, std::nullopt},
        {u"0x1F", 16, 31},
        {u"ff", 16, 255},
        {u"0x", 16, 0},
        {u"0x1F", 10, 0},
        {u"5", 1, std::nullopt},
        {u"5", 37, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.value) + " in radix " + std::to_string(c.radix));
        CIni ini;
        ASSERT_TRUE(
            ini.LoadFromMemory(FileBytes(u"[S]\r\nN=" + std::u16string(c.value) + u"\r\n")));
        // The value 1234 shows that a failed parse leaves the output exactly as it was.
        std::int32_t number = 1234;
        EXPECT_EQ(ini.GetNumber(u"S", u"N", number, c.radix), c.number.has_value());
        EXPECT_EQ(number, c.number.value_or(1234));
    }
    CIni ini;
    // A missing key fails in the same way and leaves the output untouched. This call uses the
    // default radix.
    ASSERT_TRUE(ini.LoadFromMemory(FileBytes(u"[S]\r\nN=5\r\n")));
    std::int32_t untouched = 1234;
    EXPECT_FALSE(ini.GetNumber(u"S", u"Missing", untouched));
    EXPECT_EQ(untouched, 1234);
}

// The temporary folder goes away with the fixture. Write opens the file in binary mode, and the
// stream is closed before the path is returned.
class CIniFile : public testing::Test {
  protected:
    std::filesystem::path PathOf(const char* name) const {
        return std::filesystem::path(dir_.path().toStdString()) / name;
    }
    std::filesystem::path Write(const char* name, const std::vector<std::byte>& bytes) const {
        std::filesystem::path path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(CIniFile, LoadsAFileAndRefusesWhatIsNotOne) {
    CIni ini;
    ASSERT_TRUE(ini.Load(Write("UserSettings.txt", FileBytes(u"[Gpu1]\r\nId=1e87\r\n"))));
    EXPECT_EQ(Lookup(ini, u"Gpu1", u"Id"), u"1e87");

    // A failed Load returns false and also drops what the earlier Load had built, as the lookup
    // after it shows.
    EXPECT_FALSE(ini.Load(PathOf("missing.txt")));
    EXPECT_EQ(Lookup(ini, u"Gpu1", u"Id"), std::nullopt) << "a failed load clears the object";
    EXPECT_FALSE(ini.Load(PathOf("")));
    ASSERT_TRUE(ini.Load(Write("twice.txt", FileBytes(u"[S]\r\nA=1\r\nA=2\r\n"))));
    EXPECT_EQ(Lookup(ini, u"S", u"A"), u"1");
}

// A FIFO without a writer would block a plain open for ever; devices and folders never end or
// never read. Each is refused at once.
TEST_F(CIniFile, RefusesSpecialFilesWithoutBlocking) {
    const std::filesystem::path fifo = PathOf("fifo");
    // A FIFO with no writer is the case that would hang a blocking open. For each of these paths,
    // Load must return false and leave no text behind.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(PathOf("folder"));
    const std::filesystem::path paths[] = {fifo, PathOf("folder"), "/dev/zero", "/dev/null"};
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.string());
        CIni ini;
        EXPECT_FALSE(ini.Load(path));
        EXPECT_EQ(ini.TextLength(), 0u);
    }
}

TEST_F(CIniFile, RefusesAFileBeyondTheLimit) {
    const std::filesystem::path path = Write("huge.txt", FileBytes(u"[S]\r\nA=1\r\n"));
    // resize_file pads the file with zero bytes, so kMaxFileBytes + 2 is exactly one UTF-16 unit
    // over the limit. At exactly kMaxFileBytes the padding is read as null units after the last
    // line, and A is still found.
    std::filesystem::resize_file(path, CIni::kMaxFileBytes + 2);  // sparse: costs no disk
    CIni ini;
    EXPECT_FALSE(ini.Load(path));
    std::filesystem::resize_file(path, CIni::kMaxFileBytes);
    EXPECT_TRUE(ini.Load(path)) << "the limit itself is allowed; the rest is null characters";
    EXPECT_EQ(Lookup(ini, u"S", u"A"), u"1");
}

}  // namespace
}  // namespace orvexa::settings
