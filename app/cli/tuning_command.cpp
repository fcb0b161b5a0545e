/*
 * Parses and runs the apply and restore commands. ParseTuningRequest passes each argument to
 * ParseOption, which fills a TuningRequest from the flag and integer option tables, and then
 * Consistent rejects combinations that contradict each other. RunTuningRequest checks the GPU
 * index and calls Apply or Restore; both start from ReadCurrentTuning in a TuningApply built on
 * TuningServices. Apply checks for lacking controls, lays the options over the values read, and
 * asks the user (or agrees through AgreeingPrompt). It then starts the apply and waits on a
 * CompletionQueue for the call the apply posts back, while StopSignals turns SIGINT and SIGTERM
 * into a stop request.
 */
#include "app/cli/tuning_command.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/multi_lang_supp.h"
#include "gpu/gpu_table.h"
#include "platform/prompt.h"
#include "tuning/tuning.h"
#include "tuning/tuning_read.h"

namespace orvexa::cli {
namespace {

// Apply also returns ApplyOutcome cast to int when a run ends without a stop, besides these three.
constexpr int kExitApplied = 0;
constexpr int kExitCancelled = 1;
constexpr int kExitFailed = 2;
constexpr double kMicrovoltsPerMillivolt = 1000.0;
constexpr int kMillivoltsPerLockStep = 10;
constexpr int kMaxOverVoltagePercent = 100;

// Only a whole decimal number with an optional leading minus passes: "12x" fails because parsing
// stops before the end, "" fails as invalid, and a value beyond int's range fails as out of range.
bool ParseInteger(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

using IntegerOption = std::optional<int> TuningRequest::*;

// Maps each option name to the TuningRequest member it fills, through a pointer to member; each of
// these options takes the next argument as its value. The map is built on the first call.
const std::map<std::string_view, IntegerOption>& IntegerOptions() {
    static const std::map<std::string_view, IntegerOption> options{
        {"--core-offset", &TuningRequest::coreOffsetMhz},
        {"--mem-offset", &TuningRequest::memoryOffsetMhz},
        {"--power", &TuningRequest::powerPercent},
        {"--temp", &TuningRequest::temperatureC},
        {"--over-voltage", &TuningRequest::overVoltageMv},
        {"--ov-percent", &TuningRequest::overVoltagePercent},
        {"--voltage-lock", &TuningRequest::voltageLockMv},
    };
    return options;
}

using FlagOption = bool TuningRequest::*;

// Flag options take no value and only ever set their member to true.
const std::map<std::string_view, FlagOption>& FlagOptions() {
    static const std::map<std::string_view, FlagOption> options{
        {"--yes", &TuningRequest::assumeYes},
        {"--linked", &TuningRequest::linked},
        {"--priority", &TuningRequest::priority},
    };
    return options;
}

// One option at `i`, with its value when it takes one; false for anything this command lacks.
bool ParseOption(std::span<const std::string_view> args, std::size_t& i, TuningRequest& request) {
    const std::string_view name = args[i];
    if (name == "--all") {
        request.allGpus = true;
        return true;
    }
    if (name == "--gpu") {
        // Takes the next argument as the index, and a missing or negative number fails the whole
        // parse; the upper bound is checked against the table later, in RunTuningRequest.
        return ++i < args.size() && ParseInteger(args[i], request.gpu) && request.gpu >= 0;
    }
    // Only --all and --gpu serve restore; every other option is for apply only, so restore rejects
    // it here.
    if (request.action == TuningRequest::Action::Restore) {
        return false;
    }
    if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
        // A repeated flag does no harm, because it only sets true again.
        request.*(flag->second) = true;
        return true;
    }
    const auto option = IntegerOptions().find(name);
    int value = 0;
    // An unknown name, a value that is missing or one that is not a number fails the parse:
    // "--power" as the last argument fails, and so does "--power high".
    if (option == IntegerOptions().end() || ++i >= args.size() || !ParseInteger(args[i], value)) {
        return false;
    }
    // A repeated option keeps its last value: "--power 90 --power 110" gives 110.
    request.*(option->second) = value;
    return true;
}

bool Consistent(const TuningRequest& request, std::span<const std::string_view> args) {
    // Looks at the raw arguments because request.gpu defaults to 0, so it cannot tell "--gpu 0"
    // apart from no --gpu at all.
    const bool gpuGiven = std::find(args.begin(), args.end(), "--gpu") != args.end();
    const int percent = request.overVoltagePercent.value_or(0);
    // Without a percent the card would take the lock's voltage as an offset instead.
    const bool lockWithPercent = !request.voltageLockMv || percent > 0;
    // Rejects --gpu together with --all, a percent outside 0..100, a negative lock, and a lock
    // without a positive percent: "--voltage-lock 900" alone fails, while adding "--ov-percent 50"
    // lets it pass.
    return !(gpuGiven && request.allGpus) && percent >= 0 && percent <= kMaxOverVoltagePercent &&
           request.voltageLockMv.value_or(0) >= 0 && lockWithPercent;
}

// Answers every question with yes, for `--yes`; messages still reach the user.
class AgreeingPrompt final : public platform::Prompt {
  public:
    explicit AgreeingPrompt(platform::Prompt& messages) : messages_(messages) {}
    void Message(std::u16string_view text, platform::PromptIcon icon) override {
        messages_.Message(text, icon);
    }
    // The question text is dropped unseen; only messages are passed on to the wrapped prompt.
    [[nodiscard]] bool Question(std::u16string_view /*text*/) override { return true; }

