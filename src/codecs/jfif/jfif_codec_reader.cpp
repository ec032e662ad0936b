// The reading side of the JPEG codec: the read file, its one frame (description,
// properties, sub-sampled sizes) and the row iterator, which decodes whole frames,
// regions and 1/2, 1/4 and 1/8 reductions through libjpeg.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "codec/format_stream_io.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/jfif/jfif_codec.h"
#include "codecs/jfif/jfif_private.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Scanlines decoded per call: libjpeg hands out at most one iMCU row (16 lines) at once.
constexpr int kBufferedLines = 16;

}  // namespace

// ---- JfifReadFile

JfifReadFile::JfifReadFile(const JfifFormatCodec* codec, const Imgo::FileSpecifier& file)
    : codec_(codec), file_(file)
{
}

// The read file owns the side-file set. openFrame lends the frames a bare pointer to it, so the
// read file has to outlive the frames it opens.
JfifReadFile::JfifReadFile(const JfifFormatCodec* codec, const Imgo::FileSpecifier& file,
                           std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(codec), file_(file), correlations_(std::move(correlations))
{
}

// Reads from the caller's stream. No file and no side-file set are recorded, so frames opened this
// way have no correlations.
JfifReadFile::JfifReadFile(const JfifFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream), isStream_(true)
{
}

JfifReadFile::~JfifReadFile() = default;

const Imgo::ImageFormatCodec* JfifReadFile::formatCodec() const { return codec_; }

const Imgo::FileSpecifier& JfifReadFile::fileSpecifier() const { return file_; }

int JfifReadFile::numClosureSetFiles() { return 1; }

Imgo::FileSpecifier JfifReadFile::getClosureSetFilename(int /*index*/) { return file_; }

int JfifReadFile::numFrames() { return 1; }

// Each call with index 0 builds a new frame, which parses the header anew. Other indexes give
// null. Only a failed allocation is translated here; what the frame's constructor throws for a bad
// header passes through to the caller.
Imgo::ReadImageFileFrameInterface* JfifReadFile::openFrame(int index)
{
    if (index != 0)
        return nullptr;
    try {
        if (isStream_)
            return new JfifReadFileFrame(file_, stream_);
        return new JfifReadFileFrame(file_, nullptr, correlations_.get());
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
}

// ---- JfifReadFileFrame

JfifReadFileFrame::JfifReadFileFrame(const Imgo::FileSpecifier& file, Imgo::DataStreamInterface* stream,
                                     CorrelationPropertySetIterator* correlations)
    : file_(file), callerStream_(stream), correlations_(correlations)
{
    // Kept after the constructor ends: the first newRowIterator takes over this decoder, with its
    // header already read, instead of opening the image again.
    input_ = openInput();
    if (!input_)
        return;  // a file that cannot be opened: -1 x -1, data model 0
    if (!input_->decoder().created())
        throwJfifCorrupt();
    // A sample precision that libjpeg rejects makes the header read itself fail, so that error
    // code has to be looked at before the general test below, which would report the file as
    // corrupt.
    const int header = input_->decoder().readHeader(true);
    // The variants this decoder does not read say so by name: they are not damaged files.
    if (header < 0 && input_->decoder().lastErrorCode() == JERR_BAD_PRECISION)
        throwJfifUnsupported("JPEG of " + std::to_string(input_->decoder().info().data_precision) +
                             "-bit samples is not supported (8-bit only)");
    if (header != JPEG_HEADER_OK || input_->decoder().ended())
        throwJfifCorrupt();
    // The header of an arithmetic-coded file parses without error, so the flag has to be tested
    // separately and before any decoding starts.
    if (input_->decoder().info().arith_code)
        throwJfifUnsupported("arithmetic-coded JPEG is not supported");
    // Comes last because it sets rows_, which openInput takes as the sign that the caller's stream
    // has already been read once.
    analyse();
}

JfifReadFileFrame::~JfifReadFileFrame() = default;

// Gives a fresh input positioned at the start of the image, or null when the file cannot be opened
// or the stream cannot be rewound. The constructor calls it for the header, and newRowIterator for
// each pass after the first.
std::unique_ptr<JfifInput> JfifReadFileFrame::openInput()
{
    if (callerStream_ != nullptr) {
        // The first pass reads the stream as it is; later ones start it again.
        if (rows_ >= 0 && !callerStream_->rewind())
            return nullptr;
        // The null first argument means the input does not own the stream; it stays the caller's.
        return std::make_unique<JfifInput>(nullptr, callerStream_);
    }
    auto stream = std::make_unique<FormatStreamIo>();
    try {
        // Exceptions of this library are thrown as pointers, so a handler that swallows one has to
        // delete it.
        stream->openFile(file_, false);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    }
    // The pointer is taken before the move below empties stream. The input then owns the stream
    // and reads through the same object.
    Imgo::DataStreamInterface* raw = stream.get();
    return std::make_unique<JfifInput>(std::move(stream), raw);
}

// Turns the parsed header into the frame's description and properties. It needs a header that was
// read successfully and decodes no pixels.
void JfifReadFileFrame::analyse()
{
    const jpeg_decompress_struct& info = input_->decoder().info();
    rows_ = static_cast<int>(info.image_height);
    columns_ = static_cast<int>(info.image_width);
    jpegColorSpace_ = info.jpeg_color_space;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        model_ = DMA::Gray;
        bits_ = DMA::Bits8;
        bitsUsed_ = 8;
        break;
    case JCS_RGB:
    case JCS_YCbCr:
    case JCS_CMYK:
    case JCS_YCCK:
        // Every colour file is described as 32-bit pixels with 24 bits used, CMYK and YCCK
        // included: the row iterator delivers four bytes per pixel for all of them.
        model_ = DMA::Rgb;
        bits_ = DMA::Bits32;
        bitsUsed_ = 24;
        break;
    default:
        break;
    }

    // No density for a missing JFIF marker (libjpeg's 1 x 1 without units) or a zero one.
    const unsigned x = info.X_density;
    const unsigned y = info.Y_density;
    // A density without units still carries the pixel aspect ratio, so 2 x 1 with unit 0 is kept
    // as NoUnits while 1 x 1 with unit 0 is dropped. 300 x 300 with unit 1 becomes 300 per inch. A
    // unit above 2 drops the density altogether.
    if (x != 0 && y != 0 && !(info.density_unit == 0 && x == 1 && y == 1) && info.density_unit <= 2) {
        JfifDensity density;
        density.setUnits(info.density_unit == 1   ? Imgo::FormatCodecDensity::PerInch
                         : info.density_unit == 2 ? Imgo::FormatCodecDensity::PerCentimeter
                                                  : Imgo::FormatCodecDensity::NoUnits);
        density.setValues(static_cast<unsigned short>(x), static_cast<unsigned short>(y));
        properties_.append(&density);
    }
    // One property for each comment in the file, in the order the decoder lists them.
    for (const std::string& text : input_->decoder().comments()) {
        JfifComment comment(Imgo::AsciiStringBuffer(""), kJfifReadCommentBytes);
        Imgo::StringBuffer value;
        value.set(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                  Imgo::StringBuffer::Ascii);
        comment.setValue(value);
        properties_.append(&comment);
    }
    // The raw header numbers are passed on, so the side files also get a 1 x 1 density without
    // units, which was left out of the properties above.
    readSideFiles(x, y, info.density_unit);
}

// Hands the image size and density to each correlation found beside the image and then has it read
// its file. The setters come before readCorrelation so that the values are in place when the file
// is read.
void JfifReadFileFrame::readSideFiles(unsigned xDensity, unsigned yDensity, int densityUnit)
{
    if (correlations_ == nullptr)
        return;
    using Correlation = Imgo::FormatCodecCorrelation;
    const Correlation::Units units = densityUnit == 1   ? Correlation::Inches
                                     : densityUnit == 2 ? Correlation::Units(3)
                                                        : Correlation::Unitless;
    CorrelationPropertySetIterator& set = *correlations_;
    for (set.start(); !set.endOfList(); set.step()) {
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelation*>(set.openProperty());
        // The setters below mark a correlation valid: one whose file was not found at
        // open stays untouched, so it never ends up offering the density alone.
        if (external != nullptr && external->isValid()) {
            external->setImageDimensions(rows_, columns_);
            // With a zero on either axis the correlation is read without any resolution being set.
            if (xDensity != 0 && yDensity != 0) {
                external->setResolution(Imgo::Vector2d{double(xDensity), double(yDensity)});
                external->setResolutionUnits(units);
            }
            external->readCorrelation();
        }
        set.closeProperty();
    }
    // The set is shared with the read file, so its cursor is put back to the start for the next
    // user.
    set.start();
    // Reached only with a set present and after the whole loop; an exception from a side file
    // leaves the flag unset.
    sideFilesRead_ = true;
}

bool JfifReadFileFrame::isAccessModeSupported(int mode)
{
    return mode == SequentialRows || mode == SubSampledRows || mode == SubRegionRows;
}

int JfifReadFileFrame::frameIndex() { return 0; }

// Before a header has been analysed both values are -1, which is how a caller sees that the file
// could not be opened.
void JfifReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType JfifReadFileFrame::dataModelType() { return model_; }

DMA::BitsPerPixel JfifReadFileFrame::bitsPerPixel() { return bits_; }

int JfifReadFileFrame::bitsUsedPerPixel() { return bitsUsed_; }

DMA::DataType JfifReadFileFrame::dataType() { return DMA::DataType(3); }

DMA::BitFields JfifReadFileFrame::bitFields() { return DMA::BitFields(0); }

Imgo::Orientation JfifReadFileFrame::dataOrientation() { return Imgo::Orientation(0); }

int JfifReadFileFrame::numPaletteEntries() { return 0; }

void JfifReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}

