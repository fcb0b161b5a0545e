/*
 * Turns UTF-16 little-endian bytes into a character buffer owned by CIni, then has TreeBuilder
 * walk it once, adding section, key and value nodes to the CTree as character ranges rather than
 * copies. Lookups go from root to section to key to value through FindValue and FindChild, and
 * TextOf turns a node's range back into a view of the buffer. Because nodes hold only positions,
 * the buffer must be in place before the parse and must live as long as the tree; Clear frees both
 * together, and every load starts with it.
 */
#include "settings/ini_parser.h"

#include "platform/regular_file.h"

#include <new>
#include <optional>
#include <system_error>

namespace orvexa::settings {
namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kBlank = u' ';

// Only A to Z are folded, so names that differ in any other letter must match exactly.
char16_t FoldAsciiCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The lengths are compared first, which is what keeps Gpu1 from matching Gpu10.
bool NamesEqual(std::u16string_view first, std::u16string_view second) {
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (FoldAsciiCase(first[i]) != FoldAsciiCase(second[i])) {
            return false;
        }
    }
    return true;
}

// Blanks off both ends, unless the range holds nothing else.
DataStruct TrimBlanks(const char16_t* text, DataStruct range) {
    // Only spaces count as blanks, and tabs stay; for " Fan " at positions 4 to 8, the result is 5
    // to 7.
    DataStruct trimmed = range;
    while (trimmed.Length() > 0 && text[trimmed.first] == kBlank) {
        ++trimmed.first;
    }
    while (trimmed.Length() > 0 && text[trimmed.last] == kBlank) {
        --trimmed.last;
    }
    return trimmed.Length() > 0 ? trimmed : range;
}

// The parse: one pass over the characters through four states.
class TreeBuilder {
  public:
    TreeBuilder(const char16_t* text, std::size_t length, CTree& tree)
        : text_(text), length_(static_cast<std::ptrdiff_t>(length)), tree_(tree) {}

    // MakeRoot first discards any earlier tree. A step returns false only when a node cannot be
    // allocated or a key would get a second value, and either one stops the parse at once.
    bool Run() {
        if (!tree_.MakeRoot()) {
            return false;
        }
        for (std::ptrdiff_t i = 0; i < length_; ++i) {
            if (!Step(i)) {
                return false;
            }
        }
        // A last line without a line end keeps its value.
        return state_ != State::InValue || CloseValue(length_);
    }

  private:
    // BetweenItems holds at the start of each line. InKey begins at the first character of a line
    // that has no special role, InSectionName runs from "[" to "]", and InValue runs from "=" to
    // the line end.
    enum class State { InSectionName, InKey, InValue, BetweenItems };

    bool Step(std::ptrdiff_t i) {
        switch (text_[i]) {
            case u'[':
                OnOpenBracket(i);
                return true;
            case u']':
                return OnCloseBracket(i);
            case u'=':
                return OnEquals(i);
            case u'\r':
            case u'\n':
                return OnLineEnd(i);
            case kByteOrderMark:
                // Skipped between items, the opening mark included; kept inside any name or value.
                return true;
            default:
                OnOtherCharacter(i);
                return true;
        }
    }

    // A "[" inside a section name restarts it, so "[a[b]" names the section "b"; inside a key or a
    // value the bracket is an ordinary character.
    void OnOpenBracket(std::ptrdiff_t i) {
        if (state_ == State::InSectionName || state_ == State::BetweenItems) {
            state_ = State::InSectionName;
            start_ = i + 1;
        }
    }

    // A "]" anywhere but in a section name is ordinary text. After the header the state is
    // BetweenItems again, so text after it on the same line can start a key: "[A]x=1" puts key x
    // in section A.
    bool OnCloseBracket(std::ptrdiff_t i) {
        if (state_ != State::InSectionName) {
            return true;
        }
        // Keys that follow a repeated header are added under this new node, and FindChild stops at
        // the first node of that name, so lookups do not reach them.
        section_ = Append(*tree_.Root(), DataStruct{start_, i - 1});
        state_ = State::BetweenItems;
        return section_ != nullptr;
    }

