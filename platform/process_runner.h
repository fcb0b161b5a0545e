// Starting a helper program without a window and without waiting for it.
#pragma once

#include <string>
#include <vector>

namespace orvexa::platform {

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Starts `program` (a full path) in `workingFolder`; false when it could not be started.
    virtual bool StartDetached(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& workingFolder) = 0;
};

ProcessRunner& SystemProcessRunner();

}  // namespace orvexa::platform
