#!/usr/bin/env bash
# Builds the tests of the serial link, the protocol and the simulated servo with ThreadSanitizer
# and with AddressSanitizer (in build-tsan/ and build-asan/) and runs them. Any report fails the
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(serial_posix_driver serial_commx serial_commx_pty protocol_exchange protocol_image
  protocol_detection protocol_detection_pty sim_servo sim_program varnello-sim)
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
for sanitizer in thread address; do
  dir="build-${sanitizer:0:1}san"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNELLO_SANITIZE="$sanitizer" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" -R '^(serial|protocol|sim)_'
done
