// The prompt of the command line: messages go to standard error, questions are answered with a
// line from standard input ("y" or "yes" for yes; anything else, or no input at all, for no).
#pragma once

#include <iosfwd>

#include "platform/prompt.h"

namespace orvexa::cli {

class TerminalPrompt final : public platform::Prompt {
  public:
    TerminalPrompt(std::istream& input, std::ostream& output) : input_(input), output_(output) {}
    void Message(std::u16string_view text, platform::PromptIcon icon) override;
    [[nodiscard]] bool Question(std::u16string_view text) override;

  private:
    std::istream& input_;
    std::ostream& output_;
};

}  // namespace orvexa::cli
