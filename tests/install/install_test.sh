#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses it as a user would: the programs run
# from another folder, the desktop entry and MIME types validate, the thumbnailer's command writes
# a picture of the asked size, and the Debian package holds what the prefix holds.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
cd "$elsewhere"
export SDL_VIDEODRIVER=offscreen

echo "- what is installed where"
for file in bin/morlith bin/morlith-info bin/morlith-render \
            "share/morlith/Data/US Ranger.x" "share/morlith/Data/Sample Scene.iwf" \
            share/applications/morlith.desktop share/mime/packages/morlith.xml \
            share/thumbnailers/morlith.thumbnailer \
            share/man/man1/morlith.1.gz share/man/man1/morlith-info.1.gz \
            share/man/man1/morlith-render.1.gz share/man/man1/morlith-convert.1.gz \
            bin/morlith-convert share/doc/morlith/copyright; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
for size in 16 32 48 64 128 256; do
  python3 "$here/png_check.py" "$prefix/share/icons/hicolor/${size}x${size}/apps/morlith.png" \
    "$size" "$size" $([ "$size" -ge 48 ] && echo --smooth) || fail "icon ${size}x${size}"
done

echo "- the installed programs, run from another folder"
"$prefix/bin/morlith-info" "$prefix/share/morlith/Data/US Ranger.x" >/dev/null \
  || fail "morlith-info of the installed start file"
"$prefix/bin/morlith-info" "$prefix/share/morlith/Data/Sample Scene.iwf" >/dev/null \
  || fail "morlith-info of the installed sample scene"
"$prefix/bin/morlith-render" "$prefix/share/morlith/Data/US Ranger.x" --out ranger.png \
  --size 160x120 || fail "morlith-render of the installed start file"
python3 "$here/png_check.py" ranger.png 160 120 || fail "morlith-render's picture"

# the viewer finds its start file in the prefix's data folder and keeps running until stopped
status=0
timeout 3 "$prefix/bin/morlith" >"$work/viewer.txt" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/viewer.txt" >&2; fail "the installed viewer ended ($status)"; }

echo "- the thumbnailer's command, as the file manager runs it"
exec_line="$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/morlith.thumbnailer")"
[ -n "$exec_line" ] || fail "the thumbnailer has no Exec line"
model="$source/tests/platform/d3dx9/xfile/models/test.x"
command="${exec_line//%s/128}"
command="${command//%i/\"$model\"}"
command="${command//%o/thumb.png}"
PATH="$prefix/bin:$PATH" eval "$command" || fail "the thumbnailer's command: $command"
python3 "$here/png_check.py" thumb.png 128 128 || fail "the thumbnail"

echo "- the desktop entry and the MIME types"
desktop-file-validate "$prefix/share/applications/morlith.desktop" \
  || fail "desktop-file-validate"
xmllint --noout "$prefix/share/mime/packages/morlith.xml" || fail "xmllint"
mkdir -p "$work/mime/packages"
cp "$prefix/share/mime/packages/morlith.xml" "$work/mime/packages/"
update-mime-database "$work/mime" || fail "update-mime-database"
grep -q 'model/x-directx:\*\.x' "$work/mime/globs" || fail "no glob for *.x"
grep -q 'model/x-iwf:\*\.iwf' "$work/mime/globs" || fail "no glob for *.iwf"
grep -q 'model/x-iwf:\*\.bwf' "$work/mime/globs" || fail "no glob for *.bwf"
grep -aq 'xof ' "$work/mime/magic" || fail "no magic for .x"
grep -aq 'IIWF' "$work/mime/magic" || fail "no magic for IWF"

echo "- the Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null \
  || fail "cpack"
deb="$(ls "$work"/package/morlith_*_amd64.deb)"
version="$(sed -n 's/^#define MORLITH_VERSION "\(.*\)"/\1/p' "$build/generated/morlith/version.h")"
[ "$(basename "$deb")" = "morlith_${version}_amd64.deb" ] || fail "package named $(basename "$deb")"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./usr/||' >"$work/contents"
(cd "$prefix" && find . -type f | sed 's|^\./||') | sort >"$work/installed"
while read -r file; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done <"$work/installed"
dpkg-deb --field "$deb" Depends | grep -q libsdl2 || fail "no computed dependency on SDL"
if command -v lintian >/dev/null; then
  lintian --no-tag-display-limit "$deb" >"$work/lintian.txt" 2>&1 || true
  if grep -q '^E:' "$work/lintian.txt"; then cat "$work/lintian.txt" >&2; fail "lintian errors"; fi
fi
echo "installed and packaged"
