// The run-at-logon entry, kept where the desktop looks for programs to start at logon.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvexa::platform {

class AutostartEntry {
  public:
    virtual ~AutostartEntry() = default;
    [[nodiscard]] virtual bool Write(const std::filesystem::path& program,
                                     std::string_view argument) = 0;
    [[nodiscard]] virtual std::optional<std::string> ReadExecLine() const = 0;
    virtual bool Delete() = 0;
};

[[nodiscard]] std::unique_ptr<AutostartEntry> MakeXdgAutostartEntry(
    const std::filesystem::path& configHome);
[[nodiscard]] std::filesystem::path DefaultConfigHome();

}  // namespace orvexa::platform
