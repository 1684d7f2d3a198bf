#!/usr/bin/env bash
# Configures and builds into build/: everything (tests and benchmarks included), or only the
# targets named (scripts/build.sh velvena).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cmake-options.sh
if [ ! -f build/CMakeCache.txt ]; then
  # The package is made from this build too (scripts/check-package.sh): it needs only the
  # targets the install rules name, not the benchmarks.
  # Line tables are all the debug information the error report and the tests need (-g1); they
  # keep the objects a quarter of the size, and lld links the sixty-odd test programs in a
  # fraction of the time: a machine with two cores and no compiler cache builds in time for CI.
  # The package's own build (scripts/package.sh) keeps the whole debug information.
  linker=()
  command -v ld.lld >/dev/null 2>&1 && linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
  cmake -S . -B build "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "${linker[@]}" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
