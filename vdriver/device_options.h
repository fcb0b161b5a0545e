// A device model's parameters from the "options" of its description, each checked against the
// range the model accepts. Names the model never asks for are refused, so a misspelt option does
// not silently fall back to its default.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace orvexa::vdriver {

class DeviceOptions {
  public:
    explicit DeviceOptions(const std::map<std::string, double>& given) : given_(given) {}

    // The option as a whole number within [min, max], or `fallback` when the description leaves
    // it out. A value outside the range or with a fraction is a problem (and gives `fallback`).
    std::int64_t Integer(const std::string& name, std::int64_t fallback, std::int64_t min,
                         std::int64_t max);

    // After the model has asked for all its options: the first problem as
    // "options.<name>: <problem>", or empty when the options are fine.
    [[nodiscard]] std::string Problem() const;

  private:
    const std::map<std::string, double>& given_;
    std::set<std::string> known_;
    std::string problem_;
};

}  // namespace orvexa::vdriver
