// A stand-in for the process environment, so tests choose the locale without touching the real one.
#pragma once

#include <map>
#include <string>

#include "catalogue/system_language.h"

namespace orvexa::test {

using FakeEnvironment = std::map<std::string, std::string, std::less<>>;

// The lookup reads `environment`, which must outlive it.
inline EnvironmentLookup LookupIn(const FakeEnvironment& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

}  // namespace orvexa::test
