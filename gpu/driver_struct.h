// Versioned driver structures as the program hands them to the driver: zero-filled, with the
// version word (size | version << 16) set.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "gpu/driver_types.h"

namespace orvexa {

// On the stack, for the small structures. `size` is smaller than sizeof(T) for the older version
// of a structure that grew.
template <typename T>
T ZeroedDriverStruct(std::uint32_t version, std::size_t size = sizeof(T)) {
    T value;
    std::memset(&value, 0, sizeof(T));
    value.version = MakeStructVersion(size, version);
    return value;
}

// On the heap, for the structures of several kilobytes.
template <typename T>
std::unique_ptr<T> NewDriverStruct(std::uint32_t version, std::size_t size = sizeof(T)) {
    auto value = std::make_unique<T>();
    std::memset(value.get(), 0, sizeof(T));
    value->version = MakeStructVersion(size, version);
    return value;
}

}  // namespace orvexa
