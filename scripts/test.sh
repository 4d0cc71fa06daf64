#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the whole test suite
# headless, then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the suite once more: any sanitizer report fails it. Every GUI test gets its own
# virtual X server with a compositing and a window manager on a free display number
# (tests/xsession.sh); the user's display is never used.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE

echo "== format"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Everything the suite starts lives in one process group, so that whatever a failing
# or hanging test leaves behind is stopped here.
group=
stop_group() { [ -n "$group" ] && kill -TERM -- "-$group" 2>/dev/null || true; }
trap stop_group EXIT
trap 'stop_group; exit 143' INT TERM

# suite BUILD_DIR [ctest options...]
suite() {
  local dir=$1 rc
  shift
  setsid ctest --test-dir "$dir" --output-on-failure --timeout 300 -j"$(nproc)" "$@" &
  group=$!
  set +e
  wait "$group"
  rc=$?
  set -e
  group=
  return "$rc"
}

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
suite build

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIDURARA_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
# The fuzzer builds its own sanitized reader, and the package is built from the release
# configuration: neither gains from running twice.
suite build-asan -E '^(fuzz_prefs_reader|package_deb)$'
