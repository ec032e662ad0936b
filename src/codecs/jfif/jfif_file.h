// The JPEG format layer: libjpeg's decompressor and compressor behind a guard that
// catches the library's errors by longjmp, over byte sources and sinks of the caller's.
// It knows no toolkit types; the codec (jfif_codec.h) adapts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <string>
#include <vector>

// Bytes the decompressor reads. read answers the bytes delivered, 0 at the end and -1 on
// a failure; it must not throw (it is called from inside libjpeg).
class JfifSource {
public:
    virtual ~JfifSource() = default;
    virtual long read(unsigned char* buffer, long size) noexcept = 0;
};

// Bytes the compressor writes; false on a failure. Must not throw.
class JfifSink {
public:
    virtual ~JfifSink() = default;
    virtual bool write(const unsigned char* data, std::size_t size) noexcept = 0;
};

// The error manager: libjpeg's public part first, then the jump back into the guard.
// Plain data only, so nothing needs destroying when libjpeg's frames are abandoned.
struct JfifErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;           // message code of the last error
    bool damaged = false;   // a warning that the entropy-coded data is damaged or cut short
};

struct JfifSourceManager {
    jpeg_source_mgr pub;
    JfifSource* source;
    JOCTET* buffer;
    bool startOfFile;
    bool ended;  // the source ran dry and an end-of-image marker was supplied
};

// Recognition answers of the layer.
enum class JfifRecognition { Decodable, NotDecodable, NotJpeg, Damaged };

// Scale denominators libjpeg offers for reduced-size decoding (numerator 1).
constexpr int kJfifScaleDenominators[] = {1, 2, 4, 8};

// Output size of a dimension decoded at 1/denominator (libjpeg's rounding up).
inline int jfifScaledDimension(int full, int denominator)
{
    return static_cast<int>((static_cast<std::int64_t>(full) + denominator - 1) / denominator);
}

// One decompressor. Every operation answers false once libjpeg reported an error (or the
// data was damaged); the decoder is then spent.
class JfifDecoder {
public:
    // memoryCap bounds libjpeg's allocations (0: the library's own limit).
    JfifDecoder(JfifSource& source, std::uint64_t memoryCap);
    ~JfifDecoder();
    JfifDecoder(const JfifDecoder&) = delete;
    JfifDecoder& operator=(const JfifDecoder&) = delete;

    bool created() const { return created_; }
    // Reads the header, saving COM markers. Answers JPEG_HEADER_OK, JPEG_HEADER_TABLES_ONLY
    // or -1 on an error.
    int readHeader(bool requireImage);
    jpeg_decompress_struct& info() { return info_; }
    const jpeg_decompress_struct& info() const { return info_; }
    // Output colour space, scale 1/denominator and DCT are set before this call.
    bool startDecompress();
    // Decodes up to count scanlines into rows; the count decoded, or -1 on an error.
    int readScanlines(unsigned char** rows, int count);
    bool finishDecompress();
    // Ends a pass early (never fails).
    void abortDecompress();
    // Whether the frame header was reached: its size fields are read before they are
    // checked, so one side of 0 in a frame header still tells it was reached.
    bool sizeKnown() const { return info_.image_width != 0 || info_.image_height != 0; }
    // Whether the data ended before the decoder had what it asked for.
    bool ended() const { return source_.ended; }
    int lastErrorCode() const { return errors_.code; }
    // The comments saved by readHeader, in file order.
    std::vector<std::string> comments() const;

private:
    jpeg_decompress_struct info_{};
    JfifErrorManager errors_{};
    JfifSourceManager source_{};
    bool created_ = false;
    bool failed_ = false;
};

// 0 decodable, 1 recognised but not decodable (tables only, arithmetic coding), 2 not a
// JPEG stream, 3 damaged after the frame header. Reads the stream from its first byte.
JfifRecognition jfifRecognize(JfifSource& source);

// What the compressor is told. components is 1 (gray) or 3 (RGB).
struct JfifEncodeSettings {
    unsigned width = 0;
    unsigned height = 0;
    int components = 3;
    int quality = 100;
    bool progressive = false;
    bool writeDensity = false;
    int densityUnit = 0;  // libjpeg's: 0 none, 1 per inch, 2 per centimetre
    unsigned xDensity = 1;
    unsigned yDensity = 1;
};

class JfifEncoder {
public:
    explicit JfifEncoder(JfifSink& sink);
    ~JfifEncoder();
    JfifEncoder(const JfifEncoder&) = delete;
    JfifEncoder& operator=(const JfifEncoder&) = delete;

    // Sets the parameters, starts the compressor and writes the comments as COM markers.
    bool begin(const JfifEncodeSettings& settings, const std::vector<std::string>& comments);
    // One scanline of width x components bytes.
    bool writeRow(const unsigned char* row);
    bool finish();
    bool sinkFailed() const { return sinkFailed_; }
    int lastErrorCode() const { return errors_.code; }

private:
    jpeg_compress_struct info_{};
    JfifErrorManager errors_{};
    struct Destination {
        jpeg_destination_mgr pub;
        JfifSink* sink;
        JOCTET* buffer;
        bool* failed;
    } destination_{};
    bool created_ = false;
    bool failed_ = false;
    bool sinkFailed_ = false;
};
