// A temporary program folder with pictures in it, for the widgets to load: each test writes the
// pictures it needs as plain colours and points the skin there for its lifetime.
#pragma once

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "ui/skin_loader.h"
#include "ui/skin_pictures.h"

namespace orvexa::ui::test {

enum class PictureScale { Plain, Double };

class SkinFolder {
  public:
    SkinFolder() { SetSkinRoot(folder_.path()); }
    ~SkinFolder() { SetSkinRoot({}); }
    SkinFolder(const SkinFolder&) = delete;
    SkinFolder& operator=(const SkinFolder&) = delete;

    // The picture in one colour, at its logical size or at twice it as "<name>@2x.png".
    void Write(const SkinPicture& picture, const QColor& color,
               PictureScale scale = PictureScale::Plain) {
        const int factor = scale == PictureScale::Double ? 2 : 1;
        QImage image(picture.width * factor, picture.height * factor,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        Save(picture, image, scale);
    }

    void Save(const SkinPicture& picture, const QImage& image,
              PictureScale scale = PictureScale::Plain) {
        QString path =
            QString::fromUtf8(picture.path.data(), static_cast<qsizetype>(picture.path.size()));
        if (scale == PictureScale::Double) {
            path.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        }
        const QString file = QDir(folder_.path()).filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        image.save(file, "PNG");
    }

    [[nodiscard]] QString Path() const { return folder_.path(); }

  private:
    QTemporaryDir folder_;
};

}  // namespace orvexa::ui::test
