/*
 * Carries out `orvexactl options`. RunOptionsCommand picks listing, showing or setting by the
 * number of arguments, finds the option in kOptionTable by name without regard to ASCII case, and
 * reads or writes it through ReadOption and WriteOption. Nothing is printed here: each path
 * returns the text for standard output or standard error, together with an exit code, in an
 * OptionsCommandResult.
 */
#include "settings/options_command.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "settings/registry_options.h"

namespace orvexa::settings {
namespace {

// Column widths for the listing: a name is padded to 23 characters and the value in force to 12,
// each with at least one space after it.
constexpr std::size_t kNameColumn = 23;
constexpr std::size_t kValueColumn = 12;

char FoldAsciiCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view first, std::string_view second) {
    return first.size() == second.size() &&
           std::equal(first.begin(), first.end(), second.begin(),
                      [](char a, char b) { return FoldAsciiCase(a) == FoldAsciiCase(b); });
}

const OptionDefinition* FindOptionIgnoringCase(std::string_view name) {
    const auto found = std::find_if(
        kOptionTable.begin(), kOptionTable.end(),
        [name](const OptionDefinition& option) { return SameNameIgnoringCase(option.name, name); });
    return found != kOptionTable.end() ? &*found : nullptr;
}

// What the program makes of the stored value: the value itself when it is one of the option's,
// otherwise none (and the program keeps the default).
std::optional<std::int32_t> StoredValue(platform::Registry& registry,
                                        const OptionDefinition& option) {
    std::int32_t stored = 0;
    // A value that cannot be read, or that the option does not accept, counts as none, so the
    // default applies.
    if (!ReadOption(registry, option.name, stored) || !option.Accepts(stored)) {
        return std::nullopt;
    }
    // A flag's accepted nonzero value is reported as 1.
    return option.IsFlag() ? (stored != 0 ? 1 : 0) : stored;
}

std::string RangeText(const OptionDefinition& option) {
    if (option.IsFlag()) {
        return "0/1";
    }
    // An option spanning the whole 32-bit range is described in words rather than as two ten-digit
    // numbers.
    if (option.minimum == kInt32Min && option.maximum == kInt32Max) {
        return "32-bit number";
    }
    return std::to_string(option.minimum) + " to " + std::to_string(option.maximum);
}

std::string PaddedTo(std::string text, std::size_t width) {
    // There is always at least one trailing space: "abc" padded to 23 becomes 23 characters, and a
    // 30-character name becomes 31.
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

// One listing line holds the name, the value in force, then the range, the default and what is
// stored, then the meaning. For range 1 to 10 and default 5, if the option rejects a stored 20,
// the line shows 5 and "(1 to 10, default 5, stored 20 outside the range)".
std::string OptionLine(platform::Registry& registry, const OptionDefinition& option) {
    const std::optional<std::int32_t> inForce = StoredValue(registry, option);
    std::string line = PaddedTo(std::string(option.name), kNameColumn);
    line += PaddedTo(std::to_string(inForce.value_or(option.defaultValue)), kValueColumn);
    line += "(" + RangeText(option) + ", default " + std::to_string(option.defaultValue);
    std::int32_t stored = 0;
    // The second read tells a stored value that the option rejected apart from no stored value at
    // all.
    if (inForce) {
        line += ") ";
    } else if (ReadOption(registry, option.name, stored)) {
        // The program keeps the user's number in the registry and works with the default.
        line += ", stored " + std::to_string(stored) + " outside the range) ";
    } else {
        line += ", not stored) ";
    }
    line += option.meaning;
    line += '\n';
    return line;
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading blanks or plus sign, and the end check refuses trailing text:
    // "12" parses, while "+12", " 12" and "12x" do not. A number beyond 32 bits gives an error
    // code and is refused.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The message goes to standard error with the usage line appended and exit code 2; an empty
// message leaves just the usage line.
OptionsCommandResult Usage(std::string message) {
    return {{}, std::move(message) + std::string(kOptionsUsage), kOptionsExitUsage};
}

OptionsCommandResult ListOptions(platform::Registry& registry) {
    OptionsCommandResult result;
    for (const OptionDefinition& option : kOptionTable) {
        result.output += OptionLine(registry, option);
    }
    return result;
}

OptionsCommandResult ShowOption(platform::Registry& registry, const OptionDefinition& option) {
    const std::optional<std::int32_t> stored = StoredValue(registry, option);
    // Prints the number the program would use, which is the default whenever nothing accepted is
    // stored.
    return {std::to_string(stored.value_or(option.defaultValue)) + "\n", {}, kOptionsExitOk};
}

OptionsCommandResult SetOption(platform::Registry& registry, const OptionDefinition& option,
                               std::string_view valueText) {
    const std::optional<std::int32_t> value = ParseWholeNumber(valueText);
    // The value is checked against the table's minimum and maximum before anything is written, so
    // an out-of-range value leaves the registry untouched.
    if (!value || *value < option.minimum || *value > option.maximum) {
        return Usage("orvexactl: " + std::string(option.name) + " takes " + RangeText(option) +
                     ", not '" + std::string(valueText) + "'\n");
    }
    if (!WriteOption(registry, option.name, *value)) {
        return {{},
                "orvexactl: cannot write " + std::string(option.name) + " to the registry\n",
                kOptionsExitFailure};
    }
    // Echoes the name as spelled in the table, not as typed.
    return {std::string(option.name) + "=" + std::to_string(*value) + "\n", {}, kOptionsExitOk};
}

}  // namespace

OptionsCommandResult RunOptionsCommand(platform::Registry& registry,
                                       std::span<const std::string_view> arguments) {
    if (arguments.empty()) {
        return ListOptions(registry);
    }
    // Three or more arguments are refused before any name lookup.
    if (arguments.size() > 2) {
        return Usage({});
    }
    const OptionDefinition* option = FindOptionIgnoringCase(arguments[0]);
    if (option == nullptr) {
        return Usage("orvexactl: no option named '" + std::string(arguments[0]) +
                     "'; 'orvexactl options' lists them\n");
    }
    // One argument shows the option, and two set it.
    return arguments.size() == 1 ? ShowOption(registry, *option)
                                 : SetOption(registry, *option, arguments[1]);
}

}  // namespace orvexa::settings
