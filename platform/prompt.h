// Message boxes and questions, behind an interface so that logic which tells the user something
// or asks a question runs in tests with scripted answers. The windows implement it with a message
// box whose caption is the program's name.
#pragma once

#include <string_view>

namespace orvexa::platform {

// None: a plain box without an icon.
enum class PromptIcon { Information, Warning, Error, Question, None };

class Prompt {
  public:
    virtual ~Prompt() = default;
    // Shows the text with an OK button and returns when the user has closed it.
    virtual void Message(std::u16string_view text, PromptIcon icon) = 0;
    // Asks a yes-or-no question; true for yes.
    [[nodiscard]] virtual bool Question(std::u16string_view text) = 0;
};

}  // namespace orvexa::platform
