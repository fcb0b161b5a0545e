// One instance per machine.
#pragma once

#include <filesystem>
#include <memory>

namespace orvexa::platform {

enum class InstanceClaim { First, HeldBySameUser, HeldByOtherUser, Unavailable };

class InstanceLock {
  public:
    virtual ~InstanceLock() = default;
    [[nodiscard]] virtual InstanceClaim Claim() = 0;
    virtual void Release() = 0;
};

[[nodiscard]] std::unique_ptr<InstanceLock> MakeInstanceLock(const std::filesystem::path& lockFile);
[[nodiscard]] std::filesystem::path DefaultInstanceLockFile();

}  // namespace orvexa::platform
