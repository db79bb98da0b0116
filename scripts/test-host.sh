#!/usr/bin/env bash
# Builds the host and runs its tests through CTest: once as built
# (build/host), once with AddressSanitizer + UndefinedBehaviorSanitizer
# (build/host-asan), and the tests that need no window once more with
# ThreadSanitizer (build/host-tsan: the file server, the many requests in
# parallel of tests/parallel, and whatever core tests join them); then a
# short fuzzing run of every fuzzer (when clang is there). Every part runs
# even when one before it failed.
#   KESTOVA_SANITIZERS=0     skips the sanitizer builds
#   KESTOVA_FUZZ_SECONDS=N   seconds per fuzzer (default 60; 0 skips)
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
jobs="${KESTOVA_JOBS:-$(nproc)}"
scripts/build-host.sh || exit 1
echo "-- host tests"
ctest --test-dir build/host --output-on-failure || status=1

# build_sanitized <dir> <sanitizers>: configures and builds one
# sanitizer build of the host.
build_sanitized() {
  local dir=$1 sanitizers=$2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S host -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTOVA_SANITIZE="$sanitizers" >/dev/null || return 1
  fi
  cmake --build "$dir" --parallel "$jobs" >"$dir/build.log" 2>&1 || { tail -n 40 "$dir/build.log"; return 1; }
}

if [ "${KESTOVA_SANITIZERS:-1}" != 0 ]; then
  # The core tests keep leak detection on. The window tests turn it off:
  # GTK and WebKit keep allocations for the life of the process on purpose.
  # Their start-up test preloads a library, which ASan then finds ahead of
  # its runtime; that order is harmless here.
  asan_common="abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
  ubsan="print_stacktrace=1:halt_on_error=1"
  echo "-- host tests with AddressSanitizer + UndefinedBehaviorSanitizer (build/host-asan)"
  if build_sanitized build/host-asan address,undefined; then
    ASAN_OPTIONS="$asan_common:detect_leaks=1" UBSAN_OPTIONS="$ubsan" \
      ctest --test-dir build/host-asan --output-on-failure -j "$jobs" -E '^app\.' || status=1
    ASAN_OPTIONS="$asan_common:detect_leaks=0:verify_asan_link_order=0" UBSAN_OPTIONS="$ubsan" \
      ctest --test-dir build/host-asan --output-on-failure -R '^app\.' || status=1
  else
    echo "!! the AddressSanitizer build failed"
    status=1
  fi

  echo "-- request-serving tests with ThreadSanitizer (build/host-tsan)"
  if build_sanitized build/host-tsan thread; then
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/host/tests/parallel/tsan.supp" \
      ctest --test-dir build/host-tsan --output-on-failure -j "$jobs" -E '^app\.' || status=1
  else
    echo "!! the ThreadSanitizer build failed"
    status=1
  fi
fi

if [ "${KESTOVA_FUZZ_SECONDS:-60}" != 0 ]; then
  if command -v clang++ >/dev/null; then
    KESTOVA_FUZZ_SECONDS="${KESTOVA_FUZZ_SECONDS:-60}" scripts/fuzz.sh || status=1
  else
    echo "!! clang++ not found: no fuzzing (scripts/install-deps.sh installs it)"
    status=1
  fi
fi
exit $status
