// Messages and questions as the desktop's message boxes, with the program's name as caption.
#pragma once

#include "platform/prompt.h"

class QWidget;

namespace orvexa {

class MessageBoxPrompt final : public platform::Prompt {
  public:
    explicit MessageBoxPrompt(QWidget* owner = nullptr) : owner_(owner) {}
    void Message(std::u16string_view text, platform::PromptIcon icon) override;
    [[nodiscard]] bool Question(std::u16string_view text) override;

  private:
    QWidget* owner_;
};

}  // namespace orvexa