// The first call takes the constructor's decoder; later calls open a new input and read the header
// again, because a decoder serves one pass. Iterators over a file have separate streams. Those
// over a caller's stream share its position, so one pass has to end before the next iterator is
// requested.
Imgo::RowIteratorInterface* JfifReadFileFrame::newRowIterator()
{
    // The row test also covers the -1 left by a file that could not be opened. It guarantees the
    // iterator at least one row, which its clamping to fullRows_ - 1 relies on.
    if (model_ == DMA::Generic || rows_ <= 0)
        return nullptr;
    // Moving leaves input_ null, which is what sends the next call down the reopening path.
    std::unique_ptr<JfifInput> input = std::move(input_);
    if (!input) {
        input = openInput();
        if (!input)
            return nullptr;
        // Unsupported variants were already reported by the constructor, so any failure on this
        // second reading counts as corruption.
        if (!input->decoder().created() || input->decoder().readHeader(true) != JPEG_HEADER_OK ||
            input->decoder().ended())
            throwJfifCorrupt();
    }
    return new JfifRowIterator(std::move(input));
}

bool JfifReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/) { return false; }

namespace {

// Visits the valid correlations of the side-file set (still the set's) until the visit
// answers false.
template <typename Visit>
void forEachValidCorrelation(CorrelationPropertySetIterator* set, Visit visit)
{
    if (set == nullptr)
        return;
    for (set->start(); !set->endOfList(); set->step()) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        // Closed before the visit, so leaving the loop early never leaves a property open.
        set->closeProperty();
        if (correlation != nullptr && correlation->isValid() && !visit(*correlation))
            break;
    }
    // Also reached after an early break, so the next walk over the shared set begins at its first
    // entry.
    set->start();
}

}  // namespace

