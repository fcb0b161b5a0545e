// orvexa-skin-art: draws every skin picture of ui/skin_pictures.h into the program folder, at its
// logical size and at twice that size ("<name>@2x.png"). Run by the build; the output depends on
// nothing but this code and the program's font files, so every run writes the same bytes.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pictures.h"

namespace {

using orvexa::skinart::Canvas;
using orvexa::skinart::DrawPicture;
using orvexa::skinart::Faces;

constexpr int kScales[] = {1, 2};

QString ScaledName(std::string_view path, int scale) {
    QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (scale != 1) {
        name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(scale));
    }
    return name;
}

QImage Render(const DrawPicture& draw, const Faces& faces, int width, int height, int scale) {
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Canvas canvas{painter, faces, width, height};
    draw(canvas);
    painter.end();
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // The lightest compression: a third of the build step's time for a few megabytes more.
    constexpr int kFastCompression = 80;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG", kFastCompression)) {
        return false;
    }
    return file.commit();
}

struct Job {
    std::string path;
    int width;
    int height;
    DrawPicture draw;
};

// Every picture of the skin, each to be drawn at every scale. False (after saying which) when a
// picture has no drawing: every picture the windows load must be drawn.
bool CollectJobs(std::vector<Job>& jobs) {
    for (const orvexa::ui::SkinPicture& picture : orvexa::ui::kSinglePictures) {
        DrawPicture draw = orvexa::skinart::DrawingFor(picture);
        if (!draw) {
            std::fprintf(stderr, "orvexa-skin-art: no drawing for %.*s\n",
                         static_cast<int>(picture.path.size()), picture.path.data());
            return false;
        }
        jobs.push_back({std::string(picture.path), picture.width, picture.height, std::move(draw)});
    }
    for (const orvexa::ui::Gauge gauge : orvexa::ui::kGauges) {
        const orvexa::ui::GaugeFrames& frames = orvexa::ui::FramesOf(gauge);
        for (int frame = frames.firstFrame; frame <= frames.lastFrame; ++frame) {
            jobs.push_back({orvexa::ui::GaugeFramePath(frames, frame), frames.width, frames.height,
                            orvexa::skinart::DrawingForFrame(gauge, frame)});
        }
    }
    return true;
}

bool Run(const Job& job, const QDir& programDir, const Faces& faces) {
    for (const int scale : kScales) {
        const QString target = programDir.filePath(ScaledName(job.path, scale));
        if (!Save(Render(job.draw, faces, job.width, job.height, scale), target)) {
            std::fprintf(stderr, "orvexa-skin-art: cannot write %s\n", qPrintable(target));
            return false;
        }
    }
    return true;
}

// The pictures are independent, so they are drawn side by side; each file's bytes depend only on
// its own drawing, never on the order.
bool RunAll(const std::vector<Job>& jobs, const QDir& programDir, const Faces& faces) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto worker = [&] {
        for (std::size_t index = next++; index < jobs.size() && !failed; index = next++) {
            if (!Run(jobs[index], programDir, faces)) {
                failed = true;
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    std::vector<std::thread> workers;
    for (unsigned index = 1; index < threads; ++index) {
        workers.emplace_back(worker);
    }
    worker();
    for (std::thread& thread : workers) {
        thread.join();
    }
    return !failed;
}

// The pictures use the program's own faces, registered from the program folder as the program
// registers them, so what the generator measures is what the windows show.
bool LoadFaces(const QDir& programDir, Faces& faces) {
    const auto load = [&programDir](const char* file, QString& family) {
        const int id = QFontDatabase::addApplicationFont(programDir.filePath(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) {
            std::fprintf(stderr, "orvexa-skin-art: cannot load the font %s from %s\n", file,
                         qPrintable(programDir.path()));
            return false;
        }
        family = families.first();
        return true;
    };
    // The bold file gives captions a drawn bold face rather than a thickened regular one.
    QString boldFamily;
    return load("EuropeExt.otf", faces.display) && load("EuropeExt-Bold.otf", boldFamily);
}

}  // namespace

int main(int argc, char** argv) {
    // Pictures only: never a display, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvexa-skin-art <program folder>\n");
        return 2;
    }
    const QDir programDir(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer timer;
    timer.start();

    Faces faces;
    if (!LoadFaces(programDir, faces)) {
        return 1;
    }
    std::vector<Job> jobs;
    if (!CollectJobs(jobs) || !RunAll(jobs, programDir, faces)) {
        return 1;
    }
    std::printf("orvexa-skin-art: %zu pictures at %zu scales in %lld ms\n", jobs.size(),
                std::size(kScales), static_cast<long long>(timer.elapsed()));
    return 0;
}
