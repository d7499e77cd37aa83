#!/usr/bin/env bash
# scripts/demo, then `cmake --install` of its build folder: the install finds
# everything it copies (the program, the libraries, the headers with the
# generated kemtrav/version.hpp, the CMake package), and the installed
# program, header and package version file all give the project's version.
set -euo pipefail
source=$1 version=$2
scratch=$(mktemp -d)
# A build beside the other tests: two compile jobs unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
trap 'rm -rf "$scratch"' EXIT
fail() { echo "demo install: $*" >&2; exit 1; }

KEMTRAV_BUILD_DIR="$scratch/build" "$source/scripts/demo" >"$scratch/demo.log" 2>&1 ||
  { cat "$scratch/demo.log"; fail "scripts/demo failed"; }
cmake --install "$scratch/build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install after scripts/demo failed"; }
prefix=$scratch/prefix
libdir=$(ls -d "$prefix"/lib*/cmake/kemtrav | head -1)
libdir=${libdir%/cmake/kemtrav}
for f in bin/kemtrav include/kemtrav/kemtrav.hpp include/kemtrav/version.hpp; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
for lib in kemtrav kemtrav_properties kemtrav_model kemtrav_solvers kemtrav_models kemtrav_model_interface; do
  ls "$libdir"/lib$lib.* >/dev/null 2>&1 || fail "lib$lib not installed in $libdir"
done
# The library's headers only: not those of the model's inner layer or the program.
for f in include/kemtrav/model include/kemtrav/driver include/kemtrav/solvers; do
  [ ! -e "$prefix/$f" ] || fail "$f installed: only the library's own headers are public"
done
printed=$("$prefix/bin/kemtrav" --version)
[ "$printed" = "kemtrav $version" ] || fail "installed kemtrav --version: $printed"
grep -q "^#define KEMTRAV_VERSION \"$version\"\$" "$prefix/include/kemtrav/version.hpp" ||
  fail "version.hpp does not give $version"
grep -q "set(PACKAGE_VERSION \"$version\")" "$libdir/cmake/kemtrav/kemtravConfigVersion.cmake" ||
  fail "kemtravConfigVersion.cmake does not give $version"
echo "demo, install and version $version: ok"
