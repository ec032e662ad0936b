// Radiance header parsing and RGBE scan-line decoding.
#include "codecs/hdr/hdr_file.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/checked_sizes.h"
#include "codec/format_stream_io.h"
#include "runtime/exceptions.h"

namespace hdr {

// Turns the bytes of a Radiance file into a header and then into float pixels. HdrHeader::parse
// checks the signature, walks the header lines through a ByteReader and ends with the resolution
// line, leaving dataOffset at the first byte of picture data. From there readScanLine decodes one
// line of four-byte pixels per call, and rgbeToFloat converts such a line. Scan lines carry no
// index, so one reader has to take them in file order. Malformed data is reported by returning
// false; stream exceptions are swallowed in parse and hasSignature but pass through readScanLine.
bool ByteReader::refill()
{
    int got = 0;
    stream_.read(int(buffer_.size()), buffer_.data(), got);
    position_ = 0;
    filled_ = got > 0 ? got : 0;
    return filled_ > 0;
}

// Goes through next(), so a request may straddle a refill. On false, the bytes read before the end
// are already in out.
bool ByteReader::read(unsigned char* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!next(out[i]))
            return false;
    return true;
}

// Reads one byte per call straight from the stream, so nothing past the newline is consumed and a
// ByteReader made afterwards starts on the next line. "#?RADIANCE" and its newline give ended true
// and bytes 11.
bool readSignature(Imgo::DataStreamInterface& stream, bool& ended, long long& bytes)
{
    unsigned char line[16] = {};
    int length = 0;
    ended = false;
    bytes = 0;
    while (length < 16) {
        int got = 0;
        stream.read(1, line + length, got);
        if (got != 1)
            return false;
        ++bytes;
        if (line[length++] == '\n') {
            ended = true;
            break;
        }
    }
    return length >= 2 && line[0] == '#' && line[1] == '?';
}

bool hasSignature(const Imgo::FileSpecifier& file)
{
    try {
        FormatStreamIo stream(file);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return false;
        bool ended = false;
        long long bytes = 0;
        const bool signature = readSignature(stream, ended, bytes);
        stream.close();
        return signature;
    } catch (Imgo::IMGOException* e) {
        // These exceptions are thrown by pointer, so the handler that swallows one must delete it.
        delete e;
        return false;
    }
}

bool parseResolution(const char* line, int& orientation, long& height, long& width)
{
    struct Form {
        const char* format;
        int code;
        bool heightFirst;
    };
    // A wrong sign or letter stops sscanf before the second number: "-Y 480 -X 640" yields one
    // value for the first form and two for the second, so it gets code 1, height 480 and width
    // 640.
    static constexpr Form kForms[] = {
        {"-Y %ld +X %ld", 0, true},  {"-Y %ld -X %ld", 1, true},  {"+Y %ld -X %ld", 3, true},
        {"+Y %ld +X %ld", 2, true},  {"-X %ld -Y %ld", 5, false}, {"+X %ld -Y %ld", 4, false},
        {"+X %ld +Y %ld", 7, false}, {"-X %ld +Y %ld", 6, false},
    };
    for (const Form& form : kForms) {
        long first = 0, second = 0;
        // Integers only: the locale does not change how %ld reads.
        if (std::sscanf(line, form.format, &first, &second) == 2) {
            orientation = form.code;
            height = form.heightFirst ? first : second;
            width = form.heightFirst ? second : first;
            return true;
        }
    }
    return false;
}

bool HdrHeader::parse(const Imgo::FileSpecifier& specifier)
{
    // Resets the earlier results first, so one object can parse several files in turn.
    file = specifier;
    width = height = 0;
    orientation = -1;
    pixelAspect = 1;
    dataOffset = 0;
    try {
        FormatStreamIo stream(file);
        if (!stream.open(Imgo::DataStreamInterface::Read))
            return false;
        const bool parsed = parseLines(stream);
        stream.close();
        return parsed;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    }
}

// Signature, header lines, empty line, resolution line. With "#?RADIANCE",
// "FORMAT=32-bit_rle_rgbe", an empty line and "-Y 480 +X 640", dataOffset ends at 11 + 23 + 1 + 14
// = 49.
bool HdrHeader::parseLines(Imgo::DataStreamInterface& stream)
{
    bool ended = false;
    long long bytes = 0;
    if (!readSignature(stream, ended, bytes))
        return false;
    dataOffset = bytes;
    ByteReader reader(stream);
    std::array<char, 513> line{};
    // Reads one line into line (without its newline); false at the end of the file or
    // when 512 bytes hold no newline.
    auto readLine = [&](int& length) {
        length = 0;
        unsigned char byte = 0;
        while (true) {
            if (!reader.next(byte))
                return false;
            // Counts bytes consumed, not bytes buffered: the reader fetches up to 64 KiB at a
            // time, so the stream's own position runs ahead of the header.
            ++dataOffset;
            if (byte == '\n')
                break;
            // Allows 511 characters and a newline, which leaves room in the array for the
            // terminator.
            if (length + 1 >= 512)
                return false;
            line[std::size_t(length++)] = char(byte);
        }
        line[std::size_t(length)] = '\0';
        return true;
    };
    // The newline ending the signature line counts: an empty line right after it ends the header.
    bool previousNewline = ended;
    while (true) {
        int length = 0;
        if (!readLine(length))
            return false;
        if (length == 0) {
            if (previousNewline)
                break;
            // The newline of a signature line longer than 16 bytes.
            previousNewline = true;
            continue;
        }
        previousNewline = true;
        // The first three bytes of a pixel are later taken as red, green and blue, which XYZE data
        // would not fit. Other FORMAT lines, or none at all, are let through.
        if (std::strncmp(line.data(), "FORMAT=32-bit_rle_xyze", 22) == 0)
            return false;
        if (std::strncmp(line.data(), "PIXASPECT=", 10) == 0) {
            long aspect = 0;
            if (std::sscanf(line.data(), "PIXASPECT=%ld", &aspect) == 1)
                pixelAspect = aspect;
        }
    }
    int length = 0;
    if (!readLine(length))
        return false;
    long h = 0, w = 0;
    if (!parseResolution(line.data(), orientation, h, w))
        return false;
    // The product is taken in 64 bits: 20000 by 20000 gives 400,000,000 pixels, over the cap of
    // 268,435,456, and is refused. The casts to int below rely on these checks.
    if (!Imgo::CheckedSizes::validDimension(h) || !Imgo::CheckedSizes::validDimension(w) ||
        std::int64_t(h) * std::int64_t(w) > kMaxPixels)
        return false;
    height = int(h);
    width = int(w);
    // The fields are already filled when another orientation is refused, so a nonzero width does
    // not mean that parsing succeeded.
    return orientation == 0;
}

