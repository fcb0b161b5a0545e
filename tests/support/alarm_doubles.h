// Test doubles for the temperature alarm's seams: a tone player and a power-off that only record
// what they were asked (no test plays a sound or powers anything off), and a window that keeps its
// alarm dialog open until the test closes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "monitor/temperature_alarm.h"
#include "platform/system_shutdown.h"
#include "platform/tone.h"

namespace orvexa::test {

class RecordingTonePlayer final : public platform::TonePlayer {
  public:
    struct Tone {
        std::int32_t frequencyHz;
        std::chrono::milliseconds duration;
        bool operator==(const Tone&) const = default;
    };
    void Play(std::int32_t frequencyHz, std::chrono::milliseconds duration) override {
        tones.push_back({frequencyHz, duration});
    }
    std::vector<Tone> tones;
};

// Answers each request with the next scripted outcome, and Scheduled once the script is used up.
class ScriptedShutdown final : public platform::SystemShutdown {
  public:
    platform::PowerOffResult RequestPowerOff(std::u16string_view message) override {
        messages.emplace_back(message);
        if (outcomes.empty()) {
            return {platform::PowerOffOutcome::Scheduled, {}};
        }
        const platform::PowerOffOutcome outcome = outcomes.front();
        outcomes.pop_front();
        return {outcome, outcome == platform::PowerOffOutcome::Failed ? "refused" : ""};
    }
    std::deque<platform::PowerOffOutcome> outcomes;
    std::vector<std::u16string> messages;
};

class RecordingAlarmView final : public monitor::AlarmView {
  public:
    void SetAlarmLabelColour(std::uint32_t colorref) override { labelColour = colorref; }
    [[nodiscard]] bool AlarmDialogOpen() const override { return dialogOpen; }
    void ShowAlarmDialog(std::u16string_view text) override {
        dialogs.emplace_back(text);
        dialogOpen = true;
    }
    void CloseDialog() { dialogOpen = false; }

    std::optional<std::uint32_t> labelColour;
    bool dialogOpen = false;
    std::vector<std::u16string> dialogs;
};

}  // namespace orvexa::test
