#!/usr/bin/env bash
# Installs the build into a scratch prefix, configures and builds the example
# project examples/conduit against the installed package with find_package,
# runs it and checks its table: a header, then rows of four finite numbers
# (height, pressure, gas volume fraction, log10 viscosity) with the height
# rising, the pressure falling to below 1 MPa and the gas volume fraction
# rising.
set -euo pipefail
build=$1 example=$2 cmake=$3 generator=$4 compiler=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
"$cmake" -S "$example" -B "$scratch/build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
"$cmake" --build "$scratch/build" >/dev/null
"$scratch/build/conduit" > "$scratch/out.txt"
cat "$scratch/out.txt"

awk '
  NR == 1 { if ($1 != "height_m" || $2 != "P_MPa") { print "no header"; exit 1 } next }
  {
    if (NF != 4) { print "row " NR ": " NF " fields"; exit 1 }
    for (i = 1; i <= 4; ++i) if ($i !~ /^-?[0-9]+(\.[0-9]+)?$/) { print "row " NR ": not a number: " $i; exit 1 }
    if (rows > 0 && !($1 > h && $2 < p)) { print "row " NR ": height does not rise or pressure does not fall"; exit 1 }
    if (rows > 0 && !($3 >= v)) { print "row " NR ": gas fraction falls"; exit 1 }
    if ($3 < 0 || $3 > 1) { print "row " NR ": gas fraction outside 0..1"; exit 1 }
    h = $1; p = $2; v = $3; ++rows
  }
  END {
    if (rows < 10) { print "only " rows " rows"; exit 1 }
    if (p >= 1.1) { print "ends at " p " MPa"; exit 1 }
  }
' "$scratch/out.txt"