namespace {

// The old encoding from pixel `filled` on; line holds the pixels decoded so far.
bool readOldPixels(ByteReader& reader, int width, unsigned char* line, int filled)
{
    // Repeat pixels in a row form one count, low byte first: 1 1 1 44 and then 1 1 1 1 repeat the
    // previous pixel 44 + 256 = 300 times. An ordinary pixel starts the count afresh.
    int shift = 0;
    while (filled < width) {
        unsigned char* pixel = line + std::size_t(filled) * 4;
        if (!reader.read(pixel, 4))
            return false;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            // Repeat counts of shifts from 24 on pass every width we accept.
            if (filled == 0 || shift >= 24)
                return false;
            const std::int64_t count = std::int64_t(pixel[3]) << shift;
            // Keeps the copies inside the line buffer. The marker was read into the next free
            // slot, so the first copy, or the next pixel after a count of 0, overwrites it.
            if (count > width - filled)
                return false;
            const unsigned char* previous = pixel - 4;
            for (std::int64_t i = 0; i < count; ++i)
                std::memcpy(line + std::size_t(filled + i) * 4, previous, 4);
            filled += int(count);
            shift += 8;
        } else {
            ++filled;
            shift = 0;
        }
    }
    return true;
}

}  // namespace

// Needs the reader at the start of a scan line and width * 4 bytes in line, which may be partly
// written when the result is false.
bool readScanLine(ByteReader& reader, int width, unsigned char* line)
{
    if (width < 8 || width > 32767)
        return readOldPixels(reader, width, line, 0);
    unsigned char first = 0;
    if (!reader.next(first))
        return false;
    if (first != 2) {
        // next() has just succeeded, so there is a byte to step back over even right after a
        // refill.
        reader.unget();
        return readOldPixels(reader, width, line, 0);
    }
    unsigned char rest[3];
    if (!reader.read(rest, 3))
        return false;
    if (rest[0] != 2 || (rest[1] & 0x80) != 0) {
        // These four bytes are an ordinary pixel that begins with 2, not a marker. The reader can
        // step back by one byte only, so they are stored as pixel 0 and decoding goes on at pixel
        // 1.
        line[0] = 2;
        line[1] = rest[0];
        line[2] = rest[1];
        line[3] = rest[2];
        return readOldPixels(reader, width, line, 1);
    }
    // The line is stored as four planes, all first bytes, then all second bytes and so on; the
    // index arithmetic interleaves them again.
    for (int plane = 0; plane < 4; ++plane) {
        int position = 0;
        while (position < width) {
            unsigned char count = 0;
            if (!reader.next(count))
                return false;
            // Above 128 is a run, otherwise a count of literal bytes: 131 and then 9 writes three
            // nines, while 3 is followed by three separate values. Neither may cross the end of
            // the plane.
            if (count > 128) {
                const int run = count - 128;
                unsigned char value = 0;
                if (run > width - position || !reader.next(value))
                    return false;
                for (int i = 0; i < run; ++i)
                    line[std::size_t(position + i) * 4 + std::size_t(plane)] = value;
                position += run;
            } else {
                if (count > width - position)
                    return false;
                for (int i = 0; i < count; ++i) {
                    if (!reader.next(line[std::size_t(position + i) * 4 + std::size_t(plane)]))
                        return false;
                }
                position += count;
            }
        }
    }
    return true;
}

namespace {

struct ExponentScale {
    double factor[256];
    ExponentScale()
    {
        // The exponent bias of 128 plus 8 for dividing the colour byte by 256 makes 136, so entry
        // 129 is 2^-7.
        for (int e = 0; e < 256; ++e)
            factor[e] = std::ldexp(1.0, e - 136);
    }
};

}  // namespace

void rgbeToFloat(const unsigned char* rgbe, int width, float* rgb)
{
    // Built once, on the first call; the language makes that initialisation thread-safe.
    static const ExponentScale scale;
    for (int x = 0; x < width; ++x, rgbe += 4, rgb += 3) {
        // Without this case the added 0.5 would turn black into a tiny nonzero value.
        if (rgbe[3] == 0) {
            rgb[0] = rgb[1] = rgb[2] = 0.0f;
            continue;
        }
        // The bytes 128 64 0 129 give 128.5 / 128 = 1.00390625, 64.5 / 128 = 0.50390625 and 0.5 /
        // 128 = 0.00390625.
        const double f = scale.factor[rgbe[3]];
        rgb[0] = float((rgbe[0] + 0.5) * f);
        rgb[1] = float((rgbe[1] + 0.5) * f);
        rgb[2] = float((rgbe[2] + 0.5) * f);
    }
}

}  // namespace hdr
