/*
 * Rebuilds, from the raw arguments, a one-line reason why a tuning or profile command line was
 * refused. ExplainTuningArguments walks the options left to right through OptionFault. That
 * function checks each name against the value-option and flag tables, reads the option's value,
 * and records in TuningSeen what the later cross-checks need. The first fault found is returned;
 * after the walk come the --gpu/--all and voltage-lock pairings, and a generic line is the last
 * resort. ExplainProfileArguments works out where a slot number would sit and names the first
 * surplus or unknown argument.
 */
#include "app/cli/argument_errors.h"

#include <array>
#include <charconv>
#include <optional>

#include "settings/profiles.h"

namespace orvexa::cli {
namespace {

constexpr int kMaxOverVoltagePercent = 100;

struct ValueOption {
    std::string_view name;
    std::string_view unit;
};
// Each option of apply that takes a value, with the unit its messages quote. A name found neither
// here nor in kFlags is not an option of apply.
constexpr std::array<ValueOption, 7> kValueOptions{{
    {"--core-offset", "MHz"},
    {"--mem-offset", "MHz"},
    {"--power", "%"},
    {"--temp", "°C"},
    {"--over-voltage", "mV"},
    {"--ov-percent", "%"},
    {"--voltage-lock", "mV"},
}};
constexpr std::array<std::string_view, 3> kFlags{"--yes", "--linked", "--priority"};

// Accepts only a base-10 int that fills the whole text: "12" gives 12, and "-3" gives -3, left for
// ValueFault to judge. "12x", " 12", "+5", "" and anything beyond int's range give nullopt.
std::optional<int> Integer(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// For example, Quoted("--power", "abc") gives "--power abc: ", to which the caller appends the
// reason.
std::string Quoted(std::string_view name, std::string_view value) {
    return std::string(name) + ' ' + std::string(value) + ": ";
}

const ValueOption* FindValueOption(std::string_view name) {
    for (const ValueOption& option : kValueOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

bool IsFlag(std::string_view name) {
    for (std::string_view flag : kFlags) {
        if (flag == name) {
            return true;
        }
    }
    return false;
}

// What is wrong with one option's value, or empty.
std::string ValueFault(std::string_view name, std::string_view text, int value) {
    // The range is inclusive: 0 and 100 pass, while -1 and 101 are refused.
    if (name == "--ov-percent" && (value < 0 || value > kMaxOverVoltagePercent)) {
        return Quoted(name, text) + "over-voltage percent must be 0 to 100";
    }
    if (name == "--voltage-lock" && value < 0) {
        return Quoted(name, text) + "the voltage lock must be 0 mV or more";
    }
    return {};
}

// What the walk remembers for checks across options. voltageLock keeps the text as typed, so the
// later message quotes it unchanged.
struct TuningSeen {
    bool gpu = false;
    bool all = false;
    std::optional<int> overVoltagePercent;
    std::optional<std::string_view> voltageLock;
};

// The fault of the option at `i` (advancing over its value), or empty.
std::string OptionFault(std::span<const std::string_view> args, std::size_t& i, TuningSeen& seen) {
    // args[0] is the command. `i` points at the option and is moved past its value here, so the
    // caller's loop resumes after it.
    const std::string_view command = args[0];
    const std::string_view name = args[i];
    if (name == "--all") {
        seen.all = true;
        return {};
    }
    if (name == "--gpu") {
        // Advancing `i` consumes the number, so "--gpu 1" counts as one option.
        if (++i >= args.size()) {
            return "--gpu: needs a GPU number";
        }
        const std::optional<int> gpu = Integer(args[i]);
        // Marked as seen even for a bad number; in that case, the fault returned here ends the
        // walk anyway.
        seen.gpu = true;
        return gpu && *gpu >= 0 ? std::string() : Quoted(name, args[i]) + "not a GPU number";
    }
    const ValueOption* option = FindValueOption(name);
    // --all and --gpu, the only options restore takes, have already returned above. So any other
    // name is refused for restore, even one that apply knows.
    if (command == "restore" || (option == nullptr && !IsFlag(name))) {
        return std::string(name) + ": not an option of " + std::string(command) +
               " (see orvexactl help " + std::string(command) + ")";
    }
    // A known flag such as --yes takes no value and needs no checking.
    if (option == nullptr) {
        return {};
    }
    if (++i >= args.size()) {
        return std::string(name) + ": needs a value in " + std::string(option->unit);
    }
    const std::optional<int> value = Integer(args[i]);
    if (!value) {
        return Quoted(name, args[i]) + "not a whole number of " + std::string(option->unit);
    }
    // When an option is repeated, the last occurrence is what the cross-checks see.
    if (name == "--ov-percent") {
        seen.overVoltagePercent = value;
    } else if (name == "--voltage-lock") {
        seen.voltageLock = args[i];
    }
    return ValueFault(name, args[i], *value);
}

}  // namespace

std::string ExplainTuningArguments(std::span<const std::string_view> arguments) {
    if (arguments.empty()) {
        return "orvexactl: no command";
    }
    TuningSeen seen;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (std::string fault = OptionFault(arguments, i, seen); !fault.empty()) {
            return fault;
        }
    }
    if (seen.gpu && seen.all) {
        return "--gpu and --all: give one of them";
    }
    // A missing --ov-percent counts as 0. So "--voltage-lock 900" alone, or with "--ov-percent 0",
    // gives "--voltage-lock 900: needs --ov-percent above 0 ...".
    if (seen.voltageLock && seen.overVoltagePercent.value_or(0) <= 0) {
        return Quoted("--voltage-lock", *seen.voltageLock) +
               "needs --ov-percent above 0, or the card takes it as an offset";
    }
    // Reached when no argument could be singled out; the message then points at the command's
    // help.
    return std::string(arguments[0]) + ": the arguments do not fit together (see orvexactl help " +
           std::string(arguments[0]) + ")";
}

std::string ExplainProfileArguments(std::span<const std::string_view> arguments) {
    if (arguments.empty()) {
        return "orvexactl: no command";
    }
    const std::string command(arguments[0]);
    const std::string slotRange =
        "a profile slot is 0 to " + std::to_string(settings::kProfileSlots - 1);
    // "save --slot N" puts the number at index 2, and "slot N" puts it at index 1. Every other
    // form leaves valueAt at 1 and is handled as a file form further down.
    const std::size_t valueAt =
        command == "save" && arguments.size() > 1 && arguments[1] == "--slot" ? 2 : 1;
    if (command == "slot" || valueAt == 2) {
        if (arguments.size() <= valueAt) {
            return (command == "slot" ? "slot" : "--slot") + std::string(": needs a slot number");
        }
        // "slot 3 4" gives "4: one slot number only".
        if (arguments.size() > valueAt + 1) {
            return std::string(arguments[valueAt + 1]) + ": one slot number only";
        }
        // With the count right, the number itself must be what the parser refused, so the valid
        // range is given. For example, "slot 12" gives "slot 12: a profile slot is 0 to " followed
        // by kProfileSlots − 1.
        return Quoted(command == "slot" ? "slot" : "--slot", arguments[valueAt]) + slotRange;
    }
    // save and load take at most one file name, so the first surplus argument is named.
    if (arguments.size() > 2) {
        return std::string(arguments[2]) + ": " + command + " takes one file";
    }
    // A single argument that the parser refused is reported as an unknown option of the command.
    if (arguments.size() == 2) {
        return std::string(arguments[1]) + ": not an option of " + command +
               " (see orvexactl help " + command + ")";
    }
    return command + ": the arguments do not fit together";
}

}  // namespace orvexa::cli
