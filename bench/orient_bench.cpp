// Whole-image transforms, one mode per run so that each run's peak memory is its own:
//   orient_bench orient5 | orient6   Orient of a 20000 x 20000 RGBA image delivered top
//                                    down, re-read in orientation 5 or 6, every row pulled
//   orient_bench make-source FILE    writes the 8000 x 8000 RGB source of the rotation as
//                                    raw 3-byte pixels (for a peer program to load)
//   orient_bench affine FILE         loads that file into an image and renders it rotated
//                                    by 17.5 degrees with applyAffine, every row pulled
//   orient_bench bits                a 1-bit tiled image (PIXMERE_BENCH_BITS_SIDE, 16384)
//                                    read whole in orientations 0 and 4 to 7 through the
//                                    row composers, beside a plain per-pixel column gather
//                                    of the same bits in one buffer
// Each prints its time and peak resident memory. The read-ahead limit is 128 MiB
// (PIXMERE_BENCH_READ_AHEAD_MB); PIXMERE_BENCH_IMAGE_SIDE changes the Orient side and
// PIXMERE_BENCH_AFFINE_SIDE the rotated one.
#include "bench_support.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "image/tiled_image.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/geometry.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "transform/affine.h"
#include "transform/orient.h"

using namespace Imgo;

namespace {

using PixmereBench::seconds;

int orientSide() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_IMAGE_SIDE", 20000, 64, 40000)); }
int affineSide() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_AFFINE_SIDE", 8000, 64, 40000)); }
int readAheadMB() { return int(PixmereBench::environmentValue("PIXMERE_BENCH_READ_AHEAD_MB", 128, 1, 4096)); }

using PixmereBench::patternPixel;

// Rows of a square image: pixel x of row y is patternPixel(x, y) (masked to RGB for
// 24 bits used), or the rows of a raw 3-byte RGB file.
class SourceRows : public PixmereBench::WholeRows<RgbModel> {
public:
    // A null raw selects the generated pattern. The file is borrowed: the caller opens it, keeps
    // it open while rows are pulled and closes it.
    SourceRows(int side, int bitsUsed, std::FILE* raw = nullptr) : WholeRows(Size(side, side), bitsUsed), raw_(raw)
    {
        if (raw_ != nullptr)
            bytes_.resize(std::size_t(side) * 3);
    }
    void getNextRow(DataBuffer& row) override
    {
        auto* out = reinterpret_cast<std::uint32_t*>(row.data());
        if (raw_ != nullptr) {
            // A short read turns the whole row black instead of leaving part of the previous row
            // in the buffer.
            if (std::fread(bytes_.data(), 1, bytes_.size(), raw_) != bytes_.size())
                std::memset(bytes_.data(), 0, bytes_.size());
            // The first byte of a pixel goes to the lowest bits: 1, 2, 3 becomes 0x030201, with
            // the top byte 0. makeSource writes its bytes in the same order.
            for (int x = 0; x < size_.width; ++x)
                out[x] = std::uint32_t(bytes_[3 * x]) | std::uint32_t(bytes_[3 * x + 1]) << 8 |
                         std::uint32_t(bytes_[3 * x + 2]) << 16;
        } else {
            for (int x = 0; x < size_.width; ++x)
                out[x] = patternPixel(x, next_);
        }
        ++next_;
    }

private:
    std::FILE* raw_;
    std::vector<unsigned char> bytes_;
};

IMGOSession* openSession()
{
    IMGOSession* session = PixmereBench::openScratchSession("orient");
    // The setting is read in MiB and passed on times 1024: the default 128 becomes 131072.
    if (session != nullptr)
        session->setReadAheadMemory(readAheadMB() * 1024);
    return session;
}

int runOrient(Orientation o)
{
    const int n = orientSide();
    if (openSession() == nullptr)
        return 1;
    bool ok = false;
    double build = 0;
    double total = 0;
    try {
        const auto start = std::chrono::steady_clock::now();
        // build covers the constructor alone and is printed as buffering; total runs on until the
        // last row has been pulled and compared.
        Orient filter(new SourceRows(n, 32), o);
        build = seconds(start);
        DataBuffer row(filter.bytesPerRow());
        // Requires the tiled buffer as well as the right size, so a run that took another path is
        // not reported as a measurement of this one.
        ok = filter.size() == Size(n, n) && filter.isTiledBuffer();
        // Both edges and two inner places of every row; for n = 20000 these are 0, 1, 6666, 10000,
        // 19998 and 19999. Six comparisons per row add little to the time.
        const int samples[] = {0, 1, n / 3, n / 2, n - 2, n - 1};
        for (int i = 0; i < n && ok; ++i) {
            filter.getNextRow(row);
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(row.data());
            // 5: row i is input column n - 1 - i, top down; 6: column i, bottom up.
            for (int j : samples)
                ok = ok && pixels[j] == (o == ColumnsRightLeft ? patternPixel(n - 1 - i, j) : patternPixel(i, n - 1 - j));
        }
        total = seconds(start);
    } catch (IMGOException* e) {
        // The library throws pointers, so the handler has to free the object.
        delete e;
    }
    // The filter and its row buffer belong to the try block and are gone by now; they must not
    // outlive the session.
    deleteIMGOSession();
    std::printf("Orient %d x %d RGBA, orientation %d, read-ahead %d MiB: %.3f s (buffering %.3f s), "
                "%.1f Mpx/s, peak RSS %ld MiB, %s\n",
                n, n, int(o), readAheadMB(), total, build, total > 0 ? double(n) * n / 1e6 / total : 0.0,
                PixmereBench::peakRssKB() / 1024, ok ? "rows checked" : "FAILED");
    return ok ? 0 : 1;
}

// Uses plain file output only and so needs no session. The file has no header, so make-source and
// affine must run with the same PIXMERE_BENCH_AFFINE_SIDE.
int makeSource(const char* path)
{
    const int n = affineSide();
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return 1;
    std::vector<unsigned char> row(std::size_t(n) * 3);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const std::uint32_t p = patternPixel(x, y);
            row[3 * x] = static_cast<unsigned char>(p);
            row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    // fclose writes out what is still buffered, so a failure there has to show in the exit code.
    return std::fclose(f) == 0 ? 0 : 1;
}

int runAffine(const char* path)
{
    const int n = affineSide();
    std::FILE* raw = std::fopen(path, "rb");
    if (raw == nullptr || openSession() == nullptr)
        return 1;
    bool ok = false;
    double load = 0;
    double render = 0;
    double total = 0;
    Size out;
    try {
        const auto start = std::chrono::steady_clock::now();
        // The constructor takes the rows from the file, and its time is printed as load.
        Image image(new SourceRows(n, 24, raw), DataModel::TileAuto);
        load = seconds(start);
        const double a = 17.5 * M_PI / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        // A square turned by angle a needs n * (cos a + sin a) each way: 8000 * (0.9537 + 0.3007)
        // is about 10035.4, rounded up to 10036, so no corner is cut off.
        out = Size(int(std::ceil(n * (c + s))), int(std::ceil(n * (c + s))));
        const auto renderStart = std::chrono::steady_clock::now();
        // The corner and the two edge vectors place the turned square exactly in the output. For n
        // = 8000 the corners are near (2406, 0), (10035, 2406), (0, 7630) and (7630, 10035);
        // shifting right by n * s keeps x from going negative.
        std::unique_ptr<RowProviderInterface> rows(applyAffine(&image, out, Point2d(n * s, 0.0), Vector2d(n * c, n * s),
                                                               Vector2d(-n * s, n * c), false));
        render = seconds(renderStart);
        ok = rows != nullptr && rows->size() == out;
        if (ok) {
            DataBuffer row(rows->bytesPerRow());
            std::uint64_t sum = 0;
            for (int y = 0; y < out.height; ++y) {
                rows->getNextRow(row);
                // Takes one byte per row, moving one place on each time. The sum makes the pixels
                // count as used, and an output whose sampled bytes are all 0 fails.
                sum += row.data()[y % out.width];
            }
            ok = sum > 0;
        }
        total = seconds(start);
    } catch (IMGOException* e) {
        delete e;
    }
    // The image that was reading from the file went out of scope with the try block.
    std::fclose(raw);
    deleteIMGOSession();
    std::printf("applyAffine %d x %d RGB by 17.5 degrees to %d x %d, read-ahead %d MiB: %.3f s "
                "(load %.3f s, rendering %.3f s, reading out the rest), peak RSS %ld MiB, %s\n",
                n, n, out.width, out.height, readAheadMB(), total, load, render, PixmereBench::peakRssKB() / 1024,
                ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}

// Byte b (pixels 8b to 8b + 7) of row y of the 1-bit image.
inline unsigned char bitsByte(int b, int y)
{
    // Depends on position alone, so any bit can be recomputed for checking. Unsigned arithmetic
    // wraps and the cast keeps 8 bits: b = 1, y = 8 gives 167 + 728 + 29 = 924, stored as 156.
    return static_cast<unsigned char>(std::uint32_t(b) * 167u + std::uint32_t(y) * 91u + (std::uint32_t(y) >> 3) * 29u);
}

// The highest bit is the leftmost pixel: x = 10 is in byte 1, shifted right by 5.
inline int bitAt(int x, int y) { return (bitsByte(x >> 3, y) >> (7 - (x & 7))) & 1; }

int runBits()
{
    const int n = int(PixmereBench::environmentValue("PIXMERE_BENCH_BITS_SIDE", 16384, 64, 65536));
    // Rounded up, so a width that is not a multiple of 8 still gets a byte for its last pixels.
    const int rowBytes = (n + 7) / 8;
    if (openSession() == nullptr)
        return 1;
    // Starts true and can only be cleared, by a wrong sample or an exception.
    bool ok = true;
    double seconds0 = 0, columnSeconds[4] = {0, 0, 0, 0}, plainSeconds = 0;
    int edge = 0;
    try {
        const BitonalModel bitonal;
        Image image(Size(n, n), &bitonal, ImagePixel(bitonal.pixelType()), DataModel::TileAuto);
        // Writing tiles and choosing an orientation need the tiled representation itself; the
        // image still owns it.
        auto* body = dynamic_cast<TiledImage*>(image.imageRep());
        int tileRows = 0, tilesPerRow = 0;
        body->numTiles(tileRows, tilesPerRow);
        // The tile width also serves as its height below, so the code relies on square tiles, and
        // on a width that is a multiple of 8.
        edge = body->tileSize().width;
        const int tileRowBytes = edge / 8;
        std::vector<unsigned char> tile(std::size_t(tileRowBytes) * std::size_t(edge));
        // Tiles are written whole, including any part beyond the image edge. The tile position is
        // turned into image coordinates: with 512-pixel tiles, tile row 1, column 2 starts at byte
        // 128 of row 512.
        for (int r = 0; r < tileRows; ++r)
            for (int c = 0; c < tilesPerRow; ++c) {
                for (int y = 0; y < edge; ++y)
                    for (int b = 0; b < tileRowBytes; ++b)
                        tile[std::size_t(y) * std::size_t(tileRowBytes) + std::size_t(b)] =
                            bitsByte(c * tileRowBytes + b, r * edge + y);
                body->writeTile(r, c, tile.data());
            }
        // Output row i, pixel j: the image pixel it shows.
        auto expected = [n](Orientation o, int i, int j) {
            // In the column orientations an output row is an image column: i selects the column
            // and j runs along it. With n = 16384, row 0 shows column 16383 when reading right to
            // left, and pixel 0 is image row 16383 when reading bottom up.
            const int x = (o == ColumnsRightLeft || o == ColumnsRightLeftBottomUp) ? n - 1 - i : i;
            const int y = (o == ColumnsLeftRightBottomUp || o == ColumnsRightLeftBottomUp) ? n - 1 - j : j;
            return o == RowsTopDown ? bitAt(j, i) : bitAt(x, y);
        };
        // Includes both sides of a byte border, 7 and 8, where a slip in the bit order or a shift
        // by one pixel would show.
        const int samples[] = {0, 1, 7, 8, n / 3, n / 2, n - 9, n - 1};
        // Each call asks for a new provider, and creating it counts in the time, as do the few
        // sample checks.
        auto readAll = [&](Orientation o) {
            const auto start = std::chrono::steady_clock::now();
            std::unique_ptr<RowProviderInterface> rows(body->read(Size(n, n), Offset(0, 0), o));
            DataBuffer row(rows->bytesPerRow());
            for (int i = 0; i < n; ++i) {
                rows->getNextRow(row);
                const unsigned char* bytes = row.data();
                for (int j : samples)
                    ok = ok && ((bytes[j >> 3] >> (7 - (j & 7))) & 1) == expected(o, i, j);
            }
            return PixmereBench::seconds(start);
        };
        seconds0 = readAll(RowsTopDown);
        // The order must stay 4, 5, 6, 7, because the report prints k + 4 as the orientation.
        const Orientation columns[] = {ColumnsLeftRight, ColumnsRightLeft, ColumnsLeftRightBottomUp,
                                       ColumnsRightLeftBottomUp};
        for (int k = 0; k < 4; ++k)
            columnSeconds[k] = readAll(columns[k]);

        // The plain gather: the same bits in one buffer, column after column, bit by bit.
        std::vector<unsigned char> plain(std::size_t(rowBytes) * std::size_t(n));
        // Filled before the clock starts, so only the gathering is timed.
        for (int y = 0; y < n; ++y)
            for (int b = 0; b < rowBytes; ++b)
                plain[std::size_t(y) * std::size_t(rowBytes) + std::size_t(b)] = bitsByte(b, y);
        std::vector<unsigned char> out(static_cast<std::size_t>(rowBytes));
        unsigned sum = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int x = 0; x < n; ++x) {
            // A column stays in one byte position with one mask, while each step down jumps a
            // whole row, 2048 bytes at n = 16384.
            const unsigned char* in = plain.data() + (x >> 3);
            const unsigned mask = 0x80u >> (x & 7);
            // Only set bits are written below, so the bits of the previous column have to be
            // cleared.
            std::memset(out.data(), 0, out.size());
            for (int y = 0; y < n; ++y)
                if (in[std::size_t(y) * std::size_t(rowBytes)] & mask)
                    out[std::size_t(y >> 3)] |= static_cast<unsigned char>(0x80u >> (y & 7));
            sum += out[std::size_t(x % rowBytes)];
        }
        plainSeconds = PixmereBench::seconds(start);
        // The sum is at most 65536 * 255, far below this value, so the test never fails; it only
        // makes sum count as used, so that the gather is not optimised away.
        ok = ok && sum != 0xFFFFFFFFu;
    } catch (IMGOException* e) {
        delete e;
        // An exception counts as a failure even if every sample so far was right.
        ok = false;
    }
    deleteIMGOSession();
    const double mpx = double(n) * double(n) / 1e6;
    std::printf("%d x %d 1-bit in %d px tiles, read-ahead %d MiB: %s\n", n, n, edge, readAheadMB(),
                ok ? "sampled bits right" : "FAILED");
    std::printf("  orientation 0   %8.1f Mpx/s\n", mpx / seconds0);
    std::printf("  plain one-column gather %8.1f Mpx/s\n", mpx / plainSeconds);
    // The ratios divide the reference time by the column time, so they compare speeds: 2 s for
    // orientation 0 against 4 s for a column read prints 0.50.
    for (int k = 0; k < 4; ++k)
        std::printf("  orientation %d   %8.1f Mpx/s   of orientation 0 %.2f   of the plain gather %.2f\n", k + 4,
                    mpx / columnSeconds[k], seconds0 / columnSeconds[k], plainSeconds / columnSeconds[k]);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without an argument the mode is empty, matches nothing and ends at the usage text.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "orient5")
        return runOrient(ColumnsRightLeft);
    if (mode == "orient6")
        return runOrient(ColumnsLeftRightBottomUp);
    if (mode == "bits")
        return runBits();
    // A file mode without its file name also falls through to the usage text and exit code 2,
    // apart from the 1 of a failed run.
    if (mode == "make-source" && argc > 2)
        return makeSource(argv[2]);
    if (mode == "affine" && argc > 2)
        return runAffine(argv[2]);
    std::fprintf(stderr, "usage: orient_bench orient5 | orient6 | bits | make-source FILE | affine FILE\n");
    return 2;
}
