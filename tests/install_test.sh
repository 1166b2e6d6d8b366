#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the README's C example
# against it as a user would, through pkg-config: linked to the shared
# library, then wholly static. Both must print what the README shows.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$(cd "$2" && pwd)"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name minfalse.pc)")"
# The fenced block after the README's marker.
expected="$(awk '/^<!-- output: examples\/ipamir_example.c -->$/ { at = 1; next }
                 at == 1 && /^```/ { at = 2; next }
                 at == 2 && /^```$/ { exit }
                 at == 2 { print }' "$source/README.md")"
[ -n "$expected" ] || { echo "README: no output block for examples/ipamir_example.c"; exit 1; }
cd "$prefix"
# shellcheck disable=SC2046
cc "$source/examples/ipamir_example.c" $(pkg-config --cflags --libs minfalse) -o shared_app
# shellcheck disable=SC2046
cc -static "$source/examples/ipamir_example.c" $(pkg-config --static --cflags --libs minfalse) -o static_app
for app in shared_app static_app; do
  out="$(./$app)"
  if [ "$out" != "$expected" ]; then
    printf '%s printed:\n%s\nexpected:\n%s\n' "$app" "$out" "$expected"
    exit 1
  fi
done
if ldd static_app >/dev/null 2>&1; then echo "static_app is not static"; exit 1; fi
# grep reads all of it: with -q its early exit would fail the pipe.
ldd shared_app | grep "$prefix" >/dev/null || { echo "shared_app does not use the installed library"; ldd shared_app; exit 1; }
echo "installed, built and ran against $prefix"
