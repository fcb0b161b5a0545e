#include "app/private_fonts.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace orvexa {
namespace {

// A font description as the windows were drawn with: the height is the character cell in
// pixels, the width the average character width in pixels (0: the face's own proportions), the
// weight on the 100 to 900 scale (0: normal).
struct ProgramFontShape {
    int index;
    const char* face;
    int height;
    int width;
    int weight;
    bool italic;
    bool turnedQuarter;
};

constexpr std::array kProgramFontShapes{
    ProgramFontShape{0, "arial", 13, 0, 0, false, false},
    ProgramFontShape{1, "arial", 16, 0, 0, false, false},
    ProgramFontShape{2, "EuropeExt", 12, 0, 0, false, false},
    ProgramFontShape{3, "EuropeExt", 11, 9, 0, true, false},
    ProgramFontShape{4, "EuropeExt", 14, 0, 700, false, false},
    ProgramFontShape{5, "EuropeExt", 9, 8, 700, false, false},
    ProgramFontShape{6, "LCD", 60, 0, 0, false, false},
    ProgramFontShape{7, "LCD", 34, 0, 0, false, false},
    ProgramFontShape{8, "arial", 18, 0, 0, false, false},
    ProgramFontShape{9, "arial", 18, 0, 0, false, true},
    // The face of index 10 was never settled; its 15-pixel height sits between the arial texts of
    // indices 1 and 8, so it is arial.
    ProgramFontShape{10, "arial", 15, 0, 0, false, false},
    ProgramFontShape{16, "Clockopia", 40, 0, 0, false, false},
    ProgramFontShape{17, "Clockopia", 24, 0, 0, false, false},
};

constexpr int kMinimumStretch = 1;
constexpr int kMaximumStretch = 4000;
constexpr qreal kWholeStretch = 100.0;

std::array<PrivateFontRow, PrivateFonts::kRowCount> InitialRows() {
    return {
        PrivateFontRow{QStringLiteral("arial"), QStringLiteral("Arial.ttf"), true},
        PrivateFontRow{QStringLiteral("LCD"), QStringLiteral("LCD-BOLD.TTF"), true},
        PrivateFontRow{QStringLiteral("Clockopia"), QStringLiteral("CLOCKOPIA.TTF"), true},
        PrivateFontRow{QStringLiteral("EuropeExt"), QStringLiteral("EuropeExt.otf"), true},
        PrivateFontRow{QStringLiteral("EuropeExt"), QStringLiteral("EuropeExt-Bold-Italic.otf"),
                       true},
        PrivateFontRow{QStringLiteral("EuropeExt"), QStringLiteral("EuropeExt-Bold.otf"), true},
    };
}

}  // namespace

PrivateFonts::PrivateFonts(platform::FontDatabase& fonts) : fonts_(fonts), rows_(InitialRows()) {}

FontRegistrationResult PrivateFonts::Register(const QString& programFolder) {
    for (PrivateFontRow& row : rows_) {
        if (!RegisterRow(row, programFolder)) {
            return {FontRegistration::FileNotAdded, row.file};
        }
    }
    MakeProgramFonts();
    return {};
}

// The installed families are asked again for every row: a file added for an earlier row may
// bring exactly the face of a later row, which then counts as installed.
bool PrivateFonts::RegisterRow(PrivateFontRow& row, const QString& programFolder) {
    // Exact and case-sensitive: an installed "Arial" is not the face "arial".
    if (fonts_.Families().contains(row.face, Qt::CaseSensitive)) {
        row.add = false;
        families_.insert(row.face, row.face);
    }
    if (!row.add) {
        return true;
    }
    const std::optional<QStringList> brought =
        fonts_.AddFontFile(QDir(programFolder).filePath(row.file));
    if (!brought || brought->isEmpty()) {
        return false;
    }
    // The free files shipped for these faces name their own families; the first row of a face
    // decides which family draws it.
    if (!families_.contains(row.face)) {
        families_.insert(row.face, brought->front());
    }
    row.add = false;  // added now: a second registration does not add it again
    return true;
}

void PrivateFonts::MakeProgramFonts() {
    for (const ProgramFontShape& shape : kProgramFontShapes) {
        const QString face = QString::fromLatin1(shape.face);
        ProgramFont entry;
        entry.font.setFamily(families_.value(face, face));
        // Qt's pixel size is the em height, a little less than the character cell the height
        // names; the windows' value areas leave room for the difference.
        entry.font.setPixelSize(shape.height);
        if (shape.weight > 0) {
            entry.font.setWeight(static_cast<QFont::Weight>(shape.weight));
        }
        entry.font.setItalic(shape.italic);
        if (shape.width > 0) {
            // The width is the average character width the face is squeezed or stretched to:
            // measured against the face's own average width, it is a stretch factor.
            if (const auto natural = fonts_.AverageCharWidth(entry.font)) {
                const auto stretch =
                    static_cast<int>(std::lround(kWholeStretch * shape.width / *natural));
                entry.font.setStretch(std::clamp(stretch, kMinimumStretch, kMaximumStretch));
            }
        }
        entry.turnedQuarter = shape.turnedQuarter;
        programFonts_[static_cast<std::size_t>(shape.index)] = entry;
    }
}

const ProgramFont* PrivateFonts::Entry(int index) const {
    if (index < 0 || index >= kProgramFontCount) {
        return nullptr;
    }
    const auto& entry = programFonts_[static_cast<std::size_t>(index)];
    return entry ? &*entry : nullptr;
}

const QFont* PrivateFonts::Font(int index) const {
    const ProgramFont* entry = Entry(index);
    return entry != nullptr ? &entry->font : nullptr;
}

}  // namespace orvexa
