#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds every C example the
# pages show (README.md, docs/*.md: a "<!-- output: examples/NAME.c -->"
# block) against it as a user would, through pkg-config: linked to the
# shared library, then wholly static. Each must print what its page shows.
# Then the manual page: installed into share/man/man1, and found by man.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$(cd "$2" && pwd)"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name minfalse.pc)")"

# The fenced block after the marker "<!-- output: $1 -->" in page $2.
output_block() {
  awk -v marker="<!-- output: $1 -->" '$0 == marker { at = 1; next }
       at == 1 && /^```/ { at = 2; next }
       at == 2 && /^```$/ { exit }
       at == 2 { print }' "$2"
}

cd "$prefix"
examples=0
for page in "$source/README.md" "$source"/docs/*.md; do
  for example in $(sed -n 's|^<!-- output: \(examples/[^ ]*\.c\) -->$|\1|p' "$page"); do
    expected="$(output_block "$example" "$page")"
    [ -n "$expected" ] || { echo "$page: an empty output block for $example"; exit 1; }
    name="$(basename "$example" .c)"
    # shellcheck disable=SC2046
    cc "$source/$example" $(pkg-config --cflags --libs minfalse) -o "${name}_shared"
    # shellcheck disable=SC2046
    cc -static "$source/$example" $(pkg-config --static --cflags --libs minfalse) -o "${name}_static"
    for app in "${name}_shared" "${name}_static"; do
      out="$(./"$app")"
      if [ "$out" != "$expected" ]; then
        printf '%s (%s) printed:\n%s\nexpected:\n%s\n' "$app" "$page" "$out" "$expected"
        exit 1
      fi
    done
    if ldd "${name}_static" >/dev/null 2>&1; then echo "${name}_static is not static"; exit 1; fi
    # grep reads all of it: with -q its early exit would fail the pipe.
    ldd "${name}_shared" | grep "$prefix" >/dev/null || {
      echo "${name}_shared does not use the installed library"; ldd "${name}_shared"; exit 1; }
    examples=$((examples + 1))
  done
done
[ "$examples" -ge 2 ] || { echo "the pages show $examples C examples with their output, expected at least 2"; exit 1; }

# The manual page, and minfalse-mpi's beside its program.
man1="$prefix/share/man/man1"
cmp "$man1/minfalse.1" "$source/docs/minfalse.1" || { echo "no manual page in $man1"; exit 1; }
if [ -e "$prefix/bin/minfalse-mpi" ]; then
  cmp "$man1/minfalse-mpi.1" "$source/docs/minfalse.1" || { echo "no manual page for minfalse-mpi in $man1"; exit 1; }
fi
if command -v man >/dev/null 2>&1; then
  found="$(man -M "$prefix/share/man" -w minfalse 2>/dev/null || true)"
  [ "$found" = "$man1/minfalse.1" ] || { echo "man -w minfalse found '$found', not $man1/minfalse.1"; exit 1; }
fi
echo "installed, built and ran $examples examples against $prefix, manual page in place"