  private:
    platform::Prompt& messages_;
};

// SIGINT and SIGTERM during an apply only store to lock-free atomics, which is all a signal
// handler may do: the flag for a signal that came before the apply started, and the apply's own
// stop request.
std::atomic<bool> gStopSignalled{false};
std::atomic<TuningApply*> gApplyToStop{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<TuningApply*>::is_always_lock_free,
              "the signal handler needs a lock-free pointer");

// Touches only the two lock-free atomics asserted above and calls RequestStop on the apply that is
// registered.
extern "C" void OnStopSignal(int /*signal*/) {
    // The flag keeps a record of the signal apart from the stop request, so Apply can make the
    // request again once StartApply has returned Started.
    gStopSignalled.store(true);
    if (TuningApply* apply = gApplyToStop.load()) {
        apply->RequestStop();
    }
}

// While it lives SIGINT and SIGTERM stop `apply` after the GPU it is writing; the handlers before
// it come back afterwards.
class StopSignals {
  public:
    explicit StopSignals(TuningApply& apply) {
        // Cleared so that a signal from an earlier apply in this process does not count for this
        // one.
        gStopSignalled.store(false);
        gApplyToStop.store(&apply);
        previousInterrupt_ = std::signal(SIGINT, OnStopSignal);
        previousTerminate_ = std::signal(SIGTERM, OnStopSignal);
    }
    ~StopSignals() {
        // The handlers are put back before the pointer is cleared, so a late signal can never
        // reach the apply through the pointer. Because the object is declared after the apply in
        // Apply, it is destroyed first.
        std::signal(SIGINT, previousInterrupt_);
        std::signal(SIGTERM, previousTerminate_);
        gApplyToStop.store(nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A signal came while the questions were asked, before the apply thread took its values.
    [[nodiscard]] static bool Raised() { return gStopSignalled.load(); }

  private:
    using Handler = void (*)(int);
    Handler previousInterrupt_ = SIG_DFL;
    Handler previousTerminate_ = SIG_DFL;
};

// The apply thread's completion, handed to this thread: the command line's interface thread.
class CompletionQueue {
  public:
    // Called from the apply's thread; notify_one runs after the lock is released, so the woken
    // thread does not block on the mutex at once.
    void Post(std::function<void()> call) {
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        posted_.notify_one();
    }
    // Blocks until a call is posted and then runs exactly one. The call runs outside the lock, so
    // it may post again without a deadlock.
    void RunNext() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !calls_.empty(); });
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        lock.unlock();
        call();
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
};

std::u16string CatalogueText(Entry entry) {
    return Catalogue().Text(entry);
}

// The options over the values read from the card. The command line has no voltage options, so
// no GPU or auxiliary voltage is written: the selected card's codes mean nothing to another card.
void Override(const TuningRequest& request, GpuTable& table, TuningValues& values) {
    values.graphicsOffsetMhz = request.coreOffsetMhz.value_or(values.graphicsOffsetMhz);
    values.memoryOffsetMhz = request.memoryOffsetMhz.value_or(values.memoryOffsetMhz);
    values.overVoltageMv = request.overVoltageMv.value_or(values.overVoltageMv);
    values.overVoltagePercent = request.overVoltagePercent.value_or(values.overVoltagePercent);
    // Power and temperature take the whole optional from the request only when it is given;
    // otherwise they keep what was read from the card, an empty value included.
    values.powerPercent = request.powerPercent ? request.powerPercent : values.powerPercent;
    values.temperatureC = request.temperatureC ? request.temperatureC : values.temperatureC;
    // The voltage lock is touched only when asked for: written back unasked, a lock the card
    // does not hold would turn into a core voltage offset.
    values.voltageLockShown = request.voltageLockMv.has_value();
    // The lock is stored in 10 mV steps: 905 mV becomes 90 steps, since integer division drops the
    // 5 mV. Without --voltage-lock it is 0 and not shown.
    values.voltageLock10mV = request.voltageLockMv.value_or(0) / kMillivoltsPerLockStep;
    // Cleared so that neither a GPU voltage, its control switch nor an auxiliary voltage is
    // written.
    values.gpuVoltage.reset();
    values.gpuVoltageControlEnabled = false;
    values.auxiliaryVoltage.reset();
    // Every GPU of the table is set, not only the selected ones. Linking comes from the option
    // alone, so an apply without --linked switches it off, while --priority can only switch
    // priority on.
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        values.gpus[gpu].linkedTargets = request.linked;
        values.gpus[gpu].temperaturePriority =
            request.priority || values.gpus[gpu].temperaturePriority;
    }
}

// An option names a control; a GPU without that control cannot take it.
struct ControlOption {
    const char* option;
    const char* control;
    bool given;
    bool offered;
};

// Empty when every GPU the apply is for has every control the options name; otherwise the line
// that says which option and GPU.
std::optional<std::string> LackingControl(const TuningRequest& request, GpuTable& table,
                                          const TuningValues& values) {
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        // Only the GPUs that the apply writes are checked, so a GPU outside --gpu that lacks a
        // control does not block the apply.
        if (!request.allGpus && gpu != request.gpu) {
            continue;
        }
        const ModelFlags flags = table.Flags(gpu);
        // Clock offsets come with an offset-clock card or any boost family; the percent and the
        // lock need an offset clock, and plain over-voltage needs a range read from the card.
        const bool offsets = flags.offsetClock || flags.AnyBoostFamily();
        const std::array<ControlOption, 5> options{{
            {"--core-offset", "graphics clock offset", request.coreOffsetMhz.has_value(), offsets},
            {"--mem-offset", "memory clock offset", request.memoryOffsetMhz.has_value(), offsets},
            {"--ov-percent", "over-voltage percent", request.overVoltagePercent.has_value(),
             flags.offsetClock},
            {"--voltage-lock", "voltage lock", request.voltageLockMv.has_value(),
             flags.offsetClock},
            {"--over-voltage", "over-voltage", request.overVoltageMv.has_value(),
             values.gpus[gpu].overVoltageRange.has_value()},
        }};
        for (const ControlOption& option : options) {
            if (option.given && !option.offered) {
                // The first lacking option of the lowest-numbered selected GPU is reported, e.g.
                // "--ov-percent: GPU 1 has no over-voltage percent; nothing was written".
                return std::string(option.option) + ": GPU " + std::to_string(int{gpu}) +
                       " has no " + option.control + "; nothing was written";
            }
        }
    }
    return std::nullopt;
}