// The caller gets a new set to own: the header's density and comments first, then the valid
// side-file correlations.
Imgo::FormatCodecPropertySetIterator* JfifReadFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<JfifPropertySetIterator>(properties_);
    forEachValidCorrelation(sideFilesRead(), [&set](const Imgo::FormatCodecCorrelation& correlation) {
        set->append(&correlation);
        return true;
    });
    return set.release();
}

Imgo::FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    // Walking a set moves its cursor, so the search runs on a copy and the frame's own set keeps
    // its position.
    JfifPropertySetIterator copy(properties_);
    for (copy.start(); !copy.endOfList(); copy.step()) {
        FormatCodecPropertyInterface* property = copy.openProperty();
        const bool match = property != nullptr && stringBuffersMatch(property->getName(), name);
        // Cloned while the property is open, then closed before returning. The first match wins,
        // so a file with several comments yields its first one here. Correlations are not searched
        // by name.
        FormatCodecPropertyInterface* result = match ? property->clone() : nullptr;
        copy.closeProperty();
        if (result != nullptr)
            return result;
    }
    return nullptr;
}

// Answers for correlations and density only. Comments have to be fetched by name or through the
// property set.
Imgo::FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id == FormatCodecPropertyInterface::Correlation) {
        FormatCodecPropertyInterface* copy = nullptr;
        forEachValidCorrelation(sideFilesRead(), [&copy](const Imgo::FormatCodecCorrelation& correlation) {
            copy = correlation.clone();
            // Stops at the first valid correlation, so just one clone is made and handed to the
            // caller.
            return false;
        });
        return copy;
    }
    if (id != FormatCodecPropertyInterface::Density)
        return nullptr;
    JfifPropertySetIterator copy(properties_);
    for (copy.start(); !copy.endOfList(); copy.step()) {
        FormatCodecPropertyInterface* property = copy.openProperty();
        FormatCodecPropertyInterface* result =
            property != nullptr && property->getIdentifier() == id ? property->clone() : nullptr;
        copy.closeProperty();
        if (result != nullptr)
            return result;
    }
    return nullptr;
}

