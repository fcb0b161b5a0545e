/*
 * Shows the Prompt interface's messages and yes/no questions as modal QMessageBox dialogs,
 * parented to the widget given at construction (none by default). Every box takes the catalogue's
 * application-name text as its caption, and the prompt's icon kind is mapped onto Qt's icon set.
 */
#include "app/message_box_prompt.h"

#include <QMessageBox>
#include <QString>

#include "catalogue/entries.h"
#include "catalogue/multi_lang_supp.h"

namespace orvexa {
namespace {

QString Caption() {
    return QString::fromStdU16String(Catalogue().Text(Entry::AppName));
}

QMessageBox::Icon BoxIcon(platform::PromptIcon icon) {
    switch (icon) {
        case platform::PromptIcon::Information:
            return QMessageBox::Information;
        case platform::PromptIcon::Warning:
            return QMessageBox::Warning;
        case platform::PromptIcon::Error:
            return QMessageBox::Critical;
        case platform::PromptIcon::Question:
            return QMessageBox::Question;
        case platform::PromptIcon::None:
            break;
    }
    // None falls through to here and gets a box without an icon.
    return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxPrompt::Message(std::u16string_view text, platform::PromptIcon icon) {
    QMessageBox box(BoxIcon(icon), Caption(),
                    QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Ok, owner_);
    // Blocks in the box's own event loop until the user dismisses it.
    box.exec();
}

bool MessageBoxPrompt::Question(std::u16string_view text) {
    QMessageBox box(QMessageBox::Question, Caption(),
                    QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    // Any result other than Yes, including a box closed without pressing a button, answers false.
    return box.exec() == QMessageBox::Yes;
}

}  // namespace orvexa
