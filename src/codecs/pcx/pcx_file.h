// The PCX file layout: the 128-byte header, its checks, and the line decoder for raw
// and run-length coded planes. Knows nothing of the codec interfaces beyond the stream.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/data_stream.h"

namespace pcx {

inline constexpr int kHeaderSize = 128;

struct Header {
    std::array<unsigned char, kHeaderSize> bytes{};

    int manufacturer() const { return bytes[0]; }
    int version() const { return bytes[1]; }
    int encoding() const { return bytes[2]; }
    int bitsPerPixel() const { return bytes[3]; }
    int planes() const { return bytes[65]; }
    int bits() const { return planes() * bitsPerPixel(); }
    int columns() const { return int(s16(8)) - int(s16(4)) + 1; }
    int rows() const { return int(s16(10)) - int(s16(6)) + 1; }
    int bytesPerLine() const { return u16(66); }
    int paletteInfo() const { return u16(68); }
    int horizontalDpi() const { return u16(12); }
    int verticalDpi() const { return u16(14); }
    const unsigned char* colorMap() const { return bytes.data() + 16; }

    // Manufacturer 10, version 0, 2, 3 or 5 and encoding 0 or 1.
    bool isPcx() const;
    // Whether the header describes rows that its lines can hold: at least one row and
    // column, and bytes per line enough for a plane's row.
    bool isSane() const;

    void setU16(int offset, unsigned value)
    {
        bytes[std::size_t(offset)] = static_cast<unsigned char>(value);
        bytes[std::size_t(offset) + 1] = static_cast<unsigned char>(value >> 8);
    }

private:
    unsigned u16(int offset) const { return bytes[std::size_t(offset)] | (unsigned(bytes[std::size_t(offset) + 1]) << 8); }
    std::int16_t s16(int offset) const { return static_cast<std::int16_t>(u16(offset)); }
};

// Reads exactly the header from the start of the stream.
bool readHeader(Imgo::SeekableDataStreamInterface* stream, Header& header);

// Decodes one plane's line at a time from offset 128 on.
class LineDecoder {
public:
    LineDecoder(Imgo::SeekableDataStreamInterface* stream, int bytesPerLine, bool runLength);
    void start();
    // The first n bytes of the next line into out (n <= bytes per line). Throws the
    // codec exception "PcxRowIteratorUC::Invalid Frame -- out of buffer bound" (code 0)
    // for a run that starts past them, and "Corrupt image file" (code 8) when the data ends.
    void decodeLine(unsigned char* out, int n);
    // The stream offset where the pixel data ends (the VGA palette's marker), or -1 for
    // the end of the stream: data that runs on past it is "Corrupt image file".
    void setDataEnd(long long end) { dataEnd_ = end; }

private:
    unsigned char nextByte();

    Imgo::SeekableDataStreamInterface* stream_;
    int bytesPerLine_;
    bool runLength_;
    std::vector<unsigned char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    int pendingCount_ = 0;
    unsigned char pendingByte_ = 0;
    long long dataEnd_ = -1;
    long long left_ = -1;  // bytes of data still to read from the stream, -1 unbounded
};

}  // namespace pcx
