// A prompt that records what it was asked to show and answers questions from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace orvexa::test {

class RecordingPrompt final : public platform::Prompt {
  public:
    struct Shown {
        std::u16string text;
        platform::PromptIcon icon;
        bool operator==(const Shown&) const = default;
    };

    void Message(std::u16string_view text, platform::PromptIcon icon) override {
        shown.push_back({std::u16string(text), icon});
    }
    bool Question(std::u16string_view text) override {
        shown.push_back({std::u16string(text), platform::PromptIcon::Question});
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;  // the answers to the next questions, in order; no once they run out
};

}  // namespace orvexa::test