// Tells a caller which decoder reductions lie around a wanted size: nearest is the largest that
// fits inside it, atLeast the smallest that covers it. For a 1000 x 800 image and a wanted 300 x
// 300, nearest is 250 x 200 and atLeast is 500 x 400.
bool JfifReadFileFrame::getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                                          Imgo::Size& atLeast)
{
    nearest = full;
    atLeast = full;
    // One direction at or above full size is enough: 1200 x 100 wanted from 1000 x 800 gives the
    // full size for both answers.
    if (wanted.width >= full.width || wanted.height >= full.height)
        return true;
    // Denominators from the largest reduction: the first that fits is the nearest.
    bool haveNearest = false;
    for (int i = 3; i >= 0; --i) {
        const int d = kJfifScaleDenominators[i];
        const Imgo::Size size{jfifScaledDimension(full.width, d), jfifScaledDimension(full.height, d)};
        if (size.width <= wanted.width && size.height <= wanted.height) {
            // There is no break, so a larger size that also fits replaces a smaller one: 125 x 100
            // is overwritten by 250 x 200 in the example above.
            nearest = size;
            haveNearest = true;
        }
    }
    // Even the 1/8 size is too large in some direction, so it is the closest on offer. For 100 x
    // 50 wanted from 1000 x 800, both answers become 125 x 100.
    if (!haveNearest)
        nearest = Imgo::Size{jfifScaledDimension(full.width, 8), jfifScaledDimension(full.height, 8)};
    for (int i = 3; i >= 0; --i) {
        const int d = kJfifScaleDenominators[i];
        const Imgo::Size size{jfifScaledDimension(full.width, d), jfifScaledDimension(full.height, d)};
        if (size.width >= wanted.width && size.height >= wanted.height) {
            atLeast = size;
            // This search does break: sizes grow as the loop runs, so the first one covering the
            // wanted size is the smallest that does.
            break;
        }
    }
    return true;
}

// ---- JfifRowIterator

JfifRowIterator::JfifRowIterator(std::unique_ptr<JfifInput> input) : input_(std::move(input))
{
    // Uses header fields only, so the header must have been read but decompression not yet
    // started; start does that once the region and output size are known.
    const jpeg_decompress_struct& info = input_->decoder().info();
    fullColumns_ = static_cast<int>(info.image_width);
    fullRows_ = static_cast<int>(info.image_height);
    pixelBytes_ = info.jpeg_color_space == JCS_GRAYSCALE ? 1 : 4;
    cmyk_ = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Region ends are inclusive, hence the - 1 here and the + 1 wherever a width or height is
    // computed.
    regionBottom_ = fullRows_ - 1;
    regionRight_ = fullColumns_ - 1;
}

JfifRowIterator::~JfifRowIterator() = default;

void JfifRowIterator::throwCorrupt()
{
    // Set before throwing, so that later calls leave the broken decoder alone: getRow then gives
    // zeros, and nextRow and finish do nothing.
    finished_ = true;
    throwJfifCorrupt();
}

