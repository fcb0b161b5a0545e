// A font database in memory: installed families, font files that bring families (a file not
// listed cannot be added), and one average character width for every font.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/font_database.h"

namespace orvexa::test {

class FakeFontDatabase final : public platform::FontDatabase {
  public:
    QStringList Families() const override { return installed; }
    std::optional<QStringList> AddFontFile(const QString& path) override {
        added.append(path);
        const auto file = files.constFind(path);
        if (file == files.constEnd()) {
            return std::nullopt;
        }
        for (const QString& family : *file) {
            if (!installed.contains(family)) {
                installed.append(family);
            }
        }
        return *file;
    }
    std::optional<qreal> AverageCharWidth(const QFont& /*font*/) const override {
        return averageCharWidth;
    }

    QStringList installed;
    QMap<QString, QStringList> files;  // full path -> the families the file brings
    QStringList added;                 // every path asked for, in order
    std::optional<qreal> averageCharWidth = 6.0;
};

}  // namespace orvexa::test
