#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice: once as
# released (warnings are errors), once with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report fails the run); then the tests labelled threads with ThreadSanitizer; then the
# Windows programs, cross-built and tested under Wine (scripts/test-windows.sh); then runs
# each fuzz target for a short bounded time, then builds the Debian package and installs,
# uses and purges it on this machine.
# Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=common.sh
source "$root/scripts/common.sh"

# What the suite uses: the compilers and CMake, GoogleTest, clang's fuzzer runtime for the
# fuzz targets, the locale tools for the 8-bit locale, md5sum as an independent oracle,
# setpriv for the rows that must run without root's privileges, and Qt 6 Widgets with its
# offscreen platform and a font for the administration window and its tests; Google
# Benchmark so the release build compiles the benchmarks too and none of them rots; SIMDe's
# portable intrinsics, to run the AVX-512 kernel's source on processors without AVX-512.
install_packages build-essential cmake g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev \
  libsimde-dev locales coreutils util-linux qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
ensure_latin1_locale

jobs="$(build_jobs)"

run_suite() {
  local build="$1"
  shift
  cmake -S "$root" -B "$build" -DTRESSIK_WERROR=ON -DTRESSIK_TESTS=ON -DTRESSIK_ADMIN=ON "$@"
  cmake --build "$build" -j "$jobs"
  (cd "$build" && ctest --output-on-failure -j "$jobs")
}

echo "=== Release build (g++), warnings as errors"
run_suite "$root/build-test" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DTRESSIK_BENCH=ON

echo "=== Sanitizer build (clang++), AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Leaks inside Qt's and fontconfig's own caches (never ours) are listed in the suppressions.
export LSAN_OPTIONS="suppressions=$root/tests/admin/lsan-qt.supp:print_suppressions=0"
run_suite "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTRESSIK_SANITIZE=ON

echo "=== ThreadSanitizer build (clang++): the tests labelled threads"
# Any report fails: in-process tests exit with TSan's code, and a checker started by a
# process test writes the report to its standard error, which those tests require empty.
# Only what that label runs is built (tests_threads: its programs and what they start).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
tsan_build="$root/build-tsan"
cmake -S "$root" -B "$tsan_build" -DTRESSIK_WERROR=ON -DTRESSIK_TESTS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTRESSIK_SANITIZE_THREAD=ON
cmake --build "$tsan_build" -j "$jobs" --target tests_threads
(cd "$tsan_build" && ctest --output-on-failure --no-tests=error -j "$jobs" -L threads)

echo "=== Windows programs, cross-built with MinGW-w64 and tested under Wine"
bash "$root/scripts/test-windows.sh"

echo "=== Fuzz targets, a short bounded run each"
bash "$root/scripts/fuzz.sh" "${TRESSIK_FUZZ_SECONDS:-30}"

echo "=== Debian package: built, checked by lintian, installed, used, removed and purged"
bash "$root/scripts/package-check.sh"

echo "=== All tests passed in both builds, fuzz targets clean, package checks passed"
