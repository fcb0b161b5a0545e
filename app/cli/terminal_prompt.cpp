/*
 * Implements the command-line prompt over the two streams given at construction. Text arrives as
 * UTF-16 and is converted to UTF-8 through QString before it is written. A question writes its
 * text and then reads one line from the input stream as the answer.
 */
#include "app/cli/terminal_prompt.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <string>

namespace orvexa::cli {
namespace {

std::string Utf8(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::string_view Prefix(platform::PromptIcon icon) {
    switch (icon) {
        case platform::PromptIcon::Warning:
            return "warning: ";
        case platform::PromptIcon::Error:
            return "error: ";
        case platform::PromptIcon::Information:
        case platform::PromptIcon::Question:
        case platform::PromptIcon::None:
            break;
    }
    // Information, Question and None get no prefix, and the message is printed bare.
    return {};
}

}  // namespace

void TerminalPrompt::Message(std::u16string_view text, platform::PromptIcon icon) {
    output_ << Prefix(icon) << Utf8(text) << '\n';
}

bool TerminalPrompt::Question(std::u16string_view text) {
    output_ << Utf8(text) << " [y/N] " << std::flush;
    std::string answer;
    // End of input or a read error counts as no; the newline ends the prompt's line, which the
    // user never finished.
    if (!std::getline(input_, answer)) {
        output_ << '\n';
        return false;
    }
    // Lower-cased first, so "Y" and "YES" also count as yes; an answer with spaces around it does
    // not.
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

}  // namespace orvexa::cli
