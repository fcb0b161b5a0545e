/*
 * Tests the options layer that maps the option table onto values under the options key. It covers
 * the defaults of a fresh block, the query-and-seed sequence run at construction, how stored
 * values of the wrong size or type are treated, and the in-force value against each option's
 * range. It also covers the subset the settings dialog rereads and the behaviour when saves fail.
 * Each case gets its own TemporaryRegistry, so no file state carries from one case to the next.
 * StoreRaw plants bytes of any type past the options logic, while WriteOption and ReadOption go
 * through it.
 */
#include "settings/registry_options.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "registry_doubles.h"

namespace orvexa::settings {
namespace {

using platform::RegistryValueType;
using test::DwordBytes;
using test::RecordingRegistry;
using test::TemporaryRegistry;

// Sets the value straight on the key, so a test can plant values the options layer would never
// write, such as eight bytes or a text type; a failed ASSERT here returns from this helper only,
// and the calling test carries on.
void StoreRaw(platform::Registry& registry, std::string_view name, RegistryValueType type,
              const std::vector<std::byte>& data) {
    const auto key = registry.CreateKey(kOptionsRoot, kOptionsKeyPath);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->SetValue(name, type, data), platform::RegistryStatus::Ok);
}

// Keyed by option name, so comparing two blocks with one EXPECT_EQ names the option that differs.
std::map<std::string, std::int32_t> AllFields(const OptionsBlock& options) {
    std::map<std::string, std::int32_t> fields;
    for (const OptionDefinition& option : kOptionTable) {
        fields[std::string(option.name)] = OptionValue(options, option);
    }
    return fields;
}

// Besides matching the table, each default must lie within its own option's minimum and maximum;
// three fields are also checked by name with their expected numbers.
TEST(RegistryOptions, ANewBlockHoldsEveryDefault) {
    const OptionsBlock options;
    for (const OptionDefinition& option : kOptionTable) {
        SCOPED_TRACE(option.name);
        EXPECT_EQ(OptionValue(options, option), option.defaultValue);
        EXPECT_LE(option.minimum, option.defaultValue);
        EXPECT_GE(option.maximum, option.defaultValue);
    }
    EXPECT_TRUE(options.HdmiAutoSet);
    EXPECT_EQ(options.IphonePassWord, 604817);
    EXPECT_EQ(options.startupChoice, 4);
}

// With no key present, construction writes exactly these eight values and no others; every other
// option stays absent from the file, and the block still equals a fresh one. DwordBytes is
// little-endian, so 604817 is stored low byte first.
TEST(RegistryOptions, AMachineWithoutTheKeyGetsExactlyTheEightSeededValues) {
    TemporaryRegistry temporary;
    OptionsBlock options;
    ReadOptionsAtConstruction(temporary.Registry(), options);

    const std::map<std::string, std::vector<std::byte>> expected{
        {"IphonePassWord", DwordBytes(604817)},
        {"TemperatureAlarmValue", DwordBytes(0)},
        {"TemperatureAlarmSet", DwordBytes(0)},
        {"SamplingPeriod", DwordBytes(1)},
        {"FansSet", DwordBytes(1)},
        {"FansHighSet", DwordBytes(1)},
        {"TempSet", DwordBytes(1)},
        {"TemplowSet", DwordBytes(1)},
    };
    EXPECT_EQ(temporary.OptionValuesInFile(), expected);
    EXPECT_EQ(AllFields(options), AllFields(OptionsBlock()));
}

// The key exists but is empty, so every query misses; each seeded option is set right after its
// own query rather than in a batch at the end, and the options outside the seeded eight are only
// queried.
TEST(RegistryOptions, ConstructionReadsInItsOrderAndSeedsAsItGoes) {
    TemporaryRegistry temporary;
    ASSERT_TRUE(temporary.Registry().CreateKey(kOptionsRoot, kOptionsKeyPath));
    RecordingRegistry recording(temporary.Registry());
    OptionsBlock options;
    ReadOptionsAtConstruction(recording, options);

    const std::vector<std::string> expected{
        "query IphonePassWord",
        "set IphonePassWord",
        "query TemperatureAlarmValue",
        "set TemperatureAlarmValue",
        "query TemperatureAlarmSet",
        "set TemperatureAlarmSet",
        "query OSDClockShow",
        "query OSDTempShow",
        "query OSDFramerateShow",
        "query OSDFanSpeedShow",
        "query FanTempSet",
        "query RestoreUserSettings",
        "query AutoUpdate",
        "query SamplingPeriod",
        "set SamplingPeriod",
        "query HighSet",
        "query HighSet2",
        "query HighSet3",
        "query FanSpeedTest",
        "query FansSet",
        "set FansSet",
        "query FansHighSet",
        "set FansHighSet",
        "query TempSet",
        "set TempSet",
        "query TemplowSet",
        "set TemplowSet",
    };
    EXPECT_EQ(recording.calls, expected);
}

// An OSDTempShow of 7 reads as field 1 while the file keeps 7, and 0xFFFFFFFF reads as signed -1.
// The eight-byte TempSet counts as missing, so it takes default 1 and is reseeded as four bytes.
// The one-byte FanSpeedTest and the text-typed OSDClockShow also count as missing, but they are
// not seeded, so they keep 0 and their bytes stay.
TEST(RegistryOptions, StoredValuesAreTakenAndInvalidOnesCountAsMissing) {
    struct Case {
        const char* name;
        RegistryValueType type;
        std::vector<std::byte> stored;
        std::int32_t field;           // after construction
        std::vector<std::byte> file;  // what the file holds afterwards; empty: nothing
    };
    const Case cases[] = {
        {"OSDTempShow", RegistryValueType::Dword, DwordBytes(7), 1, DwordBytes(7)},
        {"OSDTempShow", RegistryValueType::Dword, DwordBytes(0), 0, DwordBytes(0)},
        {"SamplingPeriod", RegistryValueType::Dword, DwordBytes(10), 10, DwordBytes(10)},
        // Out of range: kept as stored, in the field and in the registry alike.
        {"SamplingPeriod", RegistryValueType::Dword, DwordBytes(11), 11, DwordBytes(11)},
        {"SamplingPeriod", RegistryValueType::Dword, DwordBytes(50), 50, DwordBytes(50)},
        {"TemplowSet", RegistryValueType::Dword, DwordBytes(0xFFFFFFFF), -1,
         DwordBytes(0xFFFFFFFF)},
        {"IphonePassWord", RegistryValueType::Dword, DwordBytes(0xFFFFFFFF), -1,
         DwordBytes(0xFFFFFFFF)},
        {"TempSet", RegistryValueType::Dword, std::vector<std::byte>(8), 1, DwordBytes(1)},
        {"FanSpeedTest", RegistryValueType::Dword, {std::byte{1}}, 0, {std::byte{1}}},
        {"OSDClockShow", RegistryValueType::Sz, DwordBytes(0x31), 0, DwordBytes(0x31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " stored with " + std::to_string(c.stored.size()) +
                     " bytes");
        // A fresh folder per case keeps the previous case's value from being read as stored.
        TemporaryRegistry temporary;
        StoreRaw(temporary.Registry(), c.name, c.type, c.stored);
        OptionsBlock options;
        ReadOptionsAtConstruction(temporary.Registry(), options);
        EXPECT_EQ(OptionValue(options, *FindOption(c.name)), c.field);
        // operator[] on the returned map yields an empty vector for an absent name, so an empty
        // expected file entry would match a value that is not stored.
        EXPECT_EQ(temporary.OptionValuesInFile()[c.name], c.file);
    }
}

// A use works with the default where the stored number is outside the option's range.
TEST(RegistryOptions, TheValueInForceIsTheDefaultOutsideTheRange) {
    struct Case {
        const char* name;
        std::int32_t stored;
        std::int32_t inForce;
    };
    // Stored and in-force values differ only where the stored number is outside the range.
    // SamplingPeriod accepts 0 and 10, while 11, 50 and -1 give 1. TemplowSet rejects 0, and
    // IphonePassWord accepts -1.
    const Case cases[] = {
        {"SamplingPeriod", 0, 0},   {"SamplingPeriod", 10, 10},      {"SamplingPeriod", 11, 1},
        {"SamplingPeriod", 50, 1},  {"SamplingPeriod", -1, 1},       {"TemplowSet", 0, 1},
        {"TemplowSet", 2, 2},       {"TemperatureAlarmValue", 5, 0}, {"OSDTempShow", 7, 1},
        {"IphonePassWord", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " stored as " + std::to_string(c.stored));
        TemporaryRegistry temporary;
        // Written through the options layer so that construction finds it stored and does not seed
        // over it.
        ASSERT_TRUE(WriteOption(temporary.Registry(), c.name, c.stored));
        OptionsBlock options;
        ReadOptionsAtConstruction(temporary.Registry(), options);
        EXPECT_EQ(OptionInForce(options, *FindOption(c.name)), c.inForce);
        std::int32_t kept = 0;
        ASSERT_TRUE(ReadOption(temporary.Registry(), c.name, kept));
        EXPECT_EQ(kept, c.stored) << "construction never overwrites a stored number";
    }
}

// Every option is stored, so any query that the dialog made would change the block. Only the seven
// listed values are queried, in this order. HdmiAutoSet reads back false, SamplingPeriod 10 and
// TemperatureAlarmValue 4, while OSDTempShow keeps its in-memory true.
TEST(RegistryOptions, TheSettingsDialogRereadsItsSevenAndTakesTheRestFromMemory) {
    TemporaryRegistry temporary;
    for (const OptionDefinition& option : kOptionTable) {
        // Options whose maximum is 1 are stored as 0, the opposite of a set flag, so a reread flag
        // shows up as false.
        StoreRaw(temporary.Registry(), option.name, RegistryValueType::Dword,
                 DwordBytes(static_cast<std::uint32_t>(option.maximum == 1 ? 0 : option.maximum)));
    }
    RecordingRegistry recording(temporary.Registry());
    OptionsBlock options;
    options.OSDTempShow = true;
    ReadOptionsForSettingsDialog(recording, options);

    const std::vector<std::string> expected{
        "query RestoreUserSettings",   "query AutoUpdate",
        "query HdmiAutoSet",           "query FanTempSet",
        "query SamplingPeriod",        "query TemperatureAlarmSet",
        "query TemperatureAlarmValue",
    };
    EXPECT_EQ(recording.calls, expected);
    EXPECT_FALSE(options.HdmiAutoSet);
    EXPECT_EQ(options.SamplingPeriod, 10);
    EXPECT_EQ(options.TemperatureAlarmValue, 4);
    EXPECT_TRUE(options.OSDTempShow) << "not reread";
}

// A missing value gives false with 42 untouched; -3 is then written and read back unchanged, since
// ReadOption applies no range.
TEST(RegistryOptions, AFailedReadLeavesTheDestinationAlone) {
    TemporaryRegistry temporary;
    std::int32_t destination = 42;
    EXPECT_FALSE(ReadOption(temporary.Registry(), "SamplingPeriod", destination));
    EXPECT_EQ(destination, 42);
    ASSERT_TRUE(WriteOption(temporary.Registry(), "SamplingPeriod", -3));
    EXPECT_TRUE(ReadOption(temporary.Registry(), "SamplingPeriod", destination));
    EXPECT_EQ(destination, -3);
}

// A checkpoint that returns false makes every save fail; writes and deletes report false,
// construction still ends with every default, and the folder stays empty because no failed save
// leaves a file.
TEST(RegistryOptions, WritesFailWhereTheKeyCannotBeMade) {
    TemporaryRegistry temporary;
    const auto unwritable = platform::MakeFileRegistry(temporary.Folder(), [] { return false; });
    EXPECT_FALSE(WriteOption(*unwritable, "SamplingPeriod", 2));
    EXPECT_FALSE(DeleteOption(*unwritable, "SamplingPeriod"));

    OptionsBlock options;
    ReadOptionsAtConstruction(*unwritable, options);
    EXPECT_EQ(AllFields(options), AllFields(OptionsBlock())) << "seeding fails silently";
    EXPECT_TRUE(temporary.FolderEntries().isEmpty());
}

}  // namespace
}  // namespace orvexa::settings