// What the question is about: the GPUs the apply writes and the values the options change, so
// the user answers knowing both ("Apply to GPU 0 and GPU 1: memory clock offset 50 MHz").
std::string DescribeChanges(const TuningRequest& request, GpuTable& table) {
    std::string text = "Apply to";
    // Three GPUs under --all give "Apply to GPU 0 and GPU 1 and GPU 2".
    std::string_view joiner = " GPU ";
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        if (request.allGpus || gpu == request.gpu) {
            text += std::string(joiner) + std::to_string(int{gpu});
            joiner = " and GPU ";
        }
    }
    bool first = true;
    const auto add = [&text, &first](std::string_view name, std::optional<int> value,
                                     std::string_view unit) {
        // Only given values are listed; the first one is preceded by ": " and each later one by ",
        // ".
        if (value) {
            text += first ? ": " : ", ";
            text += std::string(name) + " " + std::to_string(*value) + " " + std::string(unit);
            first = false;
        }
    };
    add("graphics clock offset", request.coreOffsetMhz, "MHz");
    add("memory clock offset", request.memoryOffsetMhz, "MHz");
    add("power target", request.powerPercent, "%");
    add("temperature target", request.temperatureC, "°C");
    add("over-voltage", request.overVoltageMv, "mV");
    add("over-voltage percent", request.overVoltagePercent, "%");
    add("voltage lock", request.voltageLockMv, "mV");
    // These clauses start with a comma even when no value came before them, e.g. "Apply to GPU 0,
    // temperature target first".
    if (request.linked) {
        text += ", temperature target linked to the power target";
    }
    if (request.priority) {
        text += ", temperature target first";
    }
    return text;
}