    // An "=" outside a key is kept as text, including any further "=" inside a value. A key line
    // before any section is dropped because section_ is still null, and its value is never stored
    // since the state never reaches InValue.
    bool OnEquals(std::ptrdiff_t i) {
        if (state_ != State::InKey || section_ == nullptr) {
            return true;
        }
        key_ = Append(*section_, DataStruct{start_, i - 1});
        start_ = i + 1;
        state_ = State::InValue;
        return key_ != nullptr;
    }

    // For a CR LF pair, the CR closes the value and the LF then finds BetweenItems and does
    // nothing. A line end inside a section name abandons that header.
    bool OnLineEnd(std::ptrdiff_t i) {
        const bool closesValue = state_ == State::InValue;
        state_ = State::BetweenItems;
        return !closesValue || CloseValue(i);
    }

    void OnOtherCharacter(std::ptrdiff_t i) {
        if (state_ == State::BetweenItems) {
            state_ = State::InKey;
            start_ = i;
        }
    }

    // The value runs from start_ up to the character before `end`, untrimmed.
    bool CloseValue(std::ptrdiff_t end) {
        // key_ keeps pointing at the last key appended; a fresh key from OnEquals has no child
        // yet, so the check holds each key to one value.
        state_ = State::BetweenItems;
        if (key_ == nullptr) {
            return true;
        }
        if (key_->child != nullptr) {
            return false;  // a second value for one key
        }
        // For "Id= 10de" with "=" at 2 and the line end at 8, the range is 3 to 7, which is "
        // 10de". For "k=", the range is empty and the key gets an empty value.
        return tree_.AppendChild(*key_, DataStruct{start_, end - 1}) != nullptr;
    }

    // A repeated section header or key gets a node of its own after the first: a lookup finds
    // the first, so a hand-edited file with a line given twice still loads.
    CTreeNode* Append(CTreeNode& parent, const DataStruct& untrimmed) {
        return tree_.AppendChild(parent, TrimBlanks(text_, untrimmed));
    }

    const char16_t* text_;
    std::ptrdiff_t length_;
    CTree& tree_;
    State state_ = State::BetweenItems;
    std::ptrdiff_t start_ = 0;  // where the name, key or value being read starts
    CTreeNode* section_ = nullptr;
    CTreeNode* key_ = nullptr;
};

// A digit's value in any radix up to 36: 0 to 9, then a or A as 10 through z or Z as 35. Anything
// else gives -1, which ends a number.
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    const char16_t folded = FoldAsciiCase(c);
    if (folded >= u'a' && folded <= u'z') {
        return folded - u'a' + 10;
    }
    return -1;
}

// The prefix counts only when a hex digit follows it, so "0x" or "0xg" reads as the number 0 from
// its leading "0".
bool IsHexPrefix(std::u16string_view text, int radix) {
    return radix == 16 && text.size() > 2 && text[0] == u'0' && FoldAsciiCase(text[1]) == u'x' &&
           DigitValue(text[2]) >= 0 && DigitValue(text[2]) < 16;
}

// The number at the start of `text`, as the standard conversion to long reads it, kept to 32 bits.
std::optional<std::int32_t> LeadingNumber(std::u16string_view text, int radix) {
    constexpr int kMinRadix = 2;
    constexpr int kMaxRadix = 36;
    // Outside 2 to 36, nothing is read, whatever the text holds.
    if (radix < kMinRadix || radix > kMaxRadix) {
        return std::nullopt;
    }
    // Only spaces and tabs are skipped, and only before the sign, so "- 5" has no number.
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) {
        text.remove_prefix(1);
    }
    const bool negative = !text.empty() && text.front() == u'-';
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        text.remove_prefix(1);
    }
    if (IsHexPrefix(text, radix)) {
        text.remove_prefix(2);
    }
    // Gathered as a negative number, which reaches one further than a positive one.
    constexpr std::int64_t kLowest = -std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    for (; digits < text.size(); ++digits) {
        const int digit = DigitValue(text[digits]);
        if (digit < 0 || digit >= radix) {
            break;
        }
        // magnitude is at least -2^31 before this step, so even times 36 it stays well inside 64
        // bits. The first step past -2^31 fails at once, so "99999999999" is refused rather than
        // wrapped.
        magnitude = magnitude * radix - digit;
        if (magnitude < kLowest) {
            return std::nullopt;
        }
    }
    // No digits, as in "", "-" or "abc", means no number. -2^31 is allowed only with a minus sign:
    // "-2147483648" reads, and "2147483648" does not.
    if (digits == 0 || (!negative && magnitude == kLowest)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? magnitude : -magnitude);
}

}  // namespace

