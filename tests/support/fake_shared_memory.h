// Shared memory inside the test process: objects_ live in a table by name, an Open sees the bytes
// a Create made, and the test may refuse chosen names as a full or foreign /dev/shm would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shared_memory.h"

namespace orvexa::test {

class FakeSharedMemory final : public platform::SharedMemoryProvider {
  public:
    platform::SharedMemoryResult Create(std::string_view name, std::size_t size,
                                        platform::OnRelease /*onRelease*/) override {
        if (auto checked = Check(name, size); checked.error != platform::SharedMemoryError::None) {
            return checked;
        }
        if (refused.contains(std::string(name))) {
            return Failure(platform::SharedMemoryError::CreateFailed, "refused by the test");
        }
        // Zeroed 64-bit words: aligned for any word a layout holds, as a real mapping's page is.
        auto storage = std::make_shared<std::vector<std::uint64_t>>(
            (size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        objects_[std::string(name)] = Object{storage, size};
        return Mapped(objects_[std::string(name)]);
    }

    platform::SharedMemoryResult Open(std::string_view name, std::size_t size) override {
        if (auto checked = Check(name, size); checked.error != platform::SharedMemoryError::None) {
            return checked;
        }
        const auto found = objects_.find(std::string(name));
        if (found == objects_.end()) {
            return Failure(platform::SharedMemoryError::Missing, "no such object");
        }
        if (found->second.size != size) {
            return Failure(platform::SharedMemoryError::NotUsable, "other size");
        }
        return Mapped(found->second);
    }

    // The bytes under `name`, or an empty span when there is no such object.
    std::span<std::byte> BytesOf(const std::string& name) {
        const auto found = objects_.find(name);
        if (found == objects_.end()) {
            return {};
        }
        return {reinterpret_cast<std::byte*>(found->second.storage->data()), found->second.size};
    }

    std::set<std::string> refused;  // Create fails for these names

  private:
    struct Object {
        std::shared_ptr<std::vector<std::uint64_t>> storage;
        std::size_t size = 0;
    };

    class Mapping final : public platform::SharedMemory {
      public:
        explicit Mapping(Object object) : object_(std::move(object)) {}
        std::span<std::byte> Bytes() override {
            return {reinterpret_cast<std::byte*>(object_.storage->data()), object_.size};
        }

      private:
        Object object_;
    };

    static platform::SharedMemoryResult Failure(platform::SharedMemoryError error,
                                                std::string message) {
        platform::SharedMemoryResult result;
        result.error = error;
        result.message = std::move(message);
        return result;
    }
    static platform::SharedMemoryResult Check(std::string_view name, std::size_t size) {
        if (!platform::IsValidSharedMemoryName(name)) {
            return Failure(platform::SharedMemoryError::InvalidName, "invalid name");
        }
        if (!platform::IsValidSharedMemorySize(size)) {
            return Failure(platform::SharedMemoryError::InvalidSize, "invalid size");
        }
        return {};
    }
    static platform::SharedMemoryResult Mapped(const Object& object) {
        platform::SharedMemoryResult result;
        result.memory = std::make_unique<Mapping>(object);
        return result;
    }

    std::map<std::string, Object> objects_;
};

}  // namespace orvexa::test