// A requested output size takes precedence; zero means none was set, and the region's own width
// applies.
int JfifRowIterator::numColumns() { return outputWidth_ > 0 ? outputWidth_ : regionRight_ - regionLeft_ + 1; }

int JfifRowIterator::numRows() { return outputHeight_ > 0 ? outputHeight_ : regionBottom_ - regionTop_ + 1; }

int JfifRowIterator::bytesPerRow() { return numColumns() * pixelBytes_; }

void JfifRowIterator::setFullRegion()
{
    regionTop_ = 0;
    regionLeft_ = 0;
    regionBottom_ = fullRows_ - 1;
    regionRight_ = fullColumns_ - 1;
}

// Clamps the start into the frame and pushes the end along if it would fall before it: with the
// end at row 20, a start at row 50 gives the single row 50. Like the output size, the region has
// to be set before start, which builds its tables from it.
void JfifRowIterator::setRegionStart(int row, int column)
{
    regionTop_ = std::clamp(row, 0, fullRows_ - 1);
    regionLeft_ = std::clamp(column, 0, fullColumns_ - 1);
    regionBottom_ = std::max(regionBottom_, regionTop_);
    regionRight_ = std::max(regionRight_, regionLeft_);
}

void JfifRowIterator::getRegionStart(int& row, int& column)
{
    row = regionTop_;
    column = regionLeft_;
}

// The end cannot go before the current start, so set the start first. Moving from rows 50-60 to
// 10-20 by setting the end first would clamp it to 50 and leave rows 10-50.
void JfifRowIterator::setRegionEnd(int row, int column)
{
    regionBottom_ = std::clamp(row, regionTop_, fullRows_ - 1);
    regionRight_ = std::clamp(column, regionLeft_, fullColumns_ - 1);
}

void JfifRowIterator::getRegionEnd(int& row, int& column)
{
    row = regionBottom_;
    column = regionRight_;
}

void JfifRowIterator::setOutputSize(const Imgo::Size& size)
{
    // An output row must fit an int of bytes.
    constexpr int kMaxOutput = 1 << 24;
    // At the limit, 16777216 pixels of 4 bytes make 67108864 bytes, well inside an int. A size out
    // of range is not an error: it drops back to the region's own size.
    if (size.width <= 0 || size.height <= 0 || size.width > kMaxOutput || size.height > kMaxOutput) {
        clearOutputSize();
        return;
    }
    outputWidth_ = size.width;
    outputHeight_ = size.height;
}

void JfifRowIterator::clearOutputSize()
{
    outputWidth_ = 0;
    outputHeight_ = 0;
}

