#!/usr/bin/env bash
# Builds veltrom in Release (installing what is missing) and starts it with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
exec ./build/veltrom "$@"
