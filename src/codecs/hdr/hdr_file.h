// The Radiance RGBE file layout: the signature and header lines, the resolution line, and
// the scan-line decoder (new run-length planes and the old encoding with repeat pixels).
// Knows nothing of the codec interfaces beyond the stream.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/data_stream.h"
#include "runtime/file_specifier.h"

namespace hdr {

// Bytes from a stream through a buffer of our own: the decoder reads byte by byte.
class ByteReader {
public:
    explicit ByteReader(Imgo::DataStreamInterface& stream) : stream_(stream) {}
    bool next(unsigned char& byte)
    {
        if (position_ == filled_ && !refill())
            return false;
        byte = buffer_[position_++];
        return true;
    }
    bool read(unsigned char* out, int count);
    // Steps back over the byte just read (only one).
    void unget()
    {
        if (position_ > 0)
            --position_;
    }

private:
    bool refill();

    Imgo::DataStreamInterface& stream_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(1 << 16);
    int position_ = 0;
    int filled_ = 0;
};

// Reads the signature line (at most 16 bytes, up to its newline); true when it begins "#?".
// ended tells whether a newline ended it; bytes counts what was read.
bool readSignature(Imgo::DataStreamInterface& stream, bool& ended, long long& bytes);

// Whether the file's first line begins with "#?" (false when it cannot be opened).
bool hasSignature(const Imgo::FileSpecifier& file);

// Widths and heights beyond this are refused (the old encoding's repeats let a small file
// describe a huge picture, so the decoded image is capped by its pixel count too).
inline constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

class HdrHeader {
public:
    // Parses the header of file; false when it is unreadable, XYZE, or not -Y +X.
    bool parse(const Imgo::FileSpecifier& file);

    int width = 0;
    int height = 0;
    int orientation = -1;
    long pixelAspect = 1;
    Imgo::FileSpecifier file;
    long long dataOffset = 0;

private:
    bool parseLines(Imgo::DataStreamInterface& stream);
};

// Matches a resolution line against the eight forms; false when none yields both numbers.
bool parseResolution(const char* line, int& orientation, long& height, long& width);

// Decodes one scan line of width RGBE pixels (4 bytes each) into line; false when unreadable.
bool readScanLine(ByteReader& reader, int width, unsigned char* line);

// R, G, B floats of width RGBE pixels: (c + 0.5) x 2^(E - 136), black for E = 0.
void rgbeToFloat(const unsigned char* rgbe, int width, float* rgb);

}  // namespace hdr
