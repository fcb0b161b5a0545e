/*
 * Resolves skin picture paths against a root folder and loads them, preferring the @2x file when
 * the scale is high. SkinPixmap holds a path and a logical size and loads lazily through At. It
 * reloads only when the requested ratio differs from the last load, and Set or Clear discard
 * whatever was loaded.
 */
#include "ui/skin_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvexa::ui {
namespace {

// Ratios of 1.5 and up, such as 150 % and 200 % scaling, take the double-size file.
constexpr qreal kDoubleSizeFromRatio = 1.5;

QString& SkinRootOverride() {
    // A function-local static: empty until SetSkinRoot is called, then shared by every load.
    static QString folder;
    return folder;
}

QString DoubleSizeName(const QString& path) {
    const QString suffix = QStringLiteral(".png");
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        return {};
    }
    return path.left(path.size() - suffix.size()) + QStringLiteral("@2x.png");
}

QPixmap LoadFile(const QString& absolutePath, qreal ratio) {
    // A missing path returns a null pixmap at once instead of being handed to QPixmap.
    if (!QFileInfo(absolutePath).isFile()) {
        return {};
    }
    QPixmap pixmap(absolutePath);
    if (!pixmap.isNull()) {
        // With the ratio set, a 2x file is drawn at its logical size.
        pixmap.setDevicePixelRatio(ratio);
    }
    return pixmap;
}

QPixmap LoadRelative(const QString& relativePath, qreal devicePixelRatio) {
    const QDir root(SkinRoot());
    if (devicePixelRatio >= kDoubleSizeFromRatio) {
        const QString doubleSize = DoubleSizeName(relativePath);
        if (!doubleSize.isEmpty()) {
            // A missing or unreadable @2x file falls back to the plain one.
            QPixmap pixmap = LoadFile(root.filePath(doubleSize), 2.0);
            if (!pixmap.isNull()) {
                return pixmap;
            }
        }
    }
    return LoadFile(root.filePath(relativePath), 1.0);
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void SetSkinRoot(const QString& folder) {
    SkinRootOverride() = folder;
}

QString SkinRoot() {
    const QString& folder = SkinRootOverride();
    // An empty override means the folder holding the executable.
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QPixmap LoadSkinPixmap(const SkinPicture& picture, qreal devicePixelRatio) {
    return LoadRelative(ToQString(picture.path), devicePixelRatio);
}

QPixmap LoadSkinPixmap(const GaugeFrames& frames, int frame, qreal devicePixelRatio) {
    return LoadRelative(QString::fromStdString(GaugeFramePath(frames, frame)), devicePixelRatio);
}

void SkinPixmap::Set(const SkinPicture& picture) {
    path_ = ToQString(picture.path);
    logicalSize_ = QSize(picture.width, picture.height);
    // The old pixmap is dropped and the ratio reset, so the next At loads the new file.
    pixmap_ = QPixmap();
    loadedRatio_ = 0;
}

void SkinPixmap::Clear() {
    path_.clear();
    logicalSize_ = QSize();
    pixmap_ = QPixmap();
    loadedRatio_ = 0;
}

const QPixmap& SkinPixmap::At(qreal devicePixelRatio) {
    // loadedRatio_ 0 never matches a positive ratio, so the first call loads. A failed load is
    // still recorded at its ratio and is not retried until the ratio changes or Set is called
    // again.
    if (IsSet() && !qFuzzyCompare(loadedRatio_, devicePixelRatio)) {
        pixmap_ = LoadRelative(path_, devicePixelRatio);
        loadedRatio_ = devicePixelRatio;
    }
    return pixmap_;
}

}  // namespace orvexa::ui