// Picks the decoder reduction, starts libjpeg, prepares the column mapping and decodes as far as
// the first output row, so getRow works directly after it.
void JfifRowIterator::start()
{
    if (started_)
        return;  // libjpeg gives one pass per decoder
    // Set before anything can fail, so a start that threw is not attempted a second time on the
    // same decoder.
    started_ = true;
    const int regionWidth = regionRight_ - regionLeft_ + 1;
    const int regionHeight = regionBottom_ - regionTop_ + 1;
    const int outWidth = numColumns();
    const int outHeight = numRows();
    const bool wholeFrame = regionWidth == fullColumns_ && regionHeight == fullRows_;

    // An output size that is one of libjpeg's reductions of the whole frame is decoded as
    // it stands; otherwise the largest reduction still at least as large as the output,
    // then sampled.
    denominator_ = 0;
    // Reductions apply to the frame as a whole, so an exact match is looked for only when no part
    // was cut out. For 1000 x 800 and an output of 500 x 400 this finds 2. If several match, the
    // last in the table is taken.
    if (wholeFrame) {
        for (int d : kJfifScaleDenominators) {
            if (jfifScaledDimension(fullColumns_, d) == outWidth && jfifScaledDimension(fullRows_, d) == outHeight)
                denominator_ = d;
        }
    }
    // Direct rows are copied without a column map: either a reduction of the whole frame, or a
    // region at its own size. In the second case the search below leaves the denominator at 1,
    // since twice the width no longer fits.
    direct_ = denominator_ != 0 || (outWidth == regionWidth && outHeight == regionHeight);
    if (denominator_ == 0) {
        denominator_ = 1;
        // Region 1000 x 800 with output 300 x 200: 2 fits (600 x 400), 4 does not (1200 wide), so
        // libjpeg halves the frame and the rest is done by sampling. An enlargement stays at 1.
        for (int d : kJfifScaleDenominators) {
            if (static_cast<long long>(outWidth) * d <= regionWidth && static_cast<long long>(outHeight) * d <= regionHeight)
                denominator_ = d;
        }
    }

    jpeg_decompress_struct& info = input_->decoder().info();
    // libjpeg turns YCCK into CMYK but neither into RGB, so those two are converted after
    // decoding. RGBX and CMYK both give four bytes per pixel, which lets the copying code treat
    // them alike. These fields must be set after the header is read and before startDecompress.
    info.out_color_space = pixelBytes_ == 1 ? JCS_GRAYSCALE : cmyk_ ? JCS_CMYK : JCS_EXT_RGBX;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(denominator_);
    info.dct_method = JDCT_IFAST;
    if (!input_->decoder().startDecompress())
        throwCorrupt();
    // The real output dimensions are known only once decompression has started.
    scaledWidth_ = static_cast<int>(info.output_width);
    scaledHeight_ = static_cast<int>(info.output_height);
    decodedBytesPerLine_ = scaledWidth_ * info.output_components;
    try {
        lines_.resize(static_cast<std::size_t>(decodedBytesPerLine_) * kBufferedLines);
        if (direct_) {
            // Scanlines are decoded at full width, so a region starts some way into the line: left
            // column 10 in a colour image is byte 40. A reduced whole frame starts at 0.
            directOffset_ = denominator_ == 1 ? regionLeft_ * pixelBytes_ : 0;
        } else {
            columnMap_.resize(static_cast<std::size_t>(outWidth));
            for (int x = 0; x < outWidth; ++x) {
                // Samples at the centre of each output pixel, first in full-frame columns, then
                // scaled to the decoded width. With 1000 columns, output 300 and a decoded width
                // of 500, x = 0 gives column 1 and then 0; x = 299 gives 998 and then 499.
                const long long full = regionLeft_ + (2LL * x + 1) * regionWidth / (2LL * outWidth);
                columnMap_[static_cast<std::size_t>(x)] =
                    static_cast<int>(std::min<long long>(full * scaledWidth_ / fullColumns_, scaledWidth_ - 1));
            }
        }
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
    currentRow_ = 0;
    firstBufferedLine_ = 0;
    bufferedLines_ = 0;
    nextScaledLine_ = 0;
    // libjpeg decodes from the top, so for a region the lines above it are decoded and discarded
    // here.
    decodeUpTo(scaledRowOf(0));
}

// Maps an output row to a decoded scanline. A region from row 50 turns row 3 into 53; a reduced
// whole frame maps one to one. When sampling 800 rows to 200 through a decoded height of 400, rows
// 0 and 1 give 1 and 3. The result never falls as outputRow grows, which the forward-only buffer
// depends on.
int JfifRowIterator::scaledRowOf(int outputRow) const
{
    if (direct_)
        return denominator_ == 1 ? regionTop_ + outputRow : outputRow;
    const int regionHeight = regionBottom_ - regionTop_ + 1;
    const long long full = regionTop_ + (2LL * outputRow + 1) * regionHeight / (2LL * outputHeightUsed());
    return static_cast<int>(std::min<long long>(full * scaledHeight_ / fullRows_, scaledHeight_ - 1));
}

int JfifRowIterator::outputHeightUsed() const
{
    return outputHeight_ > 0 ? outputHeight_ : regionBottom_ - regionTop_ + 1;
}

void JfifRowIterator::decodeUpTo(int scaledRow)
{
    while (scaledRow >= firstBufferedLine_ + bufferedLines_) {
        if (nextScaledLine_ >= scaledHeight_)
            throwCorrupt();
        const int want = std::min(kBufferedLines, scaledHeight_ - nextScaledLine_);
        unsigned char* rows[kBufferedLines];
        for (int i = 0; i < want; ++i)
            rows[i] = lines_.data() + static_cast<std::size_t>(i) * decodedBytesPerLine_;
        int got = 0;
        // libjpeg may return fewer lines than asked for, so the batch is filled in several calls
        // if needed. A call that gives none, or a decoder that has ended, is treated as
        // corruption.
        while (got < want) {
            const int n = input_->decoder().readScanlines(rows + got, want - got);
            if (n <= 0 || input_->decoder().ended())
                throwCorrupt();
            got += n;
        }
        firstBufferedLine_ = nextScaledLine_;
        bufferedLines_ = got;
        nextScaledLine_ += got;
        // Done once per batch, in place. Converting in getRow instead would apply it twice to a
        // line that two output rows share.
        if (cmyk_)
            convertCmyk(got);
    }
}

// Adobe's inverted CMYK: each of C, M, Y times K over 255, rounded.
void JfifRowIterator::convertCmyk(int lines)
{
    const std::size_t count = static_cast<std::size_t>(lines) * static_cast<std::size_t>(scaledWidth_);
    unsigned char* p = lines_.data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        // Read first, because the last assignment of the loop overwrites this byte.
        const unsigned k = p[3];
        // Adding 255 before dividing by 510 rounds to nearest in integers: 150 with K 110 is 64.7
        // and gives 33255 / 510 = 65.
        p[0] = static_cast<unsigned char>((2u * p[0] * k + 255u) / 510u);
        p[1] = static_cast<unsigned char>((2u * p[1] * k + 255u) / 510u);
        p[2] = static_cast<unsigned char>((2u * p[2] * k + 255u) / 510u);
        p[3] = 255;
    }
}

