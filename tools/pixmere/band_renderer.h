// Rendering an output on several threads: horizontal bands of rows, each worker pulling
// its own chain over a shared source image, the bands handed to the writer in order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"

namespace Imgo {
class Image;
class RowProviderInterface;
}  // namespace Imgo

namespace PixmereTool {

// The threads of this run: "--threads N" taken out of the arguments, else the
// PIXMERE_THREADS environment variable, else the processors this process may use.
// "" or the reason the value is refused.
std::string takeThreadsOption(Arguments& arguments, int& threads);

// How many workers render over the image within the read-ahead budget: each holds a band
// of the image's tiles at a time besides its own bytes (its band buffers), so at most the
// budget over their sum; at least one and at most threads.
int workersWithinBudget(const Imgo::Image& source, int threads, long long bytesPerWorker);

// The bytes of band buffers each worker of newBandRenderer has.
long long bandBytesPerWorker(int bandRows, int bytesPerRow);

// The rows of one whole output, as a writer pulls them. chains are whole-output chains
// that deliver the same rows (one per worker, built on the calling thread); a worker
// renders every chains.size()-th band of bandRows rows of its chain and passes over the
// rows between through ShearInterface (reading and dropping them where a chain cannot
// skip). Workers run at most two bands each ahead of the writer. A failure of a chain is
// thrown, unchanged, out of getNextRow when the writer reaches the band that failed: it is
// the rows' failure (their reading or their transform), never the writer's. With one chain the chain
// itself comes back.
Imgo::RowProviderInterface* newBandRenderer(std::vector<std::unique_ptr<Imgo::RowProviderInterface>> chains,
                                            int bandRows);

// Band height for rows of this many bytes: about 256 KiB of output a band and at least 32
// rows, so that the input rows a band shares with the next one stay few; taller, up to 2 MiB,
// to cover the output rows of one row of the source's tiles, so that workers do
// not each decode the same tiles for bands of their own.
int bandRowsFor(int bytesPerRow, double outputRowsPerTileRow);

// The height of a row of the image's tiles.
int tileRowHeight(const Imgo::Image& source);

}  // namespace PixmereTool
