#!/usr/bin/env bash
# Builds the demo game's generated pictures, sounds and movie into the game
# folder (see build.py --help; only what changed is made again).
set -euo pipefail
exec python3 "$(dirname "$0")/build.py" "$@"
