# Sourced by the build scripts from the top of the tree: the generator and compiler launcher
# they configure with, in the arrays `generator` and `launcher`.
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # One cache serves every clone of the project on this machine: paths inside the tree are
  # hashed relative to it, and the build folder's own path is left out.
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
fi
