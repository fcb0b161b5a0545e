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
   The trace file is taken anew from ORVEXA_VDRIVER_TRACE. Events are recorded from now on
   (see ovd_record_events). This process leaves the shared cards; the shared object itself stays
   (see ovd_reset_shared_cards). */
OVD_EXPORT void ovd_reset(void);

/* Loads a description by name (program folder's machines/<name>.json) or by path.
   0 on success; -1 with the reason (file and field) in ovd_last_error. A machine loaded this way
   starts as described and its cards are this process's own: only the program's own start (the
   first driver initialisation without a loaded machine) shares the cards with other programs. */
OVD_EXPORT int ovd_load_machine(const char* name_or_path);

/* The program's start shares the cards' kept state (power and thermal policies, manual fan
   level, clock controls, device registers) with every other program that starts on the same
   description, live: what one writes, the others see at their next call on that card, and no
   program's exit undoes another's writes. ORVEXA_VDRIVER_STATE chooses where: unset, a
   shared-memory object for this user and description, gone when the machine restarts; "off",
   nothing is shared; any other value, the regular file of that path, mapped shared.
   This removes that object for the description given (name or path, as ORVEXA_MACHINE takes
   it), so the next program start finds the cards as described. Programs still running keep the
   cards they share. 0 when nothing is left there, -1 otherwise. */
OVD_EXPORT int ovd_reset_shared_cards(const char* machine_name_or_path);
/* Copies the last error into buffer; returns its full length. */
OVD_EXPORT size_t ovd_last_error(char* buffer, size_t size);
OVD_EXPORT int ovd_gpu_count(void);

/* Time: the model follows the system clock until virtual time is chosen. Each GPU's model moves
   on when a call is made on that GPU; advancing virtual time moves every GPU. */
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

/* Recorded events, one trace line each. Nothing is recorded at program start: recording starts
   with ovd_reset or ovd_record_events(1) and stops with ovd_record_events(0). The record keeps
   the newest 100000 lines; older ones are dropped. */
OVD_EXPORT size_t ovd_event_count(void);
/* Copies event `index` (0: the oldest line kept) into buffer; returns its full length, or 0 when
   there is no such event. */
OVD_EXPORT size_t ovd_event(size_t index, char* buffer, size_t size);
OVD_EXPORT void ovd_clear_events(void);
OVD_EXPORT void ovd_record_events(int on);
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
