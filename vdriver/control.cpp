/*
 * C entry points through which a test or tool drives the single VirtualDriver instance. Each
 * function forwards to VirtualDriver::Get() and maps the result to C conventions: 0 for success
 * and -1 for failure, with null pointers and out-of-range arguments refused before any call. Text
 * comes out through CopyOut, which returns the full length whatever the buffer size.
 */
#include "vdriver/control.h"

#include <cstring>
#include <string>

#include "vdriver/virtual_driver.h"

using orvexa::vdriver::DeviceState;
using orvexa::vdriver::TransferFault;
using orvexa::vdriver::VirtualDriver;

namespace {

// Copies at most size-1 bytes and always terminates, but returns the full length so a caller can
// spot truncation and retry with length+1. For example, "hello" into size 4 gives "hel" and
// returns 5; a null buffer or size 0 only returns the length.
size_t CopyOut(const std::string& text, char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) {
        const size_t count = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return text.size();
}

}  // namespace

extern "C" {

void ovd_reset(void) {
    VirtualDriver::Get().Reset();
}

int ovd_load_machine(const char* name_or_path) {
    if (name_or_path == nullptr) {
        return -1;
    }
    std::string error;
    return VirtualDriver::Get().LoadMachine(name_or_path, error) ? 0 : -1;
}

size_t ovd_last_error(char* buffer, size_t size) {
    return CopyOut(VirtualDriver::Get().LastError(), buffer, size);
}

int ovd_gpu_count(void) {
    return static_cast<int>(VirtualDriver::Get().GpuCount());
}

void ovd_use_virtual_time(void) {
    VirtualDriver::Get().UseVirtualTime();
}

void ovd_use_system_time(void) {
    VirtualDriver::Get().UseSystemTime();
}

void ovd_advance_time_ms(uint64_t milliseconds) {
    VirtualDriver::Get().AdvanceTime(std::chrono::milliseconds(milliseconds));
}

int ovd_set_reading(int gpu, const char* name, double value) {
    return name != nullptr && VirtualDriver::Get().SetReading(gpu, name, value) ? 0 : -1;
}

int ovd_release_reading(int gpu, const char* name) {
    // Releasing a reading is SetReading with an empty value.
    return name != nullptr && VirtualDriver::Get().SetReading(gpu, name, std::nullopt) ? 0 : -1;
}

int ovd_get_reading(int gpu, const char* name, double* value) {
    if (name == nullptr || value == nullptr) {
        return -1;
    }
    return VirtualDriver::Get().GetReading(gpu, name, *value) ? 0 : -1;
}

void ovd_fail_next_call(uint32_t interface_id, int32_t status) {
    VirtualDriver::Get().FailNextCall(interface_id, status);
}

void ovd_fail_next_transfer(int gpu, int port, int address, int32_t status) {
    VirtualDriver::Get().FailNextTransfer(TransferFault{gpu, port, address, status});
}

int ovd_set_device_state(int gpu, int port, int address, int state) {
    // Only 0, 1 or 2 reaches the cast to DeviceState; anything else returns -1 first.
    if (state < 0 || state > 2) {
        return -1;
    }
    const auto deviceState = static_cast<DeviceState>(state);
    return VirtualDriver::Get().SetDeviceState(gpu, port, address, deviceState) ? 0 : -1;
}

int ovd_peek_register(int gpu, int port, int address, int reg) {
    // The driver's int result is passed through unchanged.
    return VirtualDriver::Get().PeekRegister(gpu, port, address, reg);
}

int ovd_poke_register(int gpu, int port, int address, int reg, int value) {
    // The value must fit a byte before narrowing, so 256 is refused instead of becoming 0.
    if (value < 0 || value > 0xFF) {
        return -1;
    }
    const auto byte = static_cast<std::uint8_t>(value);
    return VirtualDriver::Get().PokeRegister(gpu, port, address, reg, byte) ? 0 : -1;
}

size_t ovd_event_count(void) {
    return VirtualDriver::Get().EventCount();
}

size_t ovd_event(size_t index, char* buffer, size_t size) {
    std::string line;
    // Returns 0 when EventAt finds nothing at `index`; otherwise the line's full length, as
    // CopyOut gives it.
    return VirtualDriver::Get().EventAt(index, line) ? CopyOut(line, buffer, size) : 0;
}

void ovd_record_events(int on) {
    VirtualDriver::Get().RecordEvents(on != 0);
}

int ovd_reset_shared_cards(const char* machine_name_or_path) {
    if (machine_name_or_path == nullptr) {
        return -1;
    }
    return VirtualDriver::Get().ResetSharedCards(machine_name_or_path) ? 0 : -1;
}

void ovd_clear_events(void) {
    VirtualDriver::Get().ClearEvents();
}

void ovd_set_trace_path(const char* path) {
    // A null path is passed as the empty string.
    VirtualDriver::Get().SetTracePath(path != nullptr ? path : "");
}

uint32_t ovd_query_count(uint32_t interface_id) {
    return VirtualDriver::Get().QueryCount(interface_id);
}

void ovd_hide_function(uint32_t interface_id, int hidden) {
    // Any nonzero `hidden`, like `on` and `hold` nearby, counts as true.
    VirtualDriver::Get().SetHidden(interface_id, hidden != 0);
}

uint32_t ovd_hook_pairs(void) {
    return VirtualDriver::Get().HookPairs();
}

void ovd_hold_calls(uint32_t interface_id, int hold) {
    VirtualDriver::Get().HoldCalls(interface_id, hold != 0);
}

uint32_t ovd_held_count(uint32_t interface_id) {
    return VirtualDriver::Get().HeldCount(interface_id);
}

void ovd_invalidate_handles(void) {
    VirtualDriver::Get().InvalidateHandles();
}

}  // extern "C"
