#!/usr/bin/env bash
# run.sh's own build and install (./run.sh --install-only) in a fresh clone
# of this checkout with an empty build folder: whatever the installation
# holds must be built by what run.sh builds. Changes to tracked files not yet
# committed are carried into the clone; untracked files are not, as a clone
# would lack them. The compiler cache is shared (paths relative to the
# clone), so mostly linking and generated files cost time.
#   fresh_clone_install_test.sh <source root>
set -euo pipefail
src=$1
work=$(mktemp -d /tmp/fresh-clone-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The checkout may belong to another user (a CI container's root).
export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*'
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: $src" >&2; exit 1; }

clone="$work/clone"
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
