// What an operation above the driver boundary gives back: the driver's status and, on failure,
// the name of the operation that failed, so a report can say which step went wrong. A status is
// never dropped silently: the type is [[nodiscard]], and a caller that has nothing to do with
// one says so, and why, through IgnoreStatus().
#pragma once

#include <string_view>

#include "gpu/driver_types.h"

namespace orvexa {

class [[nodiscard]] GpuStatus {
  public:
    // A success, or a bare driver status from a place that names no operation.
    // NOLINTNEXTLINE(google-explicit-constructor): statuses flow in from driver calls
    constexpr GpuStatus(DriverStatus code = status::kOk) : code_(code) {}
    // `operation` is a string literal ("slot-1 fan controller: mode write").
    constexpr GpuStatus(DriverStatus code, const char* operation)
        : code_(code), operation_(code == status::kOk ? "" : operation) {}

    // Callers that compare codes keep working with the bare status.
    // NOLINTNEXTLINE(google-explicit-constructor)
    constexpr operator DriverStatus() const { return code_; }

    [[nodiscard]] constexpr DriverStatus Code() const { return code_; }
    [[nodiscard]] constexpr bool Ok() const { return code_ == status::kOk; }
    // Empty for a success or where no operation was named.
    [[nodiscard]] constexpr std::string_view Operation() const { return operation_; }

  private:
    DriverStatus code_;
    const char* operation_ = "";
};

// Drops a status on purpose. `why` is for the reader: probes whose failure only means "absent",
// best-effort restores that go on after a failure, and the like.
constexpr void IgnoreStatus(DriverStatus /*result*/, std::string_view /*why*/) {}

}  // namespace orvexa
