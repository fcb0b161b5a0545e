/*
 * These tests run RunOptionsCommand against a temporary registry and check its exit code, standard
 * output and standard error exactly. With no arguments it lists every option in kOptionTable
 * order. One argument shows that option's value, and two arguments set it. Bad names, values or
 * argument counts exit with the usage code. A registry write that fails exits with the failure
 * code and an error message.
 */
#include "settings/options_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_doubles.h"
#include "settings/registry_options.h"

namespace orvexa::settings {
namespace {

using test::TemporaryRegistry;

// The arguments are taken as a vector, so a braced list of literals can be passed straight in.
OptionsCommandResult RunWith(platform::Registry& registry,
                             std::vector<std::string_view> arguments) {
    return RunOptionsCommand(registry, arguments);
}

// Splits the text at each '\n'. Anything after the last '\n' is dropped, so "a\nb\n" gives {"a",
// "b"}, and an unterminated last line would lower the count.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(OptionsCommand, ListsEveryOptionWithTheValueTheProgramWouldUse) {
    TemporaryRegistry temporary;
    ASSERT_TRUE(WriteOption(temporary.Registry(), "OSDTempShow", 7));
    ASSERT_TRUE(WriteOption(temporary.Registry(), "SamplingPeriod", 99));
    // OSDTempShow is stored as 7, outside 0/1, and SamplingPeriod as 99, outside 0 to 10. Both are
    // listed as their default 1, and only the second note mentions the stored value. The column
    // widths in the expected text must match exactly.
    const OptionsCommandResult result = RunWith(temporary.Registry(), {});
    EXPECT_EQ(result.exitCode, kOptionsExitOk);
    EXPECT_TRUE(result.error.empty());

    const std::vector<std::string> lines = Lines(result.output);
    // One line per table entry, in table order, so no option is listed twice or left out.
    ASSERT_EQ(lines.size(), kOptionTable.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].starts_with(std::string(kOptionTable[i].name) + " ")) << lines[i];
    }
    EXPECT_NE(result.output.find("OSDTempShow            1           (0/1, default 1) "),
              std::string::npos);
    EXPECT_NE(result.output.find("SamplingPeriod         1           (0 to 10, default 1, stored "
                                 "99 outside the range) "),
              std::string::npos)
        << "a stored value out of range works as the default and is kept";
    EXPECT_NE(result.output.find("IphonePassWord         604817      (32-bit number, default "
                                 "604817, not stored) "),
              std::string::npos);
}

TEST(OptionsCommand, ShowsAndSetsOneOption) {
    struct Step {
        std::vector<std::string_view> arguments;
        int exitCode;
        const char* output;  // null: nothing on standard output, a message on standard error
    };
    // The steps share one registry and run in order. TempSet first shows its default 1, is then
    // set to 3, and is found again under a lower-case name. The values 4, 0, "2x" and "" are
    // refused. IphonePassWord takes -5, but 2147483648 does not fit in 32 bits.
    const Step steps[] = {
        {{"TempSet"}, kOptionsExitOk, "1\n"},
        {{"TempSet", "3"}, kOptionsExitOk, "TempSet=3\n"},
        {{"tempset"}, kOptionsExitOk, "3\n"},
        {{"TempSet", "4"}, kOptionsExitUsage, nullptr},
        {{"TempSet", "0"}, kOptionsExitUsage, nullptr},
        {{"TempSet", "2x"}, kOptionsExitUsage, nullptr},
        {{"TempSet", ""}, kOptionsExitUsage, nullptr},
        {{"TempSet"}, kOptionsExitOk, "3\n"},
        {{"HighSet", "2"}, kOptionsExitUsage, nullptr},
        {{"HighSet", "1"}, kOptionsExitOk, "HighSet=1\n"},
        {{"IphonePassWord", "-5"}, kOptionsExitOk, "IphonePassWord=-5\n"},
        {{"IphonePassWord", "2147483648"}, kOptionsExitUsage, nullptr},
        {{"Admin Privilege"}, kOptionsExitUsage, nullptr},
        {{"NoSuchOption", "1"}, kOptionsExitUsage, nullptr},
        {{"TempSet", "1", "2"}, kOptionsExitUsage, nullptr},
    };
    TemporaryRegistry temporary;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.arguments[0]) + " with " +
                     std::to_string(step.arguments.size()) + " arguments");
        const OptionsCommandResult result = RunWith(temporary.Registry(), step.arguments);
        EXPECT_EQ(result.exitCode, step.exitCode);
        EXPECT_EQ(result.output, step.output != nullptr ? step.output : "");
        // Standard error is empty exactly when the step expects output.
        EXPECT_EQ(result.error.empty(), step.output != nullptr) << result.error;
    }
    std::int32_t stored = 0;
    // All the refused steps after TempSet=3 must have left 3 in the registry.
    ASSERT_TRUE(ReadOption(temporary.Registry(), "TempSet", stored));
    EXPECT_EQ(stored, 3);
}

TEST(OptionsCommand, AFailedWriteExitsWithFailure) {
    TemporaryRegistry temporary;
    // A registry over the same folder whose callback always answers false; setting SamplingPeriod
    // through it must end with the failure code and this exact message.
    const auto unwritable = platform::MakeFileRegistry(temporary.Folder(), [] { return false; });
    const OptionsCommandResult result = RunWith(*unwritable, {"SamplingPeriod", "2"});
    EXPECT_EQ(result.exitCode, kOptionsExitFailure);
    EXPECT_EQ(result.error, "orvexactl: cannot write SamplingPeriod to the registry\n");
}

}  // namespace
}  // namespace orvexa::settings