void ReportApply(const ApplyCompletion& done, std::ostream& err) {
    for (const OverVoltageClamp& clamp : done.clamps) {
        // The microvolt values are shown in millivolts: a request of 150000 µV prints as "150 mV".
        err << "GPU " << int{clamp.gpu} << ": over-voltage "
            << static_cast<double>(clamp.requestedUv) / kMicrovoltsPerMillivolt
            << " mV is beyond the card's limits; written as "
            << clamp.writtenUv / kMicrovoltsPerMillivolt << " mV\n";
    }
    for (const ApplyFailure& failure : done.failures) {
        err << "GPU " << int{failure.gpu} << ": " << failure.status.Operation()
            << " not applied (error " << failure.status.Code() << ")\n";
    }
    // The list of written GPUs is printed only after a stop, since without one every selected GPU
    // was either written or named above as failed.
    if (!done.stopped) {
        return;
    }
    err << "apply stopped by a signal; written:";
    for (const GpuIndex gpu : done.writtenGpus) {
        err << " GPU " << int{gpu};
    }
    // When no GPU was written the line ends "written: none".
    err << (done.writtenGpus.empty() ? " none\n" : "\n");
}

int Apply(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
          std::ostream& err) {
    // The agreeing prompt is always built but takes the place of the user's prompt only with
    // --yes.
    AgreeingPrompt agreeing(prompt);
    CompletionQueue completions;
    std::optional<ApplyCompletion> completion;
    TuningServices services;
    services.table = &table;
    services.prompt = request.assumeYes ? static_cast<platform::Prompt*>(&agreeing) : &prompt;
    services.text = CatalogueText;
    // The apply's calls are routed into the queue, so they run on this thread inside RunNext.
    services.postToInterface = [&completions](std::function<void()> call) {
        completions.Post(std::move(call));
    };
    // Keeps a copy of the completion; if RunNext's call does not set it, the optional stays empty
    // and Apply returns 2.
    services.applyFinished = [&completion](const ApplyCompletion& done) { completion = done; };
    TuningApply apply(services);
    // Starts from what the selected GPU holds now, or from all GPUs with --all; request.gpu has
    // already been checked against the table.
    apply.Values() = ReadCurrentTuning(table, static_cast<GpuIndex>(request.gpu), request.allGpus);
    // Checked before Override and before any question, so a lacking control ends the command with
    // nothing asked and nothing written.
    if (const auto lacking = LackingControl(request, table, apply.Values())) {
        err << *lacking << '\n';
        return kExitFailed;
    }
    Override(request, table, apply.Values());
    if (!request.assumeYes) {
        err << DescribeChanges(request, table) << '\n';
    }
    // Set up before StartApply so that a signal during the question is caught, and declared after
    // the apply so that it is destroyed before it.
    const StopSignals signals(apply);
    switch (apply.StartApply()) {
        case StartResult::Started: {
            // A signal that came while the question was asked is passed on as a stop now that the
            // apply has started.
            if (StopSignals::Raised()) {
                apply.RequestStop();
            }
            // Blocks until the apply posts its call and then runs that one.
            completions.RunNext();
            if (!completion) {
                return kExitFailed;
            }
            ReportApply(*completion, err);
            // A stop gives 2 even when the outcome reports that the values were applied.
            return completion->stopped ? kExitFailed : static_cast<int>(completion->outcome);
        }
        case StartResult::Cancelled:
            // No apply ran after a declined question, so the outcome is reported here;
            // kApplyToAllGpus stands in for --all.
            apply.OnApplyDone(ApplyOutcome::Cancelled,
                              request.allGpus ? kApplyToAllGpus : request.gpu);
            return kExitCancelled;
        case StartResult::Refused:
            break;
    }
    return kExitFailed;
}

