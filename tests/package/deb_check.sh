#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh, lintian included), installs it into this
# machine with apt-get, checks that everything is where the desktop looks for it, runs the
# installed program in a private X session, purges the package and checks that nothing
# of it is left. The machine is left as it was found: when Vidurara is installed already,
# or a file of the package exists, nothing is installed and the test is skipped.
#
#   deb_check.sh SOURCE_DIR WORK_DIR XSESSION INSTALLED_PROGRAM_CHECK
set -euo pipefail
src=$1 work=$2 xsession=$3 gui_check=$4
pkg=vidurara
id=org.vidurara.Vidurara
uuid=vidurara@vidurara.org
fail() { echo "package: $*" >&2; exit 1; }
skip() { echo "package: skipped: $*"; exit 77; }
step() { echo "package: [${SECONDS}s] $*"; }
status() { dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true; }
known() { [ -n "$(status)" ] && [ "$(status)" != not-installed ]; }
# Whether dpkg installs `path` here: slim images drop manual pages and documentation with
# path-exclude filters (the last matching filter wins).
dpkg_keeps() {
  local keep=1 kind pattern
  while read -r kind pattern; do
    # shellcheck disable=SC2053 # the pattern is a glob
    [[ $1 == $pattern ]] && { [ "$kind" = path-include ] && keep=1 || keep=0; }
  done < <(cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null |
    sed -n 's/^\(path-\(ex\|in\)clude\)[= ]\(.*\)/\1 \3/p')
  [ "$keep" = 1 ]
}

known && skip "$pkg is on this machine already ($(status)); the user's copy is left alone"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
  as_root=(sudo -n)
fi
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)

rm -rf "$work"
mkdir -p "$work"
step "building the package"
"$src/scripts/package.sh" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log" >&2; fail "scripts/package.sh failed"; }
grep -E '^[EWIPXO]: ' "$work/package.log" || true # lintian's findings, all below warning
deb=$(tail -n1 "$work/package.log")
version=$(sed -n 's/^project(Vidurara VERSION \([^ ]*\) .*/\1/p' "$src/CMakeLists.txt")
[ "$(basename "$deb")" = "${pkg}_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "unexpected package name $deb (version $version)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: Depends: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks the Qt libraries"
grep -q 'qt6-qpa-plugins' <<<"$depends" || fail "Depends lacks Qt's platform plugins"
! grep -qE -- '-dev\b|cmake|g\+\+' <<<"$depends" || fail "Depends names a build-only package"

# What the package would add to this machine; nothing of it may exist yet but folders.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's#^\./#/#; s#/$##' | grep -v '^/*$' >"$work/contents"
: >"$work/new-paths"
while read -r p; do
  if [ -e "$p" ] || [ -L "$p" ]; then
    if [ ! -d "$p" ] || [ -L "$p" ]; then
      skip "$p exists already; installing would replace it"
    fi
  else
    echo "$p" >>"$work/new-paths"
  fi
done <"$work/contents"
grep -qx /usr/bin/vidurara "$work/new-paths" || fail "the package has no /usr/bin/vidurara"

# Packages apt would add with it are removed again with it.
mapfile -t extra < <("${apt[@]}" install -s --no-install-recommends "$deb" 2>/dev/null |
  sed -n 's/^Inst \([^ ]*\) .*/\1/p' | grep -vx "$pkg" || true)
[ ${#extra[@]} -eq 0 ] || echo "package: apt adds ${extra[*]}; they are purged afterwards"

installed=0
purge() { "${apt[@]}" purge -y -qq "$pkg" "${extra[@]}" >"$work/purge.log" 2>&1; }
cleanup() { [ "$installed" = 0 ] || purge || cat "$work/purge.log" >&2; }
trap cleanup EXIT
trap 'exit 143' INT TERM
step "apt-get install $deb"
installed=1
"${apt[@]}" install -y -qq --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get install failed"; }
[ "$(status)" = installed ] || fail "dpkg reports $pkg as '$(status)' after installing"

# Each file where the desktop looks for it (the XDG data folders, the system-wide GNOME
# Shell extensions), listed by dpkg as the package's own.
dpkg -L "$pkg" >"$work/installed"
desktop=/usr/share/applications/$id.desktop
metainfo=/usr/share/metainfo/$id.metainfo.xml
expected=("$desktop" "$metainfo" /usr/bin/vidurara /usr/share/man/man1/vidurara.1.gz
  "/usr/share/doc/$pkg/copyright" "/usr/share/doc/$pkg/changelog.gz")
extension=/usr/share/gnome-shell/extensions/$uuid
expected+=("$extension/metadata.json" "$extension/extension.js")
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
expected+=("/usr/share/icons/hicolor/scalable/apps/$icon_name.svg")
for f in "${expected[@]}"; do
  dpkg_keeps "$f" || { echo "package: $f is filtered out by dpkg here"; continue; }
  grep -qxF "$f" "$work/installed" || fail "$f is not in the package"
  [ -s "$f" ] || fail "$f is not installed"
done
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
[ "$(env -i PATH=/usr/local/bin:/usr/bin:/bin sh -c "command -v '$exec_name'")" = /usr/bin/vidurara ] ||
  fail "the desktop entry's Exec=$exec_name does not start /usr/bin/vidurara"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
if command -v man >/dev/null && dpkg_keeps /usr/share/man/man1/vidurara.1.gz; then
  [ "$(man -w vidurara)" = /usr/share/man/man1/vidurara.1.gz ] || fail "man does not find vidurara(1)"
fi
head -n1 /usr/share/doc/$pkg/copyright |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -qx 'License: Expat' /usr/share/doc/$pkg/copyright || fail "the copyright file names no licence"
python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["uuid"] != sys.argv[2])' \
  "$extension/metadata.json" "$uuid" || fail "$extension/metadata.json does not name $uuid"
# The extension is one this machine's shell loads: its metadata names the shell's major
# version (anything else is refused as out of date), in the shell's format (45 and later
# load only an ES module).
if shell=$(gnome-shell --version 2>/dev/null) && [[ $shell =~ ([0-9]+)\.[0-9] ]]; then
  major=${BASH_REMATCH[1]}
  python3 -c 'import json, sys; sys.exit(sys.argv[2] not in json.load(open(sys.argv[1]))["shell-version"])' \
    "$extension/metadata.json" "$major" || fail "the extension is not for this machine's $shell"
  module=0
  grep -q '^export default ' "$extension/extension.js" && module=1
  [ "$module" = "$((major >= 45))" ] || fail "the extension's format is not the one $shell loads"
  echo "package: the extension is for $shell"
fi

step "running the installed /usr/bin/vidurara"
VIDURARA_INSTALLED_PROGRAM=/usr/bin/vidurara bash "$xsession" -- "$gui_check" ||
  fail "the installed program did not start, draw and close cleanly"

step "apt-get purge $pkg"
purge || { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
installed=0
! known || fail "dpkg still knows $pkg after purging: $(status)"
left=$(while read -r p; do if [ -e "$p" ] || [ -L "$p" ]; then echo "$p"; fi; done <"$work/new-paths")
[ -z "$left" ] || fail "left after purging: $left"
step "done: installed, ran and purged without a trace"
