// The registry kept in one file. Every operation reads the file afresh, so the program and
// orvexactl see each other's changes as they would in the system registry; every change rewrites
// the file through a temporary file that replaces the old one only when it is complete, so a
// crash or a full disk at any moment leaves either the old or the new content.
#include <QDir>
#include <QFileDevice>
#include <QLockFile>
#include <QSaveFile>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/linux/registry_file.h"
#include "platform/registry.h"
#include "platform/regular_file.h"

namespace orvexa::platform {
namespace {

using registry_file::FormatRegistryText;
using registry_file::IsStorableName;
using registry_file::NormaliseKeyPath;
using registry_file::ParseRegistryText;
using registry_file::RegistryContent;
using registry_file::StoredKey;
using registry_file::StoredValue;

constexpr const char* kRegistryFileName = "registry";
constexpr const char* kLockFileName = "registry.lock";
// Another process holds the lock only while it rewrites a small file.
constexpr int kLockWaitMilliseconds = 2000;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsSupportedType(RegistryValueType type) {
    return type == RegistryValueType::Dword || type == RegistryValueType::Sz;
}

class FileRegistry final : public Registry {
  public:
    FileRegistry(const std::string& folder, RegistrySaveCheckpoint checkpoint)
        : folder_(FromUtf8(folder)), checkpoint_(std::move(checkpoint)) {}

    std::unique_ptr<RegistryKey> OpenKey(RegistryRoot root, std::string_view path) override;
    std::unique_ptr<RegistryKey> CreateKey(RegistryRoot root, std::string_view path) override;

    RegistryQuery Query(RegistryRoot root, const std::string& path, std::string_view name,
                        std::span<std::byte> buffer);
    RegistryStatus Set(RegistryRoot root, const std::string& path, std::string_view name,
                       RegistryValueType type, std::span<const std::byte> data);
    RegistryStatus Delete(RegistryRoot root, const std::string& path, std::string_view name);

  private:
    [[nodiscard]] QString FilePath() const { return folder_ + '/' + kRegistryFileName; }
    // The stored content; none when something other than a readable regular file of at most
    // the limit is in the file's place.
    [[nodiscard]] std::optional<RegistryContent> ReadFile() const;
    // What a reader sees: the stored content, or an empty registry.
    [[nodiscard]] RegistryContent Load() const;
    [[nodiscard]] bool Save(const RegistryContent& content);
    // Runs `change` on the freshly read content under the lock that other processes take too,
    // and saves the result when `change` says there is something to save.
    template <typename Change>
    RegistryStatus Modify(Change change);

    QString folder_;
    RegistrySaveCheckpoint checkpoint_;
    std::mutex mutex_;  // one operation at a time within this process
};

class FileRegistryKey final : public RegistryKey {
  public:
    FileRegistryKey(FileRegistry& registry, RegistryRoot root, std::string path)
        : registry_(registry), root_(root), path_(std::move(path)) {}

    RegistryQuery QueryValue(std::string_view name, std::span<std::byte> buffer) const override {
        return registry_.Query(root_, path_, name, buffer);
    }
    RegistryStatus SetValue(std::string_view name, RegistryValueType type,
                            std::span<const std::byte> data) override {
        return registry_.Set(root_, path_, name, type, data);
    }
    RegistryStatus DeleteValue(std::string_view name) override {
        return registry_.Delete(root_, path_, name);
    }

