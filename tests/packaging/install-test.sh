#!/usr/bin/env bash
# cmake --install into a temporary prefix puts each file where the desktop looks for it, names the
# installed program in the desktop entry and the bus's activation file, and the installed program
# runs from there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
check() { if ! eval "$2"; then echo "FAIL: $1" >&2; fail=1; fi; }
program="$prefix/bin/quillmarigold"
check "the program in bin" '[ -x "$program" ]'
check "its resources beside it" '[ -f "$prefix/share/quillmarigold/resources/Info.plist" ]'
check "the desktop entry" '[ -f "$prefix/share/applications/quillmarigold.desktop" ]'
check "the desktop entry starts the installed program" \
  'grep -qx "Exec=$program %F" "$prefix/share/applications/quillmarigold.desktop"'
check "the MIME type" '[ -f "$prefix/share/mime/packages/quillmarigold-mime.xml" ]'
for size in 16 22 24 32 48 64 128 256; do
  check "the ${size}px icon" '[ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/quillmarigold.png" ]'
done
service="$prefix/share/dbus-1/services/org.example.QuillMarigold.service"
check "the activation file" '[ -f "$service" ]'
check "the activation file starts the installed program" 'grep -qx "Exec=$program" "$service"'
check "the activation file names the program's bus name" 'grep -qx "Name=org.example.QuillMarigold" "$service"'
if command -v update-mime-database >/dev/null; then
  check "the MIME cache knows the document type" \
    'grep -q "application/x-quillmarigold-document" "$prefix/share/mime/types"'
fi
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" 'desktop-file-validate "$prefix/share/applications/quillmarigold.desktop"'
fi
check "the installed program runs" '"$program" --version | grep -q "^QuillMarigold "'
exit $fail
