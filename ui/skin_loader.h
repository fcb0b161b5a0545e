// Loads the skin's pictures from the program folder: the double-size "@2x" file on screens
// scaled to 150 % or more, so the windows stay crisp, and the plain file otherwise. A picture
// that is missing or unreadable loads as a null pixmap; every control draws without it.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

#include "ui/skin_pictures.h"

namespace orvexa::ui {

// The folder the pictures' paths are relative to: the program folder unless set (tests point it
// at a temporary folder). An empty folder goes back to the program folder. Interface thread only.
void SetSkinRoot(const QString& folder);
[[nodiscard]] QString SkinRoot();

[[nodiscard]] QPixmap LoadSkinPixmap(const SkinPicture& picture, qreal devicePixelRatio);
[[nodiscard]] QPixmap LoadSkinPixmap(const GaugeFrames& frames, int frame, qreal devicePixelRatio);

// A skin picture as a control holds it: the file's name and logical size, loaded on first use
// and again when the control moves to a screen of another scale.
class SkinPixmap {
  public:
    SkinPixmap() = default;
    explicit SkinPixmap(const SkinPicture& picture) { Set(picture); }

    void Set(const SkinPicture& picture);
    void Clear();
    [[nodiscard]] bool IsSet() const { return !path_.isEmpty(); }
    // The size the picture is drawn at, known from the table even when the file is missing.
    [[nodiscard]] QSize LogicalSize() const { return logicalSize_; }
    // Null when the file is missing.
    [[nodiscard]] const QPixmap& At(qreal devicePixelRatio);

  private:
    QString path_;
    QSize logicalSize_;
    QPixmap pixmap_;
    qreal loadedRatio_ = 0;  // 0: not loaded yet
};

}  // namespace orvexa::ui
