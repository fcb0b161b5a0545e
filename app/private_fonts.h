// The program's private fonts and the program-wide fonts made from them. Start-up registers the
// six font files of the program folder (a face the system already has under exactly that name is
// not added) and then makes the twenty program-wide fonts that the windows ask for by index.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <array>
#include <optional>

#include "platform/font_database.h"

namespace orvexa {

struct PrivateFontRow {
    QString face;
    QString file;     // in the program folder
    bool add = true;  // cleared once the face is known to be installed
};

struct ProgramFont {
    QFont font;
    // The text runs from top to bottom, turned a quarter turn clockwise: the caller draws it with
    // the painter rotated by 90 degrees.
    bool turnedQuarter = false;
};

enum class FontRegistration { Registered, FileNotAdded };

struct FontRegistrationResult {
    FontRegistration outcome = FontRegistration::Registered;
    QString failedFile;  // the file of the row that could not be added
};

class PrivateFonts {
  public:
    static constexpr std::size_t kRowCount = 6;
    static constexpr int kProgramFontCount = 20;

    explicit PrivateFonts(platform::FontDatabase& fonts);

    // Registers the rows in order, with files relative to `programFolder`. The first file that
    // cannot be added stops it: the rows after it are not tried and no program-wide font is made
    // (the caller shows "Add font failed!" and goes on without them).
    [[nodiscard]] FontRegistrationResult Register(const QString& programFolder);

    // The program-wide font at `index`; null for the indices without a font, outside 0 to 19 and
    // before a successful registration.
    [[nodiscard]] const QFont* Font(int index) const;
    [[nodiscard]] const ProgramFont* Entry(int index) const;

    [[nodiscard]] const std::array<PrivateFontRow, kRowCount>& Rows() const { return rows_; }
    // The family that draws `face`: the installed family of exactly that name, or the first family
    // its file brought ("Liberation Sans" for "arial"). Empty for a face not registered.
    [[nodiscard]] QString FamilyOf(const QString& face) const { return families_.value(face); }

  private:
    [[nodiscard]] bool RegisterRow(PrivateFontRow& row, const QString& programFolder);
    void MakeProgramFonts();

    platform::FontDatabase& fonts_;
    std::array<PrivateFontRow, kRowCount> rows_;
    QHash<QString, QString> families_;
    std::array<std::optional<ProgramFont>, kProgramFontCount> programFonts_;
};

}  // namespace orvexa
