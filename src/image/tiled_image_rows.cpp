// Filling a new tiled image from a row provider: top-down rows are cut into bands
// of tiles and stored a tile row at a time. Bottom-up, mirrored and column
// orientations need the orientation decomposers, and are refused here.
#include <algorithm>
#include <cstring>

#include "image/data_buffer.h"
#include "image/image_exceptions.h"
#include "image/row_provider.h"
#include "image/tiled_image.h"

namespace Imgo {

void TiledImage::decomposeRows(RowProviderInterface* provider, Orientation orientation)
{
    if (orientation != RowsTopDown)
        throwConstructionException("TiledImage::construct", ImageConstructionException::StorageUnavailable);
    const int tilesPerRow = grid_.tilesPerRow();
    const std::size_t lineBytes = std::size_t(bytesPerTileRow_);
    const std::size_t tileBytes = std::size_t(bytesPerTile_);
    // A band row spans every tile of a tile row, so it is at least as long as the
    // provider's row.
    const std::size_t bandRowBytes = lineBytes * std::size_t(tilesPerRow);
    DataBuffer row(int(std::max(bandRowBytes, std::size_t(std::max(0, provider->bytesPerRow())))));
    DataBuffer band(int(tileBytes * std::size_t(tilesPerRow)));
    // Pixels right of the provider's rows and below its last row are the clear colour.
    fillWithClearColor(row.data(), row.numBytes());
    for (int tileRow = 0; tileRow < grid_.tileRows(); ++tileRow) {
        const int lines = std::min(tileHeight_, size_.height - tileRow * tileHeight_);
        int line = 0;
        for (; line < lines && provider->rowsRemaining() > 0; ++line) {
            provider->getNextRow(row);
            for (int k = 0; k < tilesPerRow; ++k)
                std::memcpy(band.data() + std::size_t(k) * tileBytes + std::size_t(line) * lineBytes,
                            row.data() + std::size_t(k) * lineBytes, lineBytes);
        }
        if (line < tileHeight_)
            for (int k = 0; k < tilesPerRow; ++k)
                fillWithClearColor(band.data() + std::size_t(k) * tileBytes + std::size_t(line) * lineBytes,
                                   int(std::size_t(tileHeight_ - line) * lineBytes));
        grid_.writeTileRow(tileRow, 0, tilesPerRow, band.data());
    }
}

}  // namespace Imgo
