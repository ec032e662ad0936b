#!/bin/sh
# Whole-command resize of an 8000 x 8000 RGB PNG to 1024 x 1024, pixmere against the
# peers installed by scripts/setup --bench-peers, on the same file in the same run: wall
# time and peak memory of each command (GNU time), best of RUNS (3 unless given).
# usage: bench/resize_peers.sh BUILD_DIR [RUNS]
set -eu
build=${1:?usage: bench/resize_peers.sh BUILD_DIR [RUNS]}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The generated file of the resize benchmark, kept; its run also gives resize against decode.
PIXMERE_BENCH_KEEP_PNG="$work/big.png" "$build/bench/resize_bench"

measure() {
  name=$1
  shift
  best=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    line=$(cat "$work/time")
    if [ -z "$best" ] || [ "$(echo "$line $best" | awk '{print ($1 < $3)}')" = 1 ]; then best=$line; fi
    i=$((i + 1))
  done
  echo "$best" | awk -v n="$name" '{printf "  %-16s %7.2f s  %8.0f MiB peak\n", n, $1, $2 / 1024}'
}

echo "8000 x 8000 RGB PNG -> 1024 x 1024 (best of $runs)"
measure pixmere "$build/tools/pixmere" convert --quiet --force "$work/big.png" "$work/pixmere.png" --size 1024x1024
command -v vips >/dev/null && measure vips vips thumbnail "$work/big.png" "$work/vips.png" 1024
command -v gdal_translate >/dev/null &&
  measure gdal_translate gdal_translate -q -of PNG -outsize 1024 1024 -r lanczos "$work/big.png" "$work/gdal.png"
exit 0
