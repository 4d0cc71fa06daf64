#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the whole test suite
# headless, then builds again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the suite once more: any sanitizer report fails it. Then it builds and runs the
# suite again in a root of each newer Debian release (scripts/root.sh), with that
# release's compiler, Qt, X server and GNOME Shell, warnings as errors. Every GUI test
# gets its own virtual X server with a compositing and a window manager on a free
# display number (tests/xsession.sh); the user's display is never used.
#
#   scripts/test.sh           this machine, then every release in ROOT_RELEASES
#   scripts/test.sh --here    this machine only
#   scripts/test.sh --in-root what root.sh runs inside a root: build and suite
set -euo pipefail
cd "$(dirname "$0")/.."

# The releases after this machine's that presenters run.
ROOT_RELEASES=(trixie forky)

mode=all
case "${1:-}" in
  "") ;;
  --here) mode=here ;;
  --in-root) mode=in-root ;;
  *) echo "usage: $0 [--here]" >&2; exit 2 ;;
esac

scripts/deps.sh test
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE

# Everything the suite starts lives in one process group, so that whatever a failing
# or hanging test leaves behind is stopped here.
group=
makers=()
stop_group() {
  local g
  for g in $group "${makers[@]}"; do kill -TERM -- "-$g" 2>/dev/null || true; done
}
trap stop_group EXIT
trap 'stop_group; exit 143' INT TERM

# in_group COMMAND...: runs COMMAND in a process group of its own and returns its status.
in_group() {
  local rc
  setsid "$@" &
  group=$!
  set +e
  wait "$group"
  rc=$?
  set -e
  group=
  return "$rc"
}

# suite BUILD_DIR [ctest options...]
suite() {
  local dir=$1
  shift
  in_group ctest --test-dir "$dir" --output-on-failure --timeout 300 -j"$(nproc)" "$@"
}

if [ "$mode" = in-root ]; then
  # The source is a fresh copy each time; the builds stay in the root, incremental.
  build=/build/${VIDURARA_ROOT_SLOT:-vidurara}
  export VIDURARA_PACKAGE_BUILD_DIR=$build-deb
  . /etc/os-release
  echo "== build and test on Debian ${VERSION_CODENAME:-$VERSION_ID}, warnings as errors:" \
    "g++ $(g++ -dumpfullversion), Qt $(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+-].*//')," \
    "$(gnome-shell --version)"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIDURARA_WERROR=ON |
    grep 'GNOME Shell extension' || true
  cmake --build "$build" -j"$(nproc)"
  suite "$build"
  exit
fi

here=$(. /etc/os-release && echo "Debian ${VERSION_CODENAME:-$VERSION_ID} (this machine)")
failed=()
passed=()

# Roots not made yet are made meanwhile: that is mostly waiting for the network and
# the disk.
if [ "$mode" = all ] && { [ "$(id -u)" = 0 ] || sudo -n true 2>/dev/null; }; then
  for release in "${ROOT_RELEASES[@]}"; do
    setsid scripts/root.sh "$release" </dev/null &
    makers+=($!)
  done
fi

echo "== format"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== build and test on $here"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
suite build || failed+=("$here")

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer on $here"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIDURARA_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
(
  export ASAN_OPTIONS=detect_leaks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
  # The fuzzer builds its own sanitized reader, and the package is built from the
  # release configuration: neither gains from running twice.
  suite build-asan -E '^(fuzz_prefs_reader|package_deb)$'
) || failed+=("$here, sanitizers")

[ ${#failed[@]} -gt 0 ] || passed+=("$here")

if [ "$mode" = all ]; then
  for i in "${!ROOT_RELEASES[@]}"; do
    release=${ROOT_RELEASES[$i]}
    [ -z "${makers[$i]:-}" ] || wait "${makers[$i]}" || true
    echo "== Debian $release, in a root of its own"
    rc=0
    in_group scripts/root.sh "$release" scripts/test.sh --in-root || rc=$?
    if [ "$rc" = 77 ]; then
      echo "== Debian $release: skipped"
    elif [ "$rc" != 0 ]; then
      failed+=("Debian $release")
    else
      passed+=("Debian $release")
    fi
  done
fi

[ ${#passed[@]} -eq 0 ] || printf '== passed on: %s\n' "${passed[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  printf '== FAILED on: %s\n' "${failed[@]}"
  exit 1
fi
