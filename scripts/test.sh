#!/usr/bin/env bash
# The one test command: installs what is missing, configures, builds and runs
# every test; cross-builds the Windows library and runs its tests under Wine;
# then runs the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, the streaming tests under ThreadSanitizer, and
# the parsers' fuzz targets for a bounded time.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRIVO_BUILD_DIR:-$top/build}"
jobs="$(nproc)"

# Line tables are all a backtrace or a sanitizer report needs; full debug
# information made the build folders four times larger. The sanitized trees
# compile at -Og, as the sanitizers' guides advise a light optimisation: their
# tests then take half the processor time, for 1 % more compile time than -O0.
lean_debug=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
sanitized_debug=(-DCMAKE_C_FLAGS_DEBUG="-Og -g1" -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1")

# A CI machine shares its disk with others: once a stage's tests have passed,
# its build folder is dropped but for the test logs and screenshots.
stage_done() {
  df -h "$build" | tail -1
  [ "${CI:-}" = true ] || return 0
  find "$1" -type f ! -name '*.png' ! -path '*/Testing/*' -delete
}

"$top/scripts/install-deps.sh"

# Each stage's tests run while the later stages' trees build behind them at the lowest priority: the tests keep
# the processors they want, and the builds take what the tests leave idle (many wait on frames, windows or
# servers). A stage runs its tests once its tree is built; its build's output is printed there.
stage() { echo "== $* ($(date +%T))"; }

configure_main() {
  # The conformance runs in the main stage: the short form on every product id, the whole form on one of each
  # model family and raw pattern (BRIVO_CONFORMANCE_FULL=all runs it on every id;
  # sdk/testing/conformance/products.cmake).
  cmake -S "$top" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVO_BENCH=ON "${lean_debug[@]}" \
    -DBRIVO_CONFORMANCE_FULL="${BRIVO_CONFORMANCE_FULL:-ci}" >/dev/null
}

# The later trees are configured in the background, each before its build (the Windows tree's dependencies are
# fetched and built there too), so that the main build starts at once.
configure_later() {
  case "$1" in
    windows)
      "$top/scripts/windows-deps.sh" "$build/windows-deps" &&
        cmake -S "$top" -B "$build/windows" -G Ninja \
          -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DBRIVO_WINDOWS_DEPS="$build/windows-deps" "${lean_debug[@]}" >/dev/null ;;
    asan)
      cmake -S "$top" -B "$build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVO_BENCH=OFF -DBRIVO_SANITIZE=address \
        "${sanitized_debug[@]}" >/dev/null ;;
    tsan)
      cmake -S "$top" -B "$build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVO_BENCH=OFF -DBRIVO_SANITIZE=thread \
        "${sanitized_debug[@]}" >/dev/null ;;
    fuzz)
      # -O1, as fuzzing builds usually are: it compiles faster than -O2, and the runs are bounded in time.
      CC=clang CXX=clang++ cmake -S "$top" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRIVO_BENCH=OFF -DBRIVO_FUZZ=ON -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null ;;
  esac
}

# The trees the background builds, in the order their tests run, with the target each stage's tests need.
later_trees=(windows:all asan:unit_tests tsan:stream_tests)
fuzz=
if compgen -G "$top/sdk/fuzz/*_fuzz.cpp" >/dev/null; then
  fuzz=1
  later_trees+=(fuzz:fuzzers)
fi

build_later_trees() {
  local idle=(nice -n 19)
  if ionice -c 3 true 2>/dev/null; then idle+=(ionice -c 3); fi
  for tree in "${later_trees[@]}"; do
    local dir="$build/${tree%%:*}" rc=0
    { configure_later "${tree%%:*}" && "${idle[@]}" cmake --build "$dir" -j "$jobs" --target "${tree#*:}"; } \
      >"$dir.build.log" 2>&1 || rc=$?
    echo "$rc" >"$dir.built"
  done
}

# Waits for the background build of a tree, prints its output and stops the run if it failed.
built() {
  local dir="$build/$1"
  while [ ! -e "$dir.built" ]; do
    if ! kill -0 "$later_pid" 2>/dev/null && [ ! -e "$dir.built" ]; then
      echo "the build of $1 ended without a result" >&2
      exit 1
    fi
    sleep 2
  done
  cat "$dir.build.log"
  local rc
  rc="$(cat "$dir.built")"
  [ "$rc" = 0 ] || { echo "the build of $1 failed ($rc)" >&2; exit 1; }
}

stage "configure the main tree"
configure_main
for tree in "${later_trees[@]}"; do rm -f "$build/${tree%%:*}.built"; done

stage "build and run every test"
cmake --build "$build/main" -j "$jobs"
# In a process group of its own, so that a failed stage stops its compilers too.
set -m
build_later_trees &
later_pid=$!
set +m
trap 'kill -- "-$later_pid" 2>/dev/null || true' EXIT
ctest --test-dir "$build/main" -j "$jobs" --output-on-failure --no-tests=error --timeout 300
stage_done "$build/main"

stage "Windows library (mingw-w64) and its tests under Wine"
built windows
ctest --test-dir "$build/windows" -j "$jobs" -L windows --output-on-failure --no-tests=error --timeout 300
stage_done "$build/windows"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
built asan
LSAN_OPTIONS="suppressions=$top/scripts/lsan-qt.supp" \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build/asan" -j "$jobs" -L unit --output-on-failure --no-tests=error --timeout 600
stage_done "$build/asan"

stage "streaming tests under ThreadSanitizer"
built tsan
TSAN_OPTIONS="suppressions=$top/scripts/tsan-libs.supp:halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir "$build/tsan" -j "$jobs" -L stream --output-on-failure --no-tests=ignore --timeout 600
stage_done "$build/tsan"
if [ -n "$fuzz" ]; then
  stage "fuzz targets of the parsers, bounded runs and kept crash inputs"
  built fuzz
  ctest --test-dir "$build/fuzz" -j "$jobs" -L fuzz --output-on-failure --no-tests=error --timeout 300
  stage_done "$build/fuzz"
fi
wait "$later_pid"
stage "all tests passed"
