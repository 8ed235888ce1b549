#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the tests of the serial link, the protocol, the servo operations, the simulated servo, the
# poll loop's wait check, a bus's call ended from another thread and
# the window's form on the headless widget set (no toolkit, so every thread is instrumented)
# with ThreadSanitizer and with AddressSanitizer (in build-tsan/ and build-asan/) and runs them. AddressSanitizer also
# runs the window's editor and parameter file tests, which drive the whole program against the
# simulated servo. (ThreadSanitizer does not: Qt's own thread pool is not instrumented, and its
# reports would bury ours.) Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
line=(serial_posix_driver serial_commx serial_commx_pty protocol_exchange protocol_image
  servo_operations servo_operations_pty sim_servo sim_port sim_program varnello-sim form_headless
  platform_poll_event_host bus_close)
window=(editor_unit editor_parameter_fields editor_device_operations editor_live_motion
  files_parameter_file files_window files_dialog files_ini_file_writer)
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
for sanitizer in thread address; do
  dir="build-${sanitizer:0:1}san"
  targets=("${line[@]}")
  tests='^(serial|protocol|servo|sim|form_headless|platform_poll|bus_close)[_.]'
  if [ "$sanitizer" = address ]; then
    targets+=("${window[@]}")
    tests='^(serial|protocol|servo|sim|form_headless|platform_poll|bus_close|editor|files)[_.]'
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNELLO_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" -R "$tests"
done
