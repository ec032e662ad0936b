// The PNG format layer over libpng: recognition, the header and frame description, row
// readers (sequential and interlaced) and the encoder. It knows no toolkit codec interfaces.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/png/png_stream.h"
#include "image/data_model.h"

// An error of the PNG layer, thrown only after control has left libpng. The codec
// adapter turns it into the toolkit's codec exception with the same code and message.
class PngError : public std::exception {
public:
    enum Code : int {
        InvalidFrameAttributes = 0,
        RowIteratorMismatch = 3,  // "RowIterator-Set Parameters mismatch"
        CorruptImageFile = 8,     // "Corrupt image file", with libpng's message when reading
    };

    PngError(Code code, std::string message, std::string detail = std::string());
    Code code() const { return code_; }
    const std::string& message() const { return message_; }
    // libpng's own message, also for errors whose message does not carry it.
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    Code code_;
    std::string message_;
    std::string detail_;
};

// Interlaced images are decoded into one buffer; larger images are refused.
constexpr std::uint64_t kPngDefaultImageBufferCap = std::uint64_t(2) << 30;
// Deflate inflates a byte to at most about 1032 bytes: image data needing more than
// that many times the bytes left in the file cannot be in it.
constexpr std::uint64_t kPngMaxInflateRatio = 1032;

// Recognition answers, as the codec reports them.
enum PngDecodability : int {
    PngDecodable = 0,
    PngRecognisedNotDecodable = 1,  // a compression or filter method other than 0
    PngNotPng = 2,
    PngCorruptHeader = 3,
};

// Reads the signature and the chunks up to the image data from the source's current position.
PngDecodability pngRecognize(PngSource& source);
// The same over a file; a file that cannot be opened is PngNotPng.
PngDecodability pngRecognizeFile(const std::string& utf8Path);

// What a read frame is and how its rows are delivered.
struct PngFrameInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;        // PNG colour type of the header
    int interlaceMethod = 0;  // 0 none, 1 Adam7
    int channels = 0;         // the header's, gray + alpha counted as 4
    Imgo::DataModelAttributes::DataModelType modelType = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel = Imgo::DataModelAttributes::Bits8;
    int bitsUsedPerPixel = 0;
    int bytesPerRow = 0;      // of a delivered row
    bool invert = false;      // delivered bytes are the file's, bitwise inverted
    std::vector<unsigned char> palette;  // 3 bytes R, G, B per PLTE entry
    int numPaletteEntries() const { return static_cast<int>(palette.size() / 3); }
};

struct PngErrorContext;

// One PNG image read through libpng: the header on readHeader, then the rows once,
// through one row reader. Not copyable; the source must outlive it.
class PngDecoder {
public:
    explicit PngDecoder(PngSource& source);
    // Keeps the source (which must not be null).
    explicit PngDecoder(std::unique_ptr<PngSource> ownedSource);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Reads the chunks up to the image data; false (with lastError) when libpng fails.
    // signatureBytesRead: signature bytes the caller already took from the source.
    bool readHeader(int signatureBytesRead = 0);
    bool headerRead() const { return headerRead_; }
    const std::string& lastError() const { return lastError_; }
    // Valid once the header is read.
    const PngFrameInfo& frame() const { return frame_; }

    // The structures for the chunk getters. They stay owned by the decoder.
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

    // Largest buffer an interlaced image may take.
    void setImageBufferCap(std::uint64_t bytes) { imageBufferCap_ = bytes; }
    std::uint64_t imageBufferCap() const { return imageBufferCap_; }
    // Bytes of the source after the header (the image data among them); UINT64_MAX
    // when the source cannot tell. Valid once the header is read.
    std::uint64_t bytesAfterHeader() const { return bytesAfterHeader_; }
    // For a source that cannot tell its size: reads the rest of it into memory, up to
    // limit bytes (then bytesAfterHeader is at least limit), and libpng reads on from
    // there. False when the read failed.
    bool takeRestOfSource(std::uint64_t limit);
    // Whether a row reader has claimed the rows: libpng delivers them once.
    bool rowsClaimed() const { return rowsClaimed_; }
    void claimRows() { rowsClaimed_ = true; }

    // Runs step under libpng's error guard; false and lastError set when libpng failed,
    // then and after any earlier failure.
    bool guarded(void (*step)(png_structp, png_infop, void*), void* context);

private:
    void describeFrame();

    std::unique_ptr<PngSource> ownedSource_;
    PngSource* source_;
    std::vector<unsigned char> rest_;           // what takeRestOfSource read
    std::unique_ptr<PngSource> restSource_;
    std::unique_ptr<PngErrorContext> errors_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool headerRead_ = false;
    bool rowsClaimed_ = false;
    bool broken_ = false;  // an error has left libpng's structures unusable
    std::string lastError_;
    PngFrameInfo frame_;
    std::uint64_t imageBufferCap_ = kPngDefaultImageBufferCap;
    std::uint64_t bytesAfterHeader_ = UINT64_MAX;
};

