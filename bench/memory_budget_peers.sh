#!/bin/sh
# The small-budget case: Lanczos resize of a 10000 x 10000 RGB uncompressed tiled TIFF to
# 3700 x 3700, pixmere under --memory 64 and 256 against vips in one thread and
# gdal_translate with a 16 MB cache, on the same file in the same run: wall time and peak
# resident memory of each command (GNU time), best of RUNS (3 unless given), and the
# ratios of pixmere's figures to each peer's.
# usage: bench/memory_budget_peers.sh BUILD_DIR [RUNS]
set -eu
build=${1:?usage: bench/memory_budget_peers.sh BUILD_DIR [RUNS]}
runs=${2:-3}
tool="$build/tools/pixmere"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

# The input: the bundled sample blown up, then stored as uncompressed 256 x 256 tiles.
here=$(dirname "$0")
"$tool" convert --quiet "$here/../samples/gradient.png" "$work/strips.tif" --size 10000x10000
if command -v gdal_translate >/dev/null; then
  gdal_translate -q -co TILED=YES -co BLOCKXSIZE=256 -co BLOCKYSIZE=256 -co COMPRESS=NONE \
    -b 1 -b 2 -b 3 "$work/strips.tif" "$work/big.tif"
else
  mv "$work/strips.tif" "$work/big.tif"
fi
rm -f "$work/strips.tif"

results="$work/results"
: >"$results"
measure() {
  name=$1
  shift
  best=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$work"/out.*
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "  $name failed"; return 0; }
    line=$(cat "$work/time")
    if [ -z "$best" ] || [ "$(echo "$line $best" | awk '{print ($1 < $3)}')" = 1 ]; then best=$line; fi
    i=$((i + 1))
  done
  echo "$name $best" >>"$results"
  echo "$best" | awk -v n="$name" '{printf "  %-16s %7.2f s  %8.1f MiB peak\n", n, $1, $2 / 1024}'
}

echo "10000 x 10000 RGB tiled TIFF -> 3700 x 3700, Lanczos (best of $runs)"
measure pixmere-64 "$tool" --memory 64 convert --quiet "$work/big.tif" "$work/out.tif" --size 3700x3700
measure pixmere-256 "$tool" --memory 256 convert --quiet "$work/big.tif" "$work/out.tif" --size 3700x3700
command -v vips >/dev/null &&
  measure vips env VIPS_CONCURRENCY=1 vips resize "$work/big.tif" "$work/out.tif" 0.37 --kernel lanczos3
command -v gdal_translate >/dev/null &&
  measure gdal_translate gdal_translate -q --config GDAL_CACHEMAX 16 -r lanczos -outsize 3700 3700 \
    "$work/big.tif" "$work/out.tif"

# Ratios: pixmere's time and peak over each peer's (below 1: pixmere is faster or smaller).
awk '{t[$1] = $2; m[$1] = $3}
  END {
    for (p in t) if (p !~ /^pixmere/)
      for (q in t) if (q ~ /^pixmere/)
        printf "  %-12s / %-15s time %.2f  peak memory %.2f\n", q, p, t[q] / t[p], m[q] / m[p]
  }' "$results"
exit 0
