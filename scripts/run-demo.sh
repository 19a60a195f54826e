#!/usr/bin/env bash
# Builds the player and plays the bundled demo in the play-one-file mode:
# the window opens, the demo plays on the default output, the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/maudio -m build/bin/DEMO.MP2
