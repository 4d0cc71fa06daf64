#!/usr/bin/env bash
# Both formats of the GNOME Shell extension parse: the legacy script as a function body,
# the ES module by loading it in gjs, where only its imports of the shell's own modules
# may fail (they exist inside GNOME Shell only).
#
#   check_formats.sh GJS EXTENSION_BUILD_DIR
set -u
gjs=$1
dir=$2
uuid=vidurara@vidurara.org
rc=0

out=$("$gjs" -c "
  const [, bytes] = imports.gi.GLib.file_get_contents('$dir/legacy/$uuid/extension.js');
  new Function(new TextDecoder().decode(bytes));
  print('parsed');" 2>&1)
if [ "$out" != parsed ]; then
  echo "legacy format: $out" >&2
  rc=1
fi

out=$("$gjs" -m "$dir/module/$uuid/extension.js" 2>&1)
if echo "$out" | grep -q 'SyntaxError' || ! echo "$out" | grep -Eq 'ImportError|not found|Unable to load'; then
  echo "module format: $out" >&2
  rc=1
fi

for format in legacy module; do
  grep -q '"uuid": "'$uuid'"' "$dir/$format/$uuid/metadata.json" || { echo "$format: metadata.json" >&2; rc=1; }
done
exit $rc
