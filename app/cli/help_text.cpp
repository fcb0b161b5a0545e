/*
 * Holds orvexactl's help as fixed text and assembles it on request. kCommands is the single table
 * of command names and their help paragraphs. FullHelp joins every paragraph in table order
 * between the usage header and the exit-code, environment and example sections. CommandHelp
 * returns one paragraph with a pointer back to the full help, and IsCommand answers from the same
 * names. An entry added to the table is therefore known to all three at once.
 */
#include "app/cli/help_text.h"

#include <array>

namespace orvexa::cli {
namespace {

// The name is matched against the command word exactly, so case matters: "Apply" is no command.
struct CommandText {
    std::string_view name;
    std::string_view text;  // synopsis lines, then the description indented
};

// The array size must equal the number of entries. The order here is the order of FullHelp's
// command list, and every text ends in a newline so the paragraphs join cleanly.
constexpr std::array<CommandText, 9> kCommands{{
    {"list",
     "  orvexactl list [--json]\n"
     "      Every GPU: index, full name, device id, BIOS and driver versions, memory, fan\n"
     "      control, the on-card devices found, and the clock ranges of each performance\n"
     "      level (2D, 3D low power, 3D performance).\n"},
    {"sensors",
     "  orvexactl sensors [--json] [--watch SECONDS]\n"
     "      Every reading of every GPU: clocks in MHz, temperature in °C, fan in % and rpm,\n"
     "      voltages in mV, load in %, power target and board power in %. \"n/a\" (JSON null)\n"
     "      where the card has no such sensor or the reading failed. --watch repeats every\n"
     "      SECONDS (a whole number above 0) until Ctrl+C or until the reader of the output\n"
     "      goes away; with --json each round is one document on one line.\n"},
    {"ranges",
     "  orvexactl ranges [--json]\n"
     "      Every GPU's control ranges with their current values: clock offsets in MHz,\n"
     "      over-voltage in mV and %, the voltage lock, the older cards' GPU voltage, and\n"
     "      the power and temperature targets with their defaults. \"n/a\" where the card\n"
     "      has no such control.\n"},
    {"save",
     "  orvexactl save [FILE | --slot N]\n"
     "      Writes every GPU's live state to \"UserSettings.txt\" in the program folder, to\n"
     "      FILE, or to profile slot N (\"Profile/N.ini\", 0 to 9). The write is atomic.\n"},
    {"load",
     "  orvexactl load [FILE]\n"
     "      Reads such a file and applies it; a section applies only to the GPU at its\n"
     "      position with the same device id. Exit 1 when nothing matched.\n"},
    {"slot",
     "  orvexactl slot N\n"
     "      Loads profile slot N (0 to 9) as the main window's slot buttons do.\n"},
    {"apply",
     "  orvexactl apply [--gpu N | --all] [--core-offset MHZ] [--mem-offset MHZ]\n"
     "                  [--power PCT] [--temp C] [--linked] [--priority]\n"
     "                  [--over-voltage MV] [--ov-percent PCT] [--voltage-lock MV] [--yes]\n"
     "      Starts from the GPU's current values (GPU 0 unless --gpu or --all), changes what\n"
     "      the options name, asks for confirmation on the terminal unless --yes, applies.\n"
     "        --gpu N, --all       the GPU to tune (from 0), or every GPU\n"
     "        --core-offset MHZ    graphics clock offset      --mem-offset MHZ  memory offset\n"
     "        --power PCT          power target, % of rated   --temp C  temperature target\n"
     "        --linked             the temperature target follows the power target\n"
     "        --priority           the temperature target has priority\n"
     "        --over-voltage MV    over-voltage in mV\n"
     "        --ov-percent PCT     over-voltage in %, 0 to 100\n"
     "        --voltage-lock MV    locked voltage in mV; needs --ov-percent above 0\n"
     "        --yes                apply without asking\n"
     "      Exit 0 applied; 1 declined, nothing written; 2 failed: a step the card refused\n"
     "      or a value out of its range (each named on standard error; the apply goes on),\n"
     "      an option for a control the GPU lacks (nothing written), or SIGINT/SIGTERM (the\n"
     "      GPU being written is finished, the next ones are not). An over-voltage beyond\n"
     "      the card's limits is written as the limit, with a line saying so.\n"},
    {"restore",
     "  orvexactl restore [--gpu N | --all]\n"
     "      Writes the driver defaults back, curve point offsets included. Exit 0 when\n"
     "      every step was restored; 2 when one was not (named on standard error) or for\n"
     "      a GPU the machine lacks.\n"},
    {"options",
     "  orvexactl options [NAME [VALUE]]\n"
     "      Lists the program's options with values, ranges and defaults, shows one, or\n"
     "      sets one (range-checked). Needs no driver.\n"},
}};

// Ends in a newline. FullHelp then adds "\nCommands:\n", which leaves one blank line before the
// commands.
constexpr std::string_view kUsage =
    "usage: orvexactl [--verbose] COMMAND [OPTIONS]\n"
    "       orvexactl --help | help [COMMAND]\n"
    "\n"
    "orvexactl monitors and tunes NVIDIA graphics cards from the command line. Results go to\n"
    "standard output; errors, questions and messages go to standard error.\n"
    "\n"
    "Global options (before or after the command):\n"
    "  --verbose, -v   also write the driver's diagnostic lines (\"API call failed ...\") to\n"
    "                  standard error\n"
    "  --help, -h      this help; with a command, that command's help\n";

// Text only: the codes the program really returns are set by the front end's exit constants.
constexpr std::string_view kExitCodes =
    "Exit codes:\n"
    "  0  done (also when the reader of the output goes away, e.g. `| head`)\n"
    "  1  failed: no driver, a write to standard output failed, nothing loaded, or the\n"
    "     apply was cancelled\n"
    "  2  a bad command line (the error names the argument), or the apply or restore failed\n";

// Each line describes an environment variable the program reads; the entries line up in one column
// for the terminal.
constexpr std::string_view kEnvironment =
    "Environment:\n"
    "  ORVEXA_DRIVER          \"virtual\": run on the virtual driver's simulated cards; unset\n"
    "                         or \"hardware\": the Orvexa hardware library over the NVIDIA\n"
    "                         driver. Any other value is an error.\n"
    "  ORVEXA_MACHINE         the virtual machine description: a name from the program's\n"
    "                         \"machines\" folder (default \"demo\") or a path to a JSON file\n"
    "  ORVEXA_VDRIVER_STATE   where the virtual cards live: unset, shared between processes\n"
    "                         per user; a file path; \"off\": private to this process\n"
    "  ORVEXA_VDRIVER_TRACE   a file the virtual driver appends every driver and I2C call to\n"
    "  ORVEXA_CONFIG_DIR      the folder of the options store (else $XDG_CONFIG_HOME/orvexa)\n"
    "  ORVEXA_DEBUG           \"1\" (any value but \"0\" or empty): as --verbose\n";

constexpr std::string_view kExample =
    "Example:\n"
    "  ORVEXA_DRIVER=virtual orvexactl sensors --watch 2\n";

}  // namespace

// Each section ends in a newline, and the extra '\n' between sections puts exactly one blank line
// between them.
std::string FullHelp() {
    std::string text(kUsage);
    text += "\nCommands:\n";
    for (const CommandText& command : kCommands) {
        text += command.text;
    }
    text += '\n';
    text += kExitCodes;
    text += '\n';
    text += kEnvironment;
    text += '\n';
    text += kExample;
    return text;
}

// Exact match only. For example, "slot" gives "usage:\n  orvexactl slot N\n      Loads ...\n\nSee
// `orvexactl help` ...", while an unknown name gives nullopt so the caller can report it.
std::optional<std::string> CommandHelp(std::string_view command) {
    for (const CommandText& entry : kCommands) {
        if (entry.name == command) {
            return "usage:\n" + std::string(entry.text) + "\nSee `orvexactl help` for the exit " +
                   "codes, the global options and the environment.\n";
        }
    }
    return std::nullopt;
}

// The same search as CommandHelp, but without building any text. main uses it to decide whether
// "--help" applies to one command.
bool IsCommand(std::string_view name) {
    for (const CommandText& entry : kCommands) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

}  // namespace orvexa::cli
