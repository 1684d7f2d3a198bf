#!/usr/bin/env bash
# Configures and builds into build/: everything (tests and benchmarks included), or only the
# targets named (scripts/build.sh velvena).
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # One cache serves every clone of the project on this machine: paths inside the tree are
  # hashed relative to it, and the build folder's own path is left out.
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
fi
if [ ! -f build/CMakeCache.txt ]; then
  # The package is made from this build too (scripts/check-package.sh): it needs only the
  # targets the install rules name, not the benchmarks.
  cmake -S . -B build "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
