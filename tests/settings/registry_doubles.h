// Test doubles around the registry: the real file store in a temporary folder (never the user's
// own configuration), a reader of what that file holds, and a recorder of the calls that logic
// makes.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/registry_file.h"
#include "platform/registry.h"
#include "settings/registry_options.h"

namespace orvexa::test {

class TemporaryRegistry {
  public:
    explicit TemporaryRegistry(platform::RegistrySaveCheckpoint checkpoint = {})
        : registry_(platform::MakeFileRegistry(Folder(), std::move(checkpoint))) {}

    [[nodiscard]] platform::Registry& Registry() { return *registry_; }
    [[nodiscard]] std::string Folder() const { return dir_.path().toStdString(); }
    [[nodiscard]] QString FilePath() const { return dir_.filePath("registry"); }

    [[nodiscard]] QByteArray FileBytes() const {
        QFile file(FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteFile(const QByteArray& bytes) const {
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The names in the folder, to show that a save leaves no temporary files behind.
    [[nodiscard]] QStringList FolderEntries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Every value the file holds under the options key, as the file holds it.
    [[nodiscard]] std::map<std::string, std::vector<std::byte>> OptionValuesInFile() const {
        const QByteArray bytes = FileBytes();
        platform::registry_file::RegistryContent content =
            platform::registry_file::ParseRegistryText(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        std::map<std::string, std::vector<std::byte>> values;
        const auto* key = content.FindKey(settings::kOptionsRoot, settings::kOptionsKeyPath);
        if (key != nullptr) {
            for (const auto& value : key->Values()) {
                values[value.name] = value.data;
            }
        }
        return values;
    }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<platform::Registry> registry_;
};

// The four bytes of a REG_DWORD.
inline std::vector<std::byte> DwordBytes(std::uint32_t value) {
    return {static_cast<std::byte>(value & 0xFF), static_cast<std::byte>((value >> 8) & 0xFF),
            static_cast<std::byte>((value >> 16) & 0xFF),
            static_cast<std::byte>((value >> 24) & 0xFF)};
}

// Passes every call on to another registry and records "query NAME", "set NAME" and
// "delete NAME" for the values, in call order.
class RecordingRegistry final : public platform::Registry {
  public:
    explicit RecordingRegistry(platform::Registry& inner) : inner_(inner) {}

    std::unique_ptr<platform::RegistryKey> OpenKey(platform::RegistryRoot root,
                                                   std::string_view path) override {
        return Wrap(inner_.OpenKey(root, path));
    }
    std::unique_ptr<platform::RegistryKey> CreateKey(platform::RegistryRoot root,
                                                     std::string_view path) override {
        return Wrap(inner_.CreateKey(root, path));
    }

    std::vector<std::string> calls;

  private:
    class Key final : public platform::RegistryKey {
      public:
        Key(std::unique_ptr<platform::RegistryKey> inner, std::vector<std::string>& calls)
            : inner_(std::move(inner)), calls_(calls) {}
        platform::RegistryQuery QueryValue(std::string_view name,
                                           std::span<std::byte> buffer) const override {
            calls_.push_back("query " + std::string(name));
            return inner_->QueryValue(name, buffer);
        }
        platform::RegistryStatus SetValue(std::string_view name, platform::RegistryValueType type,
                                          std::span<const std::byte> data) override {
            calls_.push_back("set " + std::string(name));
            return inner_->SetValue(name, type, data);
        }
        platform::RegistryStatus DeleteValue(std::string_view name) override {
            calls_.push_back("delete " + std::string(name));
            return inner_->DeleteValue(name);
        }

      private:
        std::unique_ptr<platform::RegistryKey> inner_;
        std::vector<std::string>& calls_;
    };

    std::unique_ptr<platform::RegistryKey> Wrap(std::unique_ptr<platform::RegistryKey> key) {
        return key ? std::make_unique<Key>(std::move(key), calls) : nullptr;
    }

    platform::Registry& inner_;
};

}  // namespace orvexa::test
