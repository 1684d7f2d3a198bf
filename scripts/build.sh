#!/usr/bin/env bash
# Configures and builds into build/: everything (tests and benchmarks included), or only the
# targets named (scripts/build.sh velvena).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmake-options.sh
if [ ! -f build/CMakeCache.txt ]; then
  # The package is made from this build too (scripts/check-package.sh): it needs only the
  # targets the install rules name, not the benchmarks.
  cmake -S . -B build "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
