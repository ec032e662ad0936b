// PNG reading over libpng: the error and read callbacks, the longjmp guard, recognition,
// the header and frame description, and the sequential and interlaced row readers.
#include "codecs/png/png_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "codecs/png/png_private.h"
#include "codecs/png/png_properties.h"

using DMA = Imgo::DataModelAttributes;

// ---- errors and callbacks

PngError::PngError(Code code, std::string message, std::string detail)
    : code_(code), message_(std::move(message)), detail_(std::move(detail))
{
}

extern "C" void pngLayerError(png_structp png, png_const_charp message)
{
    auto* errors = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    const char* text = message != nullptr ? message : "";
    if (errors != nullptr) {
        std::snprintf(errors->detail, sizeof errors->detail, "%s", text);
        if (errors->prefixLibpngMessage)
            std::snprintf(errors->message, sizeof errors->message, "Corrupt image file: %s", text);
        else
            std::snprintf(errors->message, sizeof errors->message, "Corrupt image file");
    }
    png_longjmp(png, 1);
}

extern "C" void pngLayerWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng's allocations while reading: a chunk may declare up to 2 GB, and libpng only
// warns about chunks larger than its limit before it allocates them. Valid images never
// need a single block this large (rows are at most 1,000,000 pixels of 8 bytes).
constexpr png_alloc_size_t kLibpngAllocationCap = png_alloc_size_t(64) << 20;

extern "C" png_voidp pngLayerMalloc(png_structp /*png*/, png_alloc_size_t size)
{
    return size > kLibpngAllocationCap ? nullptr : std::malloc(size);
}

extern "C" void pngLayerFree(png_structp /*png*/, png_voidp block)
{
    std::free(block);
}

extern "C" void pngLayerRead(png_structp png, png_bytep data, std::size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    auto* errors = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    // Past the end of the file libpng gets nothing more: it would skip a huge chunk
    // through zeros otherwise.
    if (errors != nullptr && errors->truncated)
        png_error(png, "Read Error");
    std::size_t got = 0;
    while (got < length) {
        const long want = static_cast<long>(std::min<std::size_t>(length - got, LONG_MAX));
        const long n = source->read(data + got, want);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got < length) {
        // The bytes that did arrive are still decoded (libpng asks for image data in large
        // pieces); the rest is zeros and the call that needed it fails once libpng returns.
        std::memset(data + got, 0, length - got);
        if (errors != nullptr)
            errors->truncated = true;
        else
            png_error(png, "Read Error");
    }
}

bool pngGuardedCall(png_structp png, png_infop info, void (*step)(png_structp, png_infop, void*), void* context)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    step(png, info, context);
    return true;
}

const char* pngCopyrightText()
{
    return png_get_copyright(nullptr);
}

// ---- header

