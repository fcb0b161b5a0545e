/* The virtual driver's control interface for tests and tools. The program never calls it.
   Every function is exported with the "ovd_" prefix and a plain C interface. */
#ifndef ORVEXA_VDRIVER_CONTROL_H
#define ORVEXA_VDRIVER_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OVD_EXPORT __attribute__((visibility("default")))

/* Forgets the machine, faults, holds, hidden ids, events and counters; system time again.
   The trace file is taken anew from ORVEXA_VDRIVER_TRACE. */
OVD_EXPORT void ovd_reset(void);

/* Loads a description by name (program folder's machines/<name>.json) or by path.
   0 on success; -1 with the reason (file and field) in ovd_last_error. */
OVD_EXPORT int ovd_load_machine(const char* name_or_path);
/* Copies the last error into buffer; returns its full length. */
OVD_EXPORT size_t ovd_last_error(char* buffer, size_t size);
OVD_EXPORT int ovd_gpu_count(void);

/* Time: the model follows the system clock until virtual time is chosen. */
OVD_EXPORT void ovd_use_virtual_time(void);
OVD_EXPORT void ovd_use_system_time(void);
OVD_EXPORT void ovd_advance_time_ms(uint64_t milliseconds);

/* Readings by name: temperature, load, graphicsClock, memoryClock, power, fanLevel, fanRpm.
   Set pins a value; release lets the model move it again. 0 on success, -1 for a bad name/GPU. */
OVD_EXPORT int ovd_set_reading(int gpu, const char* name, double value);
OVD_EXPORT int ovd_release_reading(int gpu, const char* name);
OVD_EXPORT int ovd_get_reading(int gpu, const char* name, double* value);

/* Faults: the next call of an interface id, or the next transfer to a device (gpu, port or
   address -1 match any), fails with the status given. Faults queue up in order. */
OVD_EXPORT void ovd_fail_next_call(uint32_t interface_id, int32_t status);
OVD_EXPORT void ovd_fail_next_transfer(int gpu, int port, int address, int32_t status);

/* Devices: state 0 absent, 1 present, 2 present and refusing (NACK). */
OVD_EXPORT int ovd_set_device_state(int gpu, int port, int address, int state);
/* Register contents without a transfer; peek gives -1 when there is no such device. */
OVD_EXPORT int ovd_peek_register(int gpu, int port, int address, int reg);
OVD_EXPORT int ovd_poke_register(int gpu, int port, int address, int reg, int value);

/* Recorded events, one trace line each. */
OVD_EXPORT size_t ovd_event_count(void);
/* Copies event `index` into buffer; returns its full length, or 0 when there is no such event. */
OVD_EXPORT size_t ovd_event(size_t index, char* buffer, size_t size);
OVD_EXPORT void ovd_clear_events(void);
/* Appends every event to the file from now on (empty or NULL: no file). */
OVD_EXPORT void ovd_set_trace_path(const char* path);

/* The entry point's bookkeeping: how often an id was asked for; ids it pretends not to have. */
OVD_EXPORT uint32_t ovd_query_count(uint32_t interface_id);
OVD_EXPORT void ovd_hide_function(uint32_t interface_id, int hidden);
/* How many before/after hook pairs with matching context the program made. */
OVD_EXPORT uint32_t ovd_hook_pairs(void);

/* Held calls block on entry until released; ovd_held_count tells how many are waiting. */
OVD_EXPORT void ovd_hold_calls(uint32_t interface_id, int hold);
OVD_EXPORT uint32_t ovd_held_count(uint32_t interface_id);

/* Every GPU handle handed out so far becomes stale, as after a driver reset. */
OVD_EXPORT void ovd_invalidate_handles(void);

#ifdef __cplusplus
}
#endif

#endif