int Restore(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
            std::ostream& out, std::ostream& err) {
    TuningServices services;
    services.table = &table;
    services.prompt = &prompt;
    services.text = CatalogueText;
    TuningApply restore(services);
    restore.Values() =
        ReadCurrentTuning(table, static_cast<GpuIndex>(request.gpu), request.allGpus);
    restore.Values().fanControlsEnabled = true;  // defaults include the fans' automatic mode
    const RestoreReport report = restore.RestoreDefaults();
    // One flag per GPU of the table; a failure whose index lies beyond the table is printed but
    // not flagged.
    std::vector<bool> failed(table.Count(), false);
    for (const RestoreFailure& failure : report.failures) {
        err << "GPU " << int{failure.gpu} << ": " << failure.step << " not restored (error "
            << failure.status << ")\n";
        if (failure.gpu < failed.size()) {
            failed[failure.gpu] = true;
        }
    }
    for (GpuIndex gpu = 0; gpu < table.Count(); ++gpu) {
        // Success lines are printed only for selected GPUs that had no failure; a refusal adds no
        // line here but still makes the exit status 2.
        if ((request.allGpus || gpu == request.gpu) && !failed[gpu]) {
            out << "GPU " << int{gpu} << ": driver defaults restored\n";
        }
    }
    return report.failures.empty() && !report.refused ? kExitApplied : kExitFailed;
}

}  // namespace

std::optional<TuningRequest> ParseTuningRequest(std::span<const std::string_view> arguments) {
    if (arguments.empty() || (arguments[0] != "apply" && arguments[0] != "restore")) {
        return std::nullopt;
    }
    TuningRequest request;
    request.action =
        arguments[0] == "apply" ? TuningRequest::Action::Apply : TuningRequest::Action::Restore;
    // The options start after the command name.
    const std::span<const std::string_view> options = arguments.subspan(1);
    // ParseOption moves i past any value it takes, so the loop's ++i lands on the next option.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!ParseOption(options, i, request)) {
            return std::nullopt;
        }
    }
    return Consistent(request, options) ? std::optional(request) : std::nullopt;
}

int RunTuningRequest(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
                     std::ostream& out, std::ostream& err) {
    // With an empty table every request fails here, --all included, because gpu is never below 0.
    // This message goes to out, not to err.
    if (request.gpu >= table.Count()) {
        out << "no GPU " << request.gpu << " (the machine has " << int{table.Count()} << ")\n";
        return kExitFailed;
    }
    return request.action == TuningRequest::Action::Apply
               ? Apply(request, table, prompt, err)
               : Restore(request, table, prompt, out, err);
}

int RunTuningRequest(const TuningRequest& request, GpuTable& table, platform::Prompt& prompt,
                     std::ostream& out) {
    // Uses std::cerr, which is unbuffered, so error lines show up at once.
    return RunTuningRequest(request, table, prompt, out, std::cerr);
}

}  // namespace orvexa::cli
