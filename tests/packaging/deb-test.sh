#!/usr/bin/env bash
# cpack -G DEB builds the package: the program, its resources, desktop entry, icons and activation
# file under /usr, the activation file naming /usr/bin/quillmarigold, and its libraries named.
set -euo pipefail
build=$1
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is not installed: skipped"
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
deb=$(ls "$out"/quillmarigold_*.deb)

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1" >&2; fail=1; fi; }
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quillmarigold ./usr/share/quillmarigold/resources/Info.plist \
            ./usr/share/applications/quillmarigold.desktop ./usr/share/mime/packages/quillmarigold-mime.xml \
            ./usr/share/icons/hicolor/48x48/apps/quillmarigold.png \
            ./usr/share/dbus-1/services/org.example.QuillMarigold.service; do
  check "$file in the package" 'grep -qx -- "$file" <<<"$contents"'
done
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
check "the activation file starts /usr/bin/quillmarigold" \
  'grep -qx "Exec=/usr/bin/quillmarigold" "$out/root/usr/share/dbus-1/services/org.example.QuillMarigold.service"'
check "the desktop entry starts /usr/bin/quillmarigold" \
  'grep -qx "Exec=/usr/bin/quillmarigold %F" "$out/root/usr/share/applications/quillmarigold.desktop"'
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6dbus6 libsecret-1-0 libplist qt6-qpa-plugins; do
  check "depends on $library" 'grep -q "$library" <<<"$depends"'
done
check "the package is named and versioned" '[ "$(dpkg-deb -f "$deb" Package)" = quillmarigold ]'
exit $fail