namespace {

// What png_read_info found, copied out under the guard; plain data only.
struct HeaderFacts {
    int signatureBytes = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    int compression = 0;
    int filter = 0;
    int channels = 0;
    png_colorp palette = nullptr;
    int paletteEntries = 0;
};

void readHeaderStep(png_structp png, png_infop info, void* context)
{
    auto* facts = static_cast<HeaderFacts*>(context);
    if (facts->signatureBytes > 0)
        png_set_sig_bytes(png, facts->signatureBytes);
    png_read_info(png, info);
    png_get_IHDR(png, info, &facts->width, &facts->height, &facts->bitDepth, &facts->colorType,
                 &facts->interlace, &facts->compression, &facts->filter);
    facts->channels = png_get_channels(png, info);
    if (facts->colorType == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(png, info, &facts->palette, &facts->paletteEntries) == 0) {
        facts->palette = nullptr;
        facts->paletteEntries = 0;
    }
}

long readFully(PngSource& source, unsigned char* buffer, long size)
{
    long got = 0;
    while (got < size) {
        const long n = source.read(buffer + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

}  // namespace

PngDecoder::PngDecoder(PngSource& source) : source_(&source), errors_(new PngErrorContext)
{
    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, errors_.get(), pngLayerError, pngLayerWarning, nullptr,
                                    pngLayerMalloc, pngLayerFree);
    if (png_ == nullptr)
        throw std::bad_alloc();
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
        png_destroy_read_struct(&png_, nullptr, nullptr);
        throw std::bad_alloc();
    }
    png_set_error_fn(png_, errors_.get(), pngLayerError, pngLayerWarning);
    png_set_read_fn(png_, source_, pngLayerRead);
}

namespace {

PngSource& present(const std::unique_ptr<PngSource>& source)
{
    if (!source)
        throw std::invalid_argument("PngDecoder: no source");
    return *source;
}

}  // namespace

PngDecoder::PngDecoder(std::unique_ptr<PngSource> ownedSource) : PngDecoder(present(ownedSource))
{
    ownedSource_ = std::move(ownedSource);
}

PngDecoder::~PngDecoder()
{
    png_destroy_read_struct(&png_, &info_, nullptr);
}

bool PngDecoder::guarded(void (*step)(png_structp, png_infop, void*), void* context)
{
    // libpng's structures are not to be used again once an error has left them.
    if (broken_)
        return false;
    const bool completed = pngGuardedCall(png_, info_, step, context);
    // A cut file is reported as such, also when libpng then choked on the zeros.
    if (errors_->truncated) {
        lastError_ = "Corrupt image file: Read Error";
        broken_ = true;
        return false;
    }
    if (!completed) {
        lastError_ = errors_->message;
        broken_ = true;
    }
    return completed;
}

bool PngDecoder::readHeader(int signatureBytesRead)
{
    if (headerRead_)
        return true;
    HeaderFacts facts;
    facts.signatureBytes = signatureBytesRead;
    if (!guarded(readHeaderStep, &facts))
        return false;

    PngFrameInfo& f = frame_;
    f.width = facts.width;
    f.height = facts.height;
    f.bitDepth = facts.bitDepth;
    f.colorType = facts.colorType;
    f.interlaceMethod = facts.interlace;
    f.channels = facts.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 4 : facts.channels;
    if (facts.palette != nullptr && facts.paletteEntries > 0) {
        const int entries = std::min(facts.paletteEntries, PNG_MAX_PALETTE_LENGTH);
        f.palette.resize(static_cast<std::size_t>(entries) * 3);
        for (int i = 0; i < entries; ++i) {
            f.palette[3 * i] = facts.palette[i].red;
            f.palette[3 * i + 1] = facts.palette[i].green;
            f.palette[3 * i + 2] = facts.palette[i].blue;
        }
    }
    describeFrame();
    bytesAfterHeader_ = source_->bytesLeft();
    headerRead_ = true;
    return true;
}

namespace {

// Bytes already taken from a source, then the rest of that source.
class PrefixedSource final : public PngSource {
public:
    PrefixedSource(const std::vector<unsigned char>& prefix, PngSource& rest) : prefix_(prefix), rest_(rest) {}
    long read(unsigned char* buffer, long size) noexcept override
    {
        if (size <= 0)
            return 0;
        if (at_ < prefix_.size()) {
            const std::size_t take = std::min(prefix_.size() - at_, static_cast<std::size_t>(size));
            std::memcpy(buffer, prefix_.data() + at_, take);
            at_ += take;
            return static_cast<long>(take);
        }
        return rest_.read(buffer, size);
    }
    bool seek(std::uint64_t) noexcept override { return false; }

private:
    const std::vector<unsigned char>& prefix_;
    PngSource& rest_;
    std::size_t at_ = 0;
};

}  // namespace

bool PngDecoder::takeRestOfSource(std::uint64_t limit)
{
    if (restSource_ || !headerRead_ || broken_)
        return restSource_ != nullptr;
    // Grown as data arrives: never larger than what the source really holds.
    std::size_t used = 0;
    for (;;) {
        if (used == rest_.size()) {
            if (rest_.size() >= limit)
                break;
            rest_.resize(std::min<std::uint64_t>(limit, std::max<std::size_t>(65536, rest_.size() * 2)));
        }
        const long n = source_->read(rest_.data() + used, static_cast<long>(std::min<std::size_t>(
                                                             rest_.size() - used, static_cast<std::size_t>(LONG_MAX))));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    rest_.resize(used);
    restSource_ = std::make_unique<PrefixedSource>(rest_, *source_);
    png_set_read_fn(png_, restSource_.get(), pngLayerRead);
    source_ = restSource_.get();
    bytesAfterHeader_ = used;
    return true;
}

void PngDecoder::describeFrame()
{
    PngFrameInfo& f = frame_;
    const bool oneBit = f.bitDepth == 1;
    switch (f.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        f.modelType = oneBit ? DMA::Bitonal : DMA::Gray;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        f.modelType = oneBit ? DMA::Bitonal : DMA::Palette;
        break;
    default:  // RGB, gray + alpha and RGB + alpha are all delivered as RGBA
        f.modelType = DMA::Rgb;
        break;
    }
    // libpng has checked the header: widths are below 2^31, so these products fit.
    const std::uint64_t width = f.width;
    switch (f.modelType) {
    case DMA::Bitonal:
        f.bitsPerPixel = DMA::Bits1;
        f.bitsUsedPerPixel = 1;
        f.bytesPerRow = static_cast<int>((width + 7) / 8);
        // Gray 0 is black, so 1-bit gray is inverted to the bitonal convention; a palette
        // is inverted only when its first entry is black, and then its first two entries
        // are swapped, so that the palette still gives a clear bit's colour first.
        f.invert = true;
        if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
            f.invert = pngBitonalPaletteInverted(f.palette.data(), f.numPaletteEntries());
            if (f.invert && f.numPaletteEntries() >= 2)
                std::swap_ranges(f.palette.begin(), f.palette.begin() + 3, f.palette.begin() + 3);
        }
        break;
    case DMA::Gray:
        f.bitsPerPixel = DMA::Bits8;
        f.bitsUsedPerPixel = 8;
        f.bytesPerRow = static_cast<int>(width);
        break;
    case DMA::Palette:
        f.bitsPerPixel = DMA::Bits8;
        f.bitsUsedPerPixel = f.bitDepth;
        f.bytesPerRow = static_cast<int>(width);
        break;
    default:
        f.bitsPerPixel = DMA::Bits32;
        f.bitsUsedPerPixel = f.channels == 4 ? 32 : 24;
        f.bytesPerRow = static_cast<int>(width * 4);
        break;
    }
}

// ---- recognition

PngDecodability pngRecognize(PngSource& source)
{
    unsigned char signature[8];
    if (readFully(source, signature, 8) < 8 || png_sig_cmp(signature, 0, 8) != 0)
        return PngNotPng;
    PngDecoder decoder(source);
    if (!decoder.readHeader(8))
        return PngCorruptHeader;
    const png_structp png = decoder.png();
    const png_infop info = decoder.info();
    if (png_get_filter_type(png, info) != 0 || png_get_compression_type(png, info) != 0)
        return PngRecognisedNotDecodable;
    return PngDecodable;
}

PngDecodability pngRecognizeFile(const std::string& utf8Path)
{
    std::unique_ptr<PngFileSource> source = PngFileSource::open(utf8Path);
    if (!source)
        return PngNotPng;
    return pngRecognize(*source);
}

// ---- row readers

namespace {

struct TransformRequest {
    int bitDepth;
    int colorType;
    DMA::DataModelType model;
    bool hasTransparency;
    bool interlaced;
    int passes = 1;
    std::size_t rowBytes = 0;
};

// The transformations of both readers: 16-bit samples keep their high byte, gray + alpha
// becomes RGBA, RGB gains an alpha byte (from the tRNS key when there is one), and
// samples of fewer than 8 bits are spread one per byte (gray scaled to 0..255).
void transformStep(png_structp png, png_infop info, void* context)
{
    auto* t = static_cast<TransformRequest*>(context);
    if (t->bitDepth == 16)
        png_set_strip_16(png);
    if (t->colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    switch (t->model) {
    case DMA::Rgb:
        if (t->hasTransparency)
            png_set_expand(png);
        else
            png_set_filler(png, t->interlaced ? 255 : 0xFFFF, PNG_FILLER_AFTER);
        break;
    case DMA::Palette:
        if (t->bitDepth < 8)
            png_set_packing(png);
        break;
    case DMA::Gray:
        // Only the gray expansion is asked for, not tRNS-to-alpha, so a gray image with a
        // tRNS key still arrives as plain gray samples.
        if (t->bitDepth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
            if (!t->interlaced)
                png_set_packing(png);
        }
        break;
    default:
        break;
    }
    if (t->interlaced)
        t->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    t->rowBytes = png_get_rowbytes(png, info);
}

struct RowStep {
    png_bytep row;
};

void readRowStep(png_structp png, png_infop /*info*/, void* context)
{
    png_read_row(png, static_cast<RowStep*>(context)->row, nullptr);
}

const PngFrameInfo& requireHeader(PngDecoder& decoder)
{
    if (!decoder.headerRead())
        throw PngError(PngError::CorruptImageFile, "Corrupt image file: no image header");
    return decoder.frame();
}

std::size_t requestTransforms(PngDecoder& decoder, bool interlaced, int& passes)
{
    const PngFrameInfo& f = decoder.frame();
    TransformRequest request{f.bitDepth, f.colorType, f.modelType,
                             png_get_valid(decoder.png(), decoder.info(), PNG_INFO_tRNS) != 0, interlaced};
    decoder.claimRows();
    if (!decoder.guarded(transformStep, &request))
        throw PngError(PngError::CorruptImageFile, decoder.lastError());
    // Our buffers hold at least the row libpng writes; a wider row would mean the
    // transformations did not give the layout the frame describes.
    if (request.rowBytes > static_cast<std::size_t>(f.bytesPerRow))
        throw PngError(PngError::CorruptImageFile, "Corrupt image file: unexpected row layout");
    passes = request.passes;
    return request.rowBytes;
}

}  // namespace

PngRowReader::PngRowReader(PngDecoder& decoder)
    : decoder_(decoder),
      width_(requireHeader(decoder).width),
      height_(decoder.frame().height),
      bytesPerRow_(decoder.frame().bytesPerRow),
      invert_(decoder.frame().invert)
{
}

PngRowReader::~PngRowReader() = default;

void PngRowReader::copyRow(unsigned char* destination) const
{
    const unsigned char* source = row();
    const std::size_t count = static_cast<std::size_t>(bytesPerRow_);
    if (!invert_) {
        std::memcpy(destination, source, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = static_cast<unsigned char>(~source[i]);
}

void PngRowReader::fail(const std::string& message)
{
    if (!failed_)
        errorMessage_ = message;
    failed_ = true;
}

PngSequentialRowReader::PngSequentialRowReader(PngDecoder& decoder) : PngRowReader(decoder)
{
    int passes = 1;
    libpngRowBytes_ = requestTransforms(decoder, false, passes);
    buffer_.assign(static_cast<std::size_t>(bytesPerRow_), 0);
}

bool PngSequentialRowReader::readRow()
{
    RowStep step{buffer_.data()};
    if (decoder_.guarded(readRowStep, &step))
        return true;
    std::fill(buffer_.begin(), buffer_.end(), 0);
    fail(decoder_.lastError());
    return false;
}

void PngSequentialRowReader::start()
{
    rowIndex_ = 0;
    if (!failed_ && height_ > 0)
        readRow();
}

bool PngSequentialRowReader::next()
{
    ++rowIndex_;
    if (static_cast<std::uint32_t>(rowIndex_) >= height_ || failed_)
        return false;
    return readRow();
}

void PngSequentialRowReader::finish() {}

PngInterlacedRowReader::PngInterlacedRowReader(PngDecoder& decoder) : PngRowReader(decoder)
{
    libpngRowBytes_ = requestTransforms(decoder, true, passes_);
    zeroRow_.assign(static_cast<std::size_t>(bytesPerRow_), 0);
}

namespace {

// Samples per pixel as the file stores them.
int fileChannels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// The inflated bytes of an Adam7 image: each pass's rows with their filter bytes.
std::uint64_t interlacedDataBytes(const PngFrameInfo& f)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(f.bitDepth) * fileChannels(f.colorType);
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = PNG_PASS_COLS(f.width, pass);
        const std::uint64_t rows = PNG_PASS_ROWS(f.height, pass);
        if (columns != 0 && rows != 0)
            total += rows * (1 + (columns * bits + 7) / 8);
    }
    return total;
}

}  // namespace

void PngInterlacedRowReader::start()
{
    rowIndex_ = 0;
    if (failed_)
        return;
    std::vector<unsigned char>().swap(image_);
    const PngFrameInfo& f = decoder_.frame();
    const std::uint64_t stride = static_cast<std::uint64_t>(bytesPerRow_);
    const std::uint64_t bytes = stride * height_;  // below 2^31 x 2^31: fits 64 bits
    if (bytes > decoder_.imageBufferCap() || bytes > SIZE_MAX) {
        fail("Corrupt image file: interlaced image too large to decode");
        return;
    }
    // A source that cannot tell its size is read to its end first (into memory as large
    // as its data, no more), so that the image is checked against what the data can hold.
    const std::uint64_t needed = interlacedDataBytes(f);
    if (decoder_.bytesAfterHeader() == UINT64_MAX &&
        !decoder_.takeRestOfSource(needed / kPngMaxInflateRatio + 65536)) {
        fail("Corrupt image file: Read Error");
        return;
    }
    const std::uint64_t left = decoder_.bytesAfterHeader();
    if (left != UINT64_MAX && needed / kPngMaxInflateRatio > left) {
        fail("Corrupt image file: image data too short for the image size");
        return;
    }
    try {
        // Rows start zeroed, so pixels no completed pass reached stay 0.
        image_.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        fail("Corrupt image file: interlaced image too large to decode");
        return;
    }
    for (int pass = 0; pass < passes_; ++pass) {
        for (std::uint32_t y = 0; y < height_; ++y) {
            RowStep step{image_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride)};
            if (!decoder_.guarded(readRowStep, &step)) {
                fail(decoder_.lastError());
                std::vector<unsigned char>().swap(image_);
                return;
            }
        }
    }
}

bool PngInterlacedRowReader::next()
{
    ++rowIndex_;
    return !failed_ && static_cast<std::uint32_t>(rowIndex_) < height_;
}

void PngInterlacedRowReader::finish()
{
    std::vector<unsigned char>().swap(image_);
}

const unsigned char* PngInterlacedRowReader::row() const
{
    if (image_.empty() || static_cast<std::uint32_t>(rowIndex_) >= height_) {
        // Nothing decoded for this row: deliver zeros.
        return zeroRow_.data();
    }
    return image_.data() + static_cast<std::size_t>(rowIndex_) * static_cast<std::size_t>(bytesPerRow_);
}

std::unique_ptr<PngRowReader> newPngRowReader(PngDecoder& decoder)
{
    if (requireHeader(decoder).interlaceMethod != 0)
        return std::make_unique<PngInterlacedRowReader>(decoder);
    return std::make_unique<PngSequentialRowReader>(decoder);
}
