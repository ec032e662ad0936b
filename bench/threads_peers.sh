#!/bin/sh
# Whole-command rotation, resizes and a 1/8 viewport at one thread and at THREADS, pixmere
# against the peers installed by scripts/setup --bench-peers, on the same files in the same
# run: wall time (best of RUNS) and peak memory of each command (GNU time), and the time
# of pixmere over vips' at the same thread count.
#   W4  rotate 17.5 degrees, SIDE^2 RGB (uncompressed TIFF)
#   W5  Lanczos3 down SIDE^2 -> 0.37 SIDE^2, and up 0.4 SIDE^2 -> SIDE^2
#   W1  1920 x 1080 at 1/8 of a 15360 x 8640 JPEG-tiled TIFF (the area such a viewport shows)
# The sources are pixmere's own enlargements of samples/gradient.png (W1's tiles recompressed
# by gdal_translate). Set TMPDIR to a roomy, fast disk: SIDE 10000 takes about 1.5 GB.
# usage: bench/threads_peers.sh BUILD_DIR [THREADS] [SIDE] [RUNS]
set -eu
build=${1:?usage: bench/threads_peers.sh BUILD_DIR [THREADS] [SIDE] [RUNS]}
threads=${2:-$(nproc)}
side=${3:-10000}
runs=${4:-3}
pixmere="$build/tools/pixmere"
sample="$(cd "$(dirname "$0")/.." && pwd)/samples/gradient.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

small=$((side * 2 / 5))
down=$((side * 37 / 100))
# The sample has an alpha channel; its JPEG rendition is plain RGB.
"$pixmere" convert --quiet "$sample" "$work/rgb.jpg"
"$pixmere" convert --quiet "$work/rgb.jpg" "$work/big.tif" --size "${side}x${side}" --threads "$threads"
"$pixmere" convert --quiet "$work/rgb.jpg" "$work/small.tif" --size "${small}x${small}" --threads "$threads"
"$pixmere" convert --quiet "$work/rgb.jpg" "$work/view.tif" --size 15360x8640 --threads "$threads"
gdal_translate -q -co TILED=YES -co BLOCKXSIZE=256 -co BLOCKYSIZE=256 -co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR \
  "$work/view.tif" "$work/tiles.tif"
rm "$work/view.tif"

# Prints "seconds KiB" of the best of the runs.
measure() {
  best=""
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f "$work"/out.*
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "0 0"; return; }
    line=$(cat "$work/time")
    if [ -z "$best" ] || [ "$(echo "$line $best" | awk '{print ($1 < $3)}')" = 1 ]; then best=$line; fi
    i=$((i + 1))
  done
  echo "$best"
}

# name, seconds, KiB, vips' seconds (0: no ratio)
row() {
  echo "$2 $3 $4" | awk -v n="$1" '{printf "  %-30s %7.2f s %6.0f MiB", n, $1, $2 / 1024; if ($3 > 0) printf "   %5.2f of vips", $1 / $3; printf "\n"}'
}

# workload name, pixmere's arguments, vips' arguments, gdal_translate's arguments ("" when not comparable)
workload() {
  name=$1 ours=$2 theirs=$3 gdal=$4
  echo "$name"
  for n in 1 "$threads"; do
    # shellcheck disable=SC2086
    v=$(VIPS_CONCURRENCY=$n measure vips $theirs)
    # shellcheck disable=SC2086
    p=$(measure "$pixmere" $ours --quiet --force --threads "$n")
    vs=$(echo "$v" | cut -d' ' -f1)
    row "pixmere, $n thread(s)" "$(echo "$p" | cut -d' ' -f1)" "$(echo "$p" | cut -d' ' -f2)" "$vs"
    row "vips, $n thread(s)" "$vs" "$(echo "$v" | cut -d' ' -f2)" 0
    if [ -n "$gdal" ]; then
      # shellcheck disable=SC2086
      g=$(GDAL_NUM_THREADS=$n measure gdal_translate -q $gdal)
      row "gdal_translate, $n thread(s)" "$(echo "$g" | cut -d' ' -f1)" "$(echo "$g" | cut -d' ' -f2)" 0
    fi
  done
}

echo "threads 1 and $threads, best of $runs; load: $(uptime | sed 's/.*load average: //')"
workload "W4 rotate 17.5 degrees, ${side}^2 RGB" "convert $work/big.tif $work/out.tif --rotate 17.5" \
  "rotate $work/big.tif $work/out.tif 17.5" ""
workload "W5 Lanczos3 down ${side}^2 -> ${down}^2" "convert $work/big.tif $work/out.tif --size ${down}x${down}" \
  "resize $work/big.tif $work/out.tif 0.37 --kernel lanczos3" \
  "-outsize $down $down -r lanczos $work/big.tif $work/out.tif"
workload "W5 Lanczos3 up ${small}^2 -> ${side}^2" "convert $work/small.tif $work/out.tif --size ${side}x${side}" \
  "resize $work/small.tif $work/out.tif 2.5 --kernel lanczos3" \
  "-outsize $side $side -r lanczos $work/small.tif $work/out.tif"
workload "W1 1920 x 1080 at 1/8 of 15360 x 8640 JPEG tiles" \
  "view $work/tiles.tif $work/out.png --size 1920x1080 --scale 0.125" \
  "resize $work/tiles.tif $work/out.png 0.125 --kernel lanczos3" \
  "-of PNG -outsize 1920 1080 -r lanczos $work/tiles.tif $work/out.png"
exit 0
