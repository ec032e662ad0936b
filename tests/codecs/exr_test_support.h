// OpenEXR fixtures written by the library itself, and a reader that pulls every row
// of a frame through the codec.
#pragma once

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfTiledOutputFile.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codecs/exr/exr_codec.h"
#include "image/data_buffer.h"
#include "runtime/file_specifier.h"
#include "runtime/text_encoding.h"

namespace ExrTest {

// One channel to write: its values, row by row over the data window (every pixel).
struct Channel {
    std::string name;
    Imf::PixelType type = Imf::FLOAT;
    // Holds at least width * height samples in row order. fill() indexes this vector without a
    // bounds check, so a shorter one reads past its end.
    std::vector<float> values;
};

// width and height size both windows; minX and minY move only the data window, because write()
// keeps the display window at the origin. tileSize and levels matter only when tiled is set.
struct Layout {
    int width = 4;
    int height = 3;
    int minX = 0;
    int minY = 0;
    Imf::Compression compression = Imf::ZIP_COMPRESSION;
    Imf::LineOrder lineOrder = Imf::INCREASING_Y;
    bool tiled = false;
    int tileSize = 16;
    Imf::LevelMode levels = Imf::ONE_LEVEL;
    std::vector<Channel> channels;
    // Extra header attributes, set by the caller on the header before writing.
    void (*decorate)(Imf::Header&) = nullptr;
};

// ramp(3, 1, 0.5) gives 1, 1.5, 2. A count of 0 gives an empty vector.
inline std::vector<float> ramp(int count, float start, float step)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)] = start + step * float(i);
    return v;
}

// Per-channel sample buffers in the channel's own type.
struct Buffers {
    std::vector<std::vector<unsigned char>> data;
};

// Builds one packed buffer per channel and registers it as a slice. The frame buffer keeps raw
// pointers into buffers, so buffers must outlive the write that uses them.
inline void fill(const Layout& l, Imf::FrameBuffer& frameBuffer, Buffers& buffers, int levelWidth, int levelHeight)
{
    buffers.data.clear();
    for (const Channel& c : l.channels) {
        const std::size_t size = c.type == Imf::HALF ? 2 : 4;
        std::vector<unsigned char> bytes(std::size_t(levelWidth) * std::size_t(levelHeight) * size);
        // For a 4 x 4 layout and a 2 x 2 level, sample (1, 1) reads index 1 * 2 * 4 + 1 * 2 = 10
        // and adds 2. The offset depends on width alone, so a level reduced only in height adds
        // nothing.
        for (int i = 0; i < levelWidth * levelHeight; ++i) {
            const int x = i % levelWidth, y = i / levelWidth;
            // Reduced levels carry the top-left value of each block, scaled by the level.
            const float value = c.values[std::size_t(y * (l.height / levelHeight) * l.width + x * (l.width / levelWidth))] +
                                (levelWidth == l.width ? 0.0f : float(l.width / levelWidth));
            unsigned char* at = bytes.data() + std::size_t(i) * size;
            if (c.type == Imf::HALF) {
                const half h(value);
                std::memcpy(at, &h, 2);
            } else if (c.type == Imf::UINT) {
                const unsigned int u = static_cast<unsigned int>(value);
                std::memcpy(at, &u, 4);
            } else {
                std::memcpy(at, &value, 4);
            }
        }
        // Moving the bytes keeps their heap block, also when data grows later, so the slice
        // pointers taken below stay valid.
        buffers.data.push_back(std::move(bytes));
        // OpenEXR addresses samples by absolute coordinates, so the base is shifted back until
        // (minX, minY) lands on the first byte. With minX 2, minY 1, level width 4 and 4-byte
        // samples the shift is (1 * 4 + 2) * 4 = 24 bytes.
        char* base = reinterpret_cast<char*>(buffers.data.back().data()) -
                     (std::ptrdiff_t(l.minY) * levelWidth + l.minX) * std::ptrdiff_t(size);
        frameBuffer.insert(c.name, Imf::Slice(c.type, base, size, size * std::size_t(levelWidth)));
    }
}

inline void write(const std::string& path, const Layout& l)
{
    // Display window first, then the data window.
    Imf::Header header(Imath::Box2i(Imath::V2i(0, 0), Imath::V2i(l.width - 1, l.height - 1)),
                       Imath::Box2i(Imath::V2i(l.minX, l.minY), Imath::V2i(l.minX + l.width - 1, l.minY + l.height - 1)));
    header.compression() = l.compression;
    header.lineOrder() = l.lineOrder;
    for (const Channel& c : l.channels)
        header.channels().insert(c.name, Imf::Channel(c.type));
    // Runs after compression, line order and channels are set, so the callback can override them;
    // the tile description comes later and replaces one set here.
    if (l.decorate != nullptr)
        l.decorate(header);
    if (!l.tiled) {
        Imf::OutputFile file(path.c_str(), header);
        Imf::FrameBuffer frameBuffer;
        Buffers buffers;
        fill(l, frameBuffer, buffers, l.width, l.height);
        file.setFrameBuffer(frameBuffer);
        file.writePixels(l.height);
        return;
    }
    header.setTileDescription(Imf::TileDescription(unsigned(l.tileSize), unsigned(l.tileSize), l.levels));
    Imf::TiledOutputFile file(path.c_str(), header);
    // Mipmaps accept only pairs with lx equal to ly, ripmaps accept each pair, and a single level
    // has just (0, 0); isValidLevel() filters the rest.
    for (int ly = 0; ly < file.numYLevels(); ++ly) {
        for (int lx = 0; lx < file.numXLevels(); ++lx) {
            if (!file.isValidLevel(lx, ly))
                continue;
            // Slice strides depend on the level's width, so each level needs its own buffers and
            // frame buffer.
            Imf::FrameBuffer frameBuffer;
            Buffers buffers;
            fill(l, frameBuffer, buffers, file.levelWidth(lx), file.levelHeight(ly));
            file.setFrameBuffer(frameBuffer);
            // Tile ranges include both ends, hence the - 1.
            file.writeTiles(0, file.numXTiles(lx) - 1, 0, file.numYTiles(ly) - 1, lx, ly);
        }
    }
}

inline Imgo::FileSpecifier fileAt(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(path.c_str()), Imgo::FileSpecifier::FilePath);
}

// Every row of an iterator (already configured), concatenated.
inline std::vector<unsigned char> pull(Imgo::RowIteratorInterface& it)
{
    std::vector<unsigned char> out;
    // One buffer serves all rows; its bytes are copied into out before the next getRow()
    // overwrites them.
    Imgo::DataBuffer row(it.bytesPerRow());
    it.start();
    // start() already stands on the first row, so nextRow() is called only between rows, numRows()
    // - 1 times in all.
    for (int r = 0; r < it.numRows(); ++r) {
        if (r > 0)
            it.nextRow();
        it.getRow(row);
        out.insert(out.end(), row.data(), row.data() + row.numBytes());
    }
    it.finish();
    return out;
}

template <class T>
std::vector<T> as(const std::vector<unsigned char>& bytes)
{
    // The division drops an incomplete trailing element: 10 bytes read as float give 2 values.
    // memcpy is used because the byte vector is not an array of T.
    std::vector<T> v(static_cast<std::size_t>(bytes.size() / sizeof(T)));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

inline std::vector<float> halves(const std::vector<unsigned char>& bytes)
{
    std::vector<float> v;
    for (const half h : as<half>(bytes))
        v.push_back(float(h));
    return v;
}

}  // namespace ExrTest
