#!/usr/bin/env bash
# run.sh's own build and install (./run.sh --install-only) in a fresh clone
# of this checkout with an empty build folder: whatever the installation
# holds must be built by what run.sh builds. Changes to tracked files not yet
# committed are carried into the clone; untracked files are not, as a clone
# would lack them. The compiler cache is shared (paths relative to the
# clone), so mostly linking and generated files cost time. The clone lies
# in a folder only its owner may enter, as root's home or a home folder
# Debian makes, and its local services then serve the installation from it.
#   fresh_clone_install_test.sh <source root>
set -euo pipefail
src=$1
# The clone's services keep their state in the clone, offering its build.
unset VELTORA_SERVICES_DIR VELTORA_UPDATE
work=$(mktemp -d /tmp/fresh-clone-XXXXXX)
chmod 700 "$work"
clone="$work/clone"
cleanup() {
  [ ! -x "$clone/tools/services.sh" ] || "$clone/tools/services.sh" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# The checkout may belong to another user (a CI container's root).
export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*'
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: $src" >&2; exit 1; }

git clone -q --no-checkout "$src" "$clone"
git -C "$clone" fetch -q "$src" HEAD
git -C "$clone" -c advice.detachedHead=false checkout -q FETCH_HEAD
git -C "$src" diff HEAD --binary >"$work/changes.diff"
if [ -s "$work/changes.diff" ]; then
  git -C "$clone" apply --binary "$work/changes.diff"
fi

CCACHE_BASEDIR="$clone" VELTORA_BUILD_DIR=build "$clone/run.sh" --install-only

# What the two programs need to start, in the places they look.
for f in KorvanelTea bin/32bit/Veltora bin/32bit/cat.mp3; do
  [ -s "$clone/out/install/$f" ] || { echo "the installation lacks $f" >&2; exit 1; }
done
echo "fresh clone installed: $(find "$clone/out/install" -type f | wc -l) files"

# The clone's services (state in its out/services) answer with the documents
# themselves.
"$clone/tools/services.sh" start "$clone/out/install/bin/32bit"
base=$(sed -n 's/^config=//p' "$clone/out/install/bin/32bit/endpoints.ini" | head -1)
version=$(sed -n 's/^const char kAppVersion\[\] = "\([0-9.]*\)";.*/\1/p' "$clone/home/ClassListUpdate.cpp")
fetched() { curl -sS --noproxy '*' -o "$work/fetched" -w '%{http_code}' "$base$1"; }
for row in "/version/VeltoraTea \"latest-version\": \"$version.json\"" \
           "/pc/TeaMediaLine.json \"key\":\"local\"" "/logo//mainlogo_301.png PNG"; do
  path=${row%% *} expected=${row#* }
  status=$(fetched "$path")
  [ "$status" = 200 ] || { echo "the clone's services answered $path with $status" >&2; exit 1; }
  grep -qF "$expected" "$work/fetched" || { echo "the clone's services answered $path without $expected" >&2; exit 1; }
done
status=$(fetched /mirror/xspeed)
[ "$status" = 200 ] && [ "$(stat -c %s "$work/fetched")" = 16384 ] ||
  { echo "the clone's speed-test document: $status, $(stat -c %s "$work/fetched") bytes" >&2; exit 1; }
"$clone/tools/services.sh" stop
echo "the clone's services serve its installation"
