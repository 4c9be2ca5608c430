#!/usr/bin/env bash
# Builds the demo game's generated pictures, sounds, movie, image sets and
# motions into the game folder (see build.py --help; only what changed is
# made again). The image sets and motions are packed by the engine's own
# gisbuild and gncbuild, which are built first when they are missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
tools="${DEMO_TOOLS:-${BUILD_DIR:-$root/build}/bin}"
if [ ! -x "$tools/gisbuild" ] || [ ! -x "$tools/gncbuild" ]; then
  BUILD_DIR="$(dirname "$tools")" TARGETS="gisbuild gncbuild" "$root/scripts/build.sh" >/dev/null
fi
exec python3 "$here/build.py" --tools "$tools" "$@"