// Clear comes first, so a failed read leaves nothing of an earlier load; the size limit is handed
// to the reader.
bool CIni::Load(const std::filesystem::path& fileName) {
    Clear();
    const platform::RegularFileContent file = platform::ReadRegularFile(fileName, kMaxFileBytes);
    if (file.error != platform::FileReadError::None) {
        return false;
    }
    return LoadFromMemory(file.bytes);
}

bool CIni::LoadFromMemory(std::span<const std::byte> bytes) {
    Clear();
    if (bytes.size() > kMaxFileBytes) {
        return false;
    }
    // An odd last byte is dropped: 7 bytes give 3 characters.
    const std::size_t length = bytes.size() / 2;
    // The extra character holds the terminating null. The nothrow allocation turns a lack of
    // memory into a false return instead of an exception.
    text_.reset(new (std::nothrow) char16_t[length + 1]);
    if (!text_) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Low byte first: the pair 41 00 becomes u'A', and an opening FF FE becomes the mark
        // 0xFEFF, which TreeBuilder skips between items.
        text_[i] = static_cast<char16_t>(static_cast<unsigned>(bytes[2 * i]) |
                                         (static_cast<unsigned>(bytes[2 * i + 1]) << 8));
    }
    text_[length] = u'\0';
    length_ = length;
    // text_ and length_ are set before the parse because TreeBuilder reads the same buffer the
    // nodes will point into. A failed parse is cleared, so no partial tree remains.
    if (!TreeBuilder(text_.get(), length_, tree_).Run()) {
        Clear();
        return false;
    }
    return true;
}

bool CIni::GetString(std::u16string_view section, std::u16string_view key,
                     std::u16string& destination) const {
    const CTreeNode* value = FindValue(section, key);
    if (value == nullptr) {
        return false;
    }
    // Copies the characters; an empty value still returns true, with an empty destination.
    destination.assign(TextOf(value->data));
    return true;
}

bool CIni::GetNumber(std::u16string_view section, std::u16string_view key,
                     std::int32_t& destination, int radix) const {
    const CTreeNode* value = FindValue(section, key);
    if (value == nullptr) {
        return false;
    }
    // Leading digits are enough: a value of "42 rpm" gives 42.
    const std::optional<std::int32_t> number = LeadingNumber(TextOf(value->data), radix);
    if (!number) {
        return false;
    }
    destination = *number;
    return true;
}

void CIni::Clear() {
    tree_.Clear();
    text_.reset();
    length_ = 0;
}

const CTreeNode* CIni::FindValue(std::u16string_view section, std::u16string_view key) const {
    // When nothing is loaded there is no root, and so no match.
    const CTreeNode* root = tree_.Root();
    const CTreeNode* sectionNode = root != nullptr ? FindChild(*root, section) : nullptr;
    const CTreeNode* keyNode = sectionNode != nullptr ? FindChild(*sectionNode, key) : nullptr;
    // The value node is the key's only child.
    return keyNode != nullptr ? keyNode->child : nullptr;
}

const CTreeNode* CIni::FindChild(const CTreeNode& parent, std::u16string_view name) const {
    // A linear walk in file order; the first matching name wins, so later duplicates are never
    // returned.
    for (const CTreeNode* node = parent.child; node != nullptr; node = node->next) {
        if (NamesEqual(TextOf(node->data), name)) {
            return node;
        }
    }
    return nullptr;
}

std::u16string_view CIni::TextOf(const DataStruct& range) const {
    // An empty range, such as an empty value or the root's, gives an empty view instead of a
    // pointer into the text.
    if (!text_ || range.Length() <= 0) {
        return {};
    }
    return {text_.get() + range.first, static_cast<std::size_t>(range.Length())};
}

}  // namespace orvexa::settings
