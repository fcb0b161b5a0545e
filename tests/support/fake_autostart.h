// The run-at-logon entry in memory, for start-up and settings logic: it keeps the Exec value the
// real entry would read back (program path in double quotes when it holds a blank) and can be
// told to fail its writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/autostart.h"

namespace orvexa::test {

class FakeAutostart final : public platform::AutostartEntry {
  public:
    bool Write(const std::filesystem::path& program, std::string_view argument) override {
        ++writes;
        if (failWrites) {
            return false;
        }
        const std::string path = program.string();
        std::string exec = path.find(' ') != std::string::npos ? '"' + path + '"' : path;
        if (!argument.empty()) {
            exec += ' ';
            exec += argument;
        }
        execLine = exec;
        return true;
    }
    std::optional<std::string> ReadExecLine() const override { return execLine; }
    bool Delete() override {
        ++deletes;
        execLine.reset();
        return true;
    }

    std::optional<std::string> execLine;  // none: no entry
    bool failWrites = false;
    int writes = 0;
    int deletes = 0;
};

}  // namespace orvexa::test
