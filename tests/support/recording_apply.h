// The services an apply gets in tests: its questions and messages go to a recording prompt, the
// catalogue's texts are "entry N", its completions wait in a posted-call queue until the test
// runs them, and each handled completion is kept for the test to read.
#pragma once

#include <string>
#include <vector>

#include "posted_calls.h"
#include "tuning/tuning.h"

namespace orvexa::test {

inline std::u16string EntryText(Entry entry) {
    const std::string text = "entry " + std::to_string(EntryNumber(entry));
    return {text.begin(), text.end()};
}

inline TuningServices RecordingServices(GpuTable& table, platform::Prompt& prompt,
                                        PostedCalls& posted,
                                        std::vector<ApplyCompletion>& completions) {
    TuningServices services;
    services.table = &table;
    services.prompt = &prompt;
    services.text = EntryText;
    services.postToInterface = [&posted](std::function<void()> call) {
        posted.Post(std::move(call));
    };
    services.applyFinished = [&completions](const ApplyCompletion& c) { completions.push_back(c); };
    return services;
}

}  // namespace orvexa::test