// Copies the current row without moving on, so repeated calls give the same row; nextRow does the
// moving.
void JfifRowIterator::getRow(Imgo::DataBuffer& row)
{
    // The shorter of the buffer and the row is copied. Bytes of a longer buffer beyond the row are
    // left as they were.
    const int bytes = std::min(row.numBytes(), bytesPerRow());
    // Outside a running pass, or past the last row, the caller gets a zeroed buffer rather than an
    // error.
    if (!started_ || finished_ || currentRow_ >= numRows()) {
        std::memset(row.data(), 0, static_cast<std::size_t>(row.numBytes()));
        return;
    }
    // Depends on start and nextRow having already called decodeUpTo for this row, which keeps the
    // difference within the buffered lines.
    const unsigned char* line =
        lines_.data() + static_cast<std::size_t>(scaledRowOf(currentRow_) - firstBufferedLine_) * decodedBytesPerLine_;
    unsigned char* out = row.data();
    if (direct_) {
        std::memcpy(out, line + directOffset_, static_cast<std::size_t>(bytes));
        return;
    }
    // Counts whole pixels, so a colour buffer of 10 bytes receives 2 pixels and its last 2 bytes
    // stay untouched.
    const int columns = bytes / pixelBytes_;
    const int* map = columnMap_.data();
    if (pixelBytes_ == 1) {
        for (int x = 0; x < columns; ++x)
            out[x] = line[map[x]];
    } else {
        for (int x = 0; x < columns; ++x)
            std::memcpy(out + 4 * x, line + 4 * map[x], 4);
    }
}

// Answers true even past the end; the end has to be judged by numRows. Going beyond the last row
// decodes nothing, and getRow then returns zeros.
bool JfifRowIterator::nextRow()
{
    if (!started_ || finished_)
        return true;
    ++currentRow_;
    if (currentRow_ < numRows())
        decodeUpTo(scaledRowOf(currentRow_));
    return true;
}

// Ends the pass for good: a second call does nothing, and getRow gives zeros from here on. A
// region ending at row 20 of an 800-row frame has decoded 32 lines, so its decoder is aborted
// rather than finished.
void JfifRowIterator::finish()
{
    if (!started_ || finished_)
        return;
    finished_ = true;
    // A pass that did not decode every scanline is abandoned rather than decoded to the end.
    if (nextScaledLine_ >= scaledHeight_)
        input_->decoder().finishDecompress();
    else
        input_->decoder().abortDecompress();
}
