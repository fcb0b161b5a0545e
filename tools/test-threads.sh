#!/usr/bin/env bash
# Builds the thread tests with the thread sanitizer and runs them: the GPU table shared by a
# reader thread, the apply thread and a device worker; the fan rules shared by the reader and the
# interface thread; the refresh's reader thread. Part of CI; run it after changing locks.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "$(nproc)" --target orvexa_gpu_table_threads_tests \
    orvexa_fan_threads_tests orvexa_monitor_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --preset tsan --parallel "$(nproc)" -R 'GpuTableThreads\.|FanRulesThreads\.|RefreshReaderTest\.'
