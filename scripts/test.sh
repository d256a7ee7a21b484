#!/usr/bin/env bash
# The one test command: installs what is missing, configures, builds and runs
# every test; cross-builds the Windows library and runs its tests under Wine;
# then runs the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer and the streaming tests under ThreadSanitizer.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRIVO_BUILD_DIR:-$top/build}"
jobs="$(nproc)"

# Line tables are all a backtrace or a sanitizer report needs; full debug
# information made the build folders four times larger.
lean_debug=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# A CI machine shares its disk with others: once a stage's tests have passed,
# its build folder is dropped but for the test logs and screenshots.
stage_done() {
  df -h "$build" | tail -1
  [ "${CI:-}" = true ] || return 0
  find "$1" -type f ! -name '*.png' ! -path '*/Testing/*' -delete
}

"$top/scripts/install-deps.sh"

echo "== build and run every test"
# The conformance runs here: the short form on every product id, the whole form on one of each model family and raw
# pattern (BRIVO_CONFORMANCE_FULL=all runs it on every id; sdk/testing/conformance/products.cmake).
cmake -S "$top" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVO_BENCH=ON "${lean_debug[@]}" \
  -DBRIVO_CONFORMANCE_FULL="${BRIVO_CONFORMANCE_FULL:-ci}" >/dev/null
cmake --build "$build/main" -j "$jobs"
ctest --test-dir "$build/main" -j "$jobs" --output-on-failure --no-tests=error --timeout 300
stage_done "$build/main"

echo "== Windows library (mingw-w64) and its tests under Wine"
"$top/scripts/windows-deps.sh" "$build/windows-deps"
cmake -S "$top" -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVO_WINDOWS_DEPS="$build/windows-deps" >/dev/null
cmake --build "$build/windows" -j "$jobs"
ctest --test-dir "$build/windows" -j "$jobs" -L windows --output-on-failure --no-tests=error --timeout 300
stage_done "$build/windows"

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVO_BENCH=OFF -DBRIVO_SANITIZE=address "${lean_debug[@]}" >/dev/null
cmake --build "$build/asan" -j "$jobs"
LSAN_OPTIONS="suppressions=$top/scripts/lsan-qt.supp" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build/asan" -j "$jobs" -L unit --output-on-failure --no-tests=error --timeout 600
stage_done "$build/asan"

echo "== streaming tests under ThreadSanitizer"
cmake -S "$top" -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVO_BENCH=OFF -DBRIVO_SANITIZE=thread "${lean_debug[@]}" >/dev/null
cmake --build "$build/tsan" -j "$jobs"
TSAN_OPTIONS="suppressions=$top/scripts/tsan-libs.supp:halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir "$build/tsan" -j "$jobs" -L stream --output-on-failure --no-tests=ignore --timeout 600
stage_done "$build/tsan"
if compgen -G "$top/sdk/fuzz/*_fuzz.cpp" >/dev/null; then
  echo "== fuzz targets of the parsers, bounded runs and kept crash inputs"
  CC=clang CXX=clang++ cmake -S "$top" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIVO_BENCH=OFF -DBRIVO_FUZZ=ON "${lean_debug[@]}" >/dev/null
  cmake --build "$build/fuzz" -j "$jobs" --target fuzzers
  ctest --test-dir "$build/fuzz" -j "$jobs" -L fuzz --output-on-failure --no-tests=error --timeout 300
  stage_done "$build/fuzz"
fi
echo "== all tests passed"
