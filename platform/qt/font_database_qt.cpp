/*
 * Serves the FontDatabase interface from Qt's application-wide QFontDatabase: it lists families,
 * adds font files for this application only, and measures a font's average character width.
 */
#include <QFontDatabase>
#include <QFontMetricsF>

#include "platform/font_database.h"

namespace orvexa::platform {
namespace {

class QtFontDatabase final : public FontDatabase {
  public:
    QStringList Families() const override { return QFontDatabase::families(); }

    std::optional<QStringList> AddFontFile(const QString& path) override {
        // A negative id means Qt could not load the file as a font.
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            return std::nullopt;
        }
        QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            // A file that names no family adds nothing anyone could ask for.
            QFontDatabase::removeApplicationFont(id);
            return std::nullopt;
        }
        return families;
    }

    std::optional<qreal> AverageCharWidth(const QFont& font) const override {
        const qreal width = QFontMetricsF(font).averageCharWidth();
        // Written as a negation so that zero, negative and NaN widths all give no result.
        if (!(width > 0)) {
            return std::nullopt;
        }
        return width;
    }
};

}  // namespace

std::unique_ptr<FontDatabase> MakeQtFontDatabase() {
    return std::make_unique<QtFontDatabase>();
}

}  // namespace orvexa::platform