  private:
    FileRegistry& registry_;
    RegistryRoot root_;
    std::string path_;
};

std::optional<RegistryContent> FileRegistry::ReadFile() const {
    if (folder_.isEmpty()) {
        return RegistryContent{};
    }
    // A device, a FIFO or a folder in the file's place is refused without blocking, and a file
    // beyond the limit is not ours: neither is read, and neither may be overwritten by a change.
    const RegularFileContent file =
        ReadRegularFile(FilePath().toStdString(), registry_file::kMaxFileBytes);
    if (file.error == FileReadError::Missing) {
        return RegistryContent{};
    }
    if (file.error != FileReadError::None) {
        return std::nullopt;
    }
    return ParseRegistryText(
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
}

RegistryContent FileRegistry::Load() const {
    return ReadFile().value_or(RegistryContent{});
}

bool FileRegistry::Save(const RegistryContent& content) {
    const std::string text = FormatRegistryText(content);
    if (!MayReplaceWithFile(FilePath().toStdString())) {
        return false;
    }
    QSaveFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size) {
        file.cancelWriting();
        return false;
    }
    if (checkpoint_ && !checkpoint_()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

template <typename Change>
RegistryStatus FileRegistry::Modify(Change change) {
    if (!QDir().mkpath(folder_)) {
        return RegistryStatus::WriteFailed;
    }
    QLockFile lock(folder_ + '/' + kLockFileName);
    if (!lock.tryLock(kLockWaitMilliseconds)) {
        return RegistryStatus::WriteFailed;
    }
    std::optional<RegistryContent> stored = ReadFile();
    if (!stored) {
        return RegistryStatus::WriteFailed;
    }
    RegistryContent content = std::move(*stored);
    bool mustSave = false;
    const RegistryStatus status = change(content, mustSave);
    if (status != RegistryStatus::Ok || !mustSave) {
        return status;
    }
    return Save(content) ? RegistryStatus::Ok : RegistryStatus::WriteFailed;
}

std::unique_ptr<RegistryKey> FileRegistry::OpenKey(RegistryRoot root, std::string_view path) {
    const std::optional<std::string> normalised = NormaliseKeyPath(path);
    if (!normalised) {
        return nullptr;
    }
    const std::lock_guard guard(mutex_);
    RegistryContent content = Load();
    // The root itself always exists.
    if (!normalised->empty() && content.FindKey(root, *normalised) == nullptr) {
        return nullptr;
    }
    return std::make_unique<FileRegistryKey>(*this, root, *normalised);
}

std::unique_ptr<RegistryKey> FileRegistry::CreateKey(RegistryRoot root, std::string_view path) {
    const std::optional<std::string> normalised = NormaliseKeyPath(path);
    if (!normalised) {
        return nullptr;
    }
    const std::lock_guard guard(mutex_);
    const RegistryStatus status = Modify([&](RegistryContent& content, bool& mustSave) {
        mustSave = !normalised->empty() && content.FindKey(root, *normalised) == nullptr;
        if (mustSave) {
            (void)content.EnsureKey(root, *normalised);
        }
        return RegistryStatus::Ok;
    });
    if (status != RegistryStatus::Ok) {
        return nullptr;
    }
    return std::make_unique<FileRegistryKey>(*this, root, *normalised);
}

RegistryQuery FileRegistry::Query(RegistryRoot root, const std::string& path, std::string_view name,
                                  std::span<std::byte> buffer) {
    const std::lock_guard guard(mutex_);
    RegistryContent content = Load();
    StoredKey* key = content.FindKey(root, path);
    const StoredValue* value = key != nullptr ? key->FindValue(name) : nullptr;
    if (value == nullptr) {
        return {};
    }
    RegistryQuery query{RegistryStatus::MoreData, value->type,
                        static_cast<std::uint32_t>(value->data.size())};
    if (value->data.size() <= buffer.size()) {
        if (!value->data.empty()) {
            std::memcpy(buffer.data(), value->data.data(), value->data.size());
        }
        query.status = RegistryStatus::Ok;
    }
    return query;
}

RegistryStatus FileRegistry::Set(RegistryRoot root, const std::string& path, std::string_view name,
                                 RegistryValueType type, std::span<const std::byte> data) {
    if (!IsSupportedType(type) || data.size() > kRegistryMaxValueBytes || !IsStorableName(name)) {
        return RegistryStatus::InvalidArgument;
    }
    const std::lock_guard guard(mutex_);
    return Modify([&](RegistryContent& content, bool& mustSave) {
        // An open key that has since gone, as when another process replaced the file, comes back.
        content.EnsureKey(root, path).PutValue(name, type, data);
        mustSave = true;
        return RegistryStatus::Ok;
    });
}

RegistryStatus FileRegistry::Delete(RegistryRoot root, const std::string& path,
                                    std::string_view name) {
    const std::lock_guard guard(mutex_);
    return Modify([&](RegistryContent& content, bool& mustSave) {
        StoredKey* key = content.FindKey(root, path);
        mustSave = key != nullptr && key->RemoveValue(name);
        return mustSave ? RegistryStatus::Ok : RegistryStatus::NotFound;
    });
}

const char* NonEmpty(const char* value) {
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::unique_ptr<Registry> MakeFileRegistry(const std::string& folder,
                                           RegistrySaveCheckpoint checkpoint) {
    return std::make_unique<FileRegistry>(folder, std::move(checkpoint));
}

std::string DefaultConfigFolder(const RegistryEnvironmentLookup& lookupEnvironment) {
    if (const char* configured = NonEmpty(lookupEnvironment("ORVEXA_CONFIG_DIR"))) {
        return configured;
    }
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
    if (const char* xdg = NonEmpty(lookupEnvironment("XDG_CONFIG_HOME")); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/orvexa";
    }
    const char* home = NonEmpty(lookupEnvironment("HOME"));
    const std::string homeFolder = home != nullptr ? home : QDir::homePath().toStdString();
    return homeFolder + "/.config/orvexa";
}

Registry& SystemRegistry() {
    static const std::unique_ptr<Registry> registry =
        MakeFileRegistry(DefaultConfigFolder([](const char* name) { return std::getenv(name); }));
    return *registry;
}

}  // namespace orvexa::platform