// Delivers the rows of a frame top to bottom: start, then row / copyRow for each row
// with next between rows, then finish. A libpng error during the rows is not thrown:
// it marks the reader failed (next answers false from then on), with the rows it could
// not decode delivered as zeros; rowFailed tells whether the current row is one of them.
class PngRowReader {
public:
    virtual ~PngRowReader();
    virtual void start() = 0;
    virtual bool next() = 0;
    virtual void finish() = 0;
    // The current row as libpng delivered it (not inverted).
    virtual const unsigned char* row() const = 0;
    // Copies the current row, inverted when the frame says so.
    void copyRow(unsigned char* destination) const;

    int bytesPerRow() const { return bytesPerRow_; }
    int numRows() const { return static_cast<int>(height_); }
    int numColumns() const { return static_cast<int>(width_); }
    bool failed() const { return failed_; }
    // The current row is not the file's: its decoding (or an earlier one) failed.
    bool rowFailed() const { return failed_; }
    const std::string& errorMessage() const { return errorMessage_; }

protected:
    explicit PngRowReader(PngDecoder& decoder);
    void fail(const std::string& message);

    PngDecoder& decoder_;
    std::uint32_t width_;
    std::uint32_t height_;
    int bytesPerRow_;
    std::size_t libpngRowBytes_ = 0;
    int rowIndex_ = 0;
    bool invert_;
    bool failed_ = false;
    std::string errorMessage_;
};

// Rows of a non-interlaced image, decoded one at a time.
class PngSequentialRowReader final : public PngRowReader {
public:
    // Requests libpng's transformations; throws PngError when libpng refuses them
    // (for example on a second reader over the same decoder).
    explicit PngSequentialRowReader(PngDecoder& decoder);
    void start() override;
    bool next() override;
    void finish() override;
    const unsigned char* row() const override { return buffer_.data(); }

private:
    bool readRow();

    std::vector<unsigned char> buffer_;
};

// Rows of an Adam7 image: start decodes every pass into one image buffer, after checking
// it against the decoder's cap and against what the file's remaining bytes can inflate to.
// Any failure fails every row (a pass that did not finish leaves holes all over).
class PngInterlacedRowReader final : public PngRowReader {
public:
    explicit PngInterlacedRowReader(PngDecoder& decoder);
    void start() override;
    bool next() override;
    void finish() override;
    const unsigned char* row() const override;

private:
    int passes_ = 1;
    std::vector<unsigned char> image_;
    std::vector<unsigned char> zeroRow_;
};

// The reader the frame's interlace method calls for.
std::unique_ptr<PngRowReader> newPngRowReader(PngDecoder& decoder);

// Rows handed to the encoder: start, then getRow for each row with nextRow between
// rows, then finish. These calls may throw; the encoder leaves libpng before calling them.
class PngRowSource {
public:
    virtual ~PngRowSource() = default;
    virtual int numRows() = 0;
    virtual int bytesPerRow() = 0;
    virtual void start() = 0;
    // The current row: at least bytesPerRow bytes, valid until the next call.
    virtual const unsigned char* getRow() = 0;
    virtual bool nextRow() = 0;
    virtual void finish() = 0;
};

// How input rows differ from the rows of the PNG image.
struct PngInputLayout {
    bool dropFourthByte = false;  // 4-byte RGB input whose fourth byte libpng drops
    bool onePerByte = false;      // samples of 2 to 7 bits given one per byte
    bool invert = false;          // bits given inverted (bitonal rows, a set bit black)
};

// One PNG image written through libpng. The header is described first (setHeader,
// setPalette, configure), then write pulls every row. Errors leave as PngError with
// "Corrupt image file" and code 8; an encoder writes once.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

    void setHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlaceMethod);
    void setPalette(const unsigned char* rgb, int count);
    // Runs a chunk setter under libpng's error guard (the setter must keep no object
    // with a destructor alive while it calls libpng).
    void configure(void (*step)(png_structp, png_infop, void*), void* context);
    void configure(const std::function<void(png_structp, png_infop)>& step);

    // Input bytes libpng takes per row with that layout.
    std::size_t inputRowBytes(const PngInputLayout& layout) const;
    // Checks the rows against the header before anything is written.
    void checkRows(PngRowSource& rows, const PngInputLayout& layout) const;
    // Writes signature, header chunks, every row and the end into the sink.
    void write(PngSink& sink, PngRowSource& rows, const PngInputLayout& layout);
    bool written() const { return used_; }

    void setImageBufferCap(std::uint64_t bytes) { imageBufferCap_ = bytes; }

private:
    [[noreturn]] void throwError() const;
    void run(void (*step)(png_structp, png_infop, void*), void* context);

    std::unique_ptr<PngErrorContext> errors_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool used_ = false;
    bool broken_ = false;
    std::uint64_t imageBufferCap_ = kPngDefaultImageBufferCap;
};

// libpng's notice text.
const char* pngCopyrightText();

// File-name and encodability facts of the format.
// After one optional '.', the next three characters are "png" (lower case only).
bool pngIsExtensionMatch(const char* extension);
// RGB, palette, gray and bitonal pixels of at least 1 x 1 (bits are not looked at).
bool pngIsEncodableImage(Imgo::DataModelAttributes::DataModelType type, int width, int height);
