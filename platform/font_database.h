// The fonts the system knows and the private fonts the program adds from its own folder for its
// own use (nothing is installed for other programs).
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace orvexa::platform {

class FontDatabase {
  public:
    virtual ~FontDatabase() = default;
    // The families installed now, private ones added by this process included.
    [[nodiscard]] virtual QStringList Families() const = 0;
    // The families the font file at `path` brings; none when it cannot be added.
    [[nodiscard]] virtual std::optional<QStringList> AddFontFile(const QString& path) = 0;
    // The average character width in pixels that `font` draws with; none where it cannot be
    // measured.
    [[nodiscard]] virtual std::optional<qreal> AverageCharWidth(const QFont& font) const = 0;
};

// Qt's font database; needs a QGuiApplication.
[[nodiscard]] std::unique_ptr<FontDatabase> MakeQtFontDatabase();

}  // namespace orvexa::platform
