#!/usr/bin/env bash
# Builds the Debian package vidurara_<version>_<arch>.deb into build-deb/ (or
# VIDURARA_PACKAGE_BUILD_DIR): installs what
# is missing, builds the program alone with Debian's hardening flags, packs everything
# `cmake --install` installs (dependencies computed by dpkg-shlibdeps) and checks the
# package with lintian. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
out=${VIDURARA_PACKAGE_BUILD_DIR:-build-deb}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Build type None: the compiler and linker flags are exactly Debian's.
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out" -j"$(nproc)"
rm -f "$out"/vidurara_*.deb
(cd "$out" && cpack -G DEB >cpack.log) || { cat "$out/cpack.log" >&2; exit 1; }

deb=$(ls "$out"/vidurara_*.deb)
lintian --fail-on error,warning --info --display-info "$deb" >&2
realpath "$deb"
