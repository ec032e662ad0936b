// Vertical shears. The window shears keep the last N input rows in a ring and build each
// output row by picking, per column, the ring row its offset names (blended with the row
// above by a per-column table where they interpolate). The through-image shears turn the
// columns into rows of a temporary image and shear those horizontally.
#include "transform/y_shear.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "runtime/string_buffer.h"
#include "transform/blank_source.h"
#include "transform/fill_conversion.h"
#include "transform/orient.h"
#include "transform/x_shear.h"

namespace Imgo {

namespace {

using DMA = DataModelAttributes;

// Converting a double outside int's range, or a NaN, to int is undefined behaviour, so those
// values are answered before the cast. A NaN gives 0, values beyond either end stop at INT_MAX or
// INT_MIN, and the rest lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Callers
// apply ceil or floor first when they need another rounding.
int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// The exception is thrown as a pointer, so a handler must catch ImageFilterException* and takes
// over the object.
[[noreturn]] void throwFilter(const char* message, ImageFilterException::ExceptionType type)
{
    throw new ImageFilterException(AsciiStringBuffer(message), type);
}

// width counts pixels, not bytes. A pixelBytes of 1 uses only the first byte of the fill, and any
// other value is treated as four-byte pixels.
void fillRow(unsigned char* row, int width, int pixelBytes, const ImagePixel& fill)
{
    if (pixelBytes == 1) {
        fillPixels8(row, fill.value[0], width);
    } else {
        // Copying the four bytes keeps their order in memory and puts no alignment demand on
        // fill.value.
        std::uint32_t v;
        std::memcpy(&v, fill.value, 4);
        fillPixels32(row, v, width);
    }
}

}  // namespace

// The base class may still be viewing a row inside block_, which this class owns, so that view is
// dropped before the members and the base are destroyed.
ScrollingDataBuffer::~ScrollingDataBuffer() { forget(); }

// Resizing turns the object back into a plain buffer: the ring is given up first, so numRows-based
// users see no rows until allocateRows is called again.
void ScrollingDataBuffer::setSize(int bytes)
{
    releaseRows();
    DataBuffer::setSize(bytes);
}

DataBuffer& ScrollingDataBuffer::operator=(const DataBuffer& other)
{
    // Without this test, self-assignment would free the ring that holds the very bytes to be
    // copied.
    if (&other == this)
        return *this;
    releaseRows();
    return DataBuffer::operator=(other);
}

// The view goes first, then the memory it pointed into. Afterwards the row pointers and counts are
// cleared too, so scroll does nothing.
void ScrollingDataBuffer::releaseRows()
{
    forget();
    block_.setSize(0);
    pointerBlock_.setSize(0);
    pointers_ = nullptr;
    rows_ = 0;
    rowBytes_ = 0;
}

// Builds one block of rows and a table of pointers into it, then makes the buffer itself view the
// last row. With 3 rows of 100 bytes the pointers stand at 0, 100 and 200, and the view is at 200.
// Index 0 is the oldest row and rows - 1 the newest. A zero or negative count leaves the ring
// empty, which YShear uses to mean that rows are only counted.
void ScrollingDataBuffer::allocateRows(int rows, int rowBytes)
{
    releaseRows();
    if (rowBytes <= 0 || rows <= 0)
        return;
    // The product is formed in 64 bits because setSize takes an int: 50000 rows of 60000 bytes
    // make 3000000000, which would not fit and is refused here.
    const long long total = (long long)rows * rowBytes;
    if (total > INT_MAX)
        throwFilter("ScrollingDataBuffer::allocateRows", ImageFilterException::NoValidInputs);
    block_.setSize(int(total));
    pointerBlock_.setSize(int(sizeof(unsigned char*) * std::size_t(rows)));
    pointers_ = reinterpret_cast<unsigned char**>(pointerBlock_.data());
    for (int i = 0; i < rows; ++i)
        pointers_[i] = block_.data() + std::size_t(i) * std::size_t(rowBytes);
    rows_ = rows;
    rowBytes_ = rowBytes;
    adopt(pointers_[rows - 1], rowBytes);
}

// Moves the window one row on by rotating the pointers; no pixel bytes are copied. Pointers A B C
// become B C A, and the buffer now views A as the newest row. A still holds the oldest row's
// pixels, so the caller must overwrite it before the ring is read, as advance does.
void ScrollingDataBuffer::scroll()
{
    if (rows_ < 1)
        return;
    unsigned char* first = pointers_[0];
    std::memmove(pointers_, pointers_ + 1, sizeof(unsigned char*) * std::size_t(rows_ - 1));
    pointers_[rows_ - 1] = first;
    adopt(first, rowBytes_);
}

// Sizes the window from the largest column shift. With width 5 and shear 0.5 the last column lies
// 2 rows from the first, so the output is 2 rows taller than the input and the ring holds 3 rows.
// On return the ring, offsets and carry are ready for output row 0.
YShear::YShear(RowProviderInterface* input, double const& shear, ImagePixel fill, int width, bool rgb,
               bool interpolated, bool transparency, const char* name)
    : shear_(shear), width_(width), pixelBytes_(rgb ? 4 : 1), interpolated_(interpolated), transparency_(transparency)
{
    inputHeight_ = input->size().height;
    largestOffset_ = double(width - 1) * std::fabs(shear);
    columnBase_ = shear >= 0 ? width : 1;
    // Rounded up so that a fractional shift still gets a full extra row, for the output height as
    // well as the ring.
    const int extra = width > 0 ? clampToInt(std::ceil(largestOffset_)) : 0;
    outputSize_ = Size(width, clampToInt(double(inputHeight_) + double(extra)));
    ringRows_ = extra + 1;
    // A throw from here on leaves nothing with the caller: a connected input goes with the
    // filter, one that cannot be connected is deleted here.
    RowProviderInterface* given = input;
    const RgbModel rgba(RgbModelAttributes::RgbaChannels, DMA::OrderRGBA);
    const RgbGrayModel gray;
    if (!connectInput(input, rgb ? static_cast<const DataModel&>(rgba) : gray)) {
        delete given;
        throwFilter("No valid inputs", ImageFilterException::NoValidInputs);
    }
    init(outputSize_);
    // The fill is converted after the input is connected and checked afterwards, because the ring,
    // the carry and advance copy its raw bytes in the window's pixel format.
    convertColor(fill);
    const bool fillOk = rgb ? (fill.pixelType == DMA::PixelRgba8Order1 || fill.pixelType == DMA::PixelRgba8Order2)
                            : fill.pixelType == DMA::PixelGray8;
    if (!fillOk)
        throwFilter(name, ImageFilterException::InvalidFillPixel);
    fill_ = fill;
    // The parameter named input hides the method, hence this->. Rows are read from the connected
    // input, whose row size sets the size of the ring rows.
    source_ = this->input(0);

    // An empty row width leaves the ring empty: rows are then counted, never read.
    ring_.allocateRows(ringRows_, width_ > 0 ? source_->bytesPerRow() : 0);
    if (ring_.numRows() > 0) {
        // The ring starts as if fill rows had come before the image, with input row 0 as the
        // newest. Output row 0 therefore shows fill in each column whose offset is below ringRows_
        // - 1.
        for (int k = 0; k + 1 < ringRows_; ++k)
            fillRow(ring_.row(k), width_, pixelBytes_, fill_);
        if (inputHeight_ > 0) {
            // The ring is passed as an ordinary buffer, so the row lands in its newest slot.
            source_->getNextRow(ring_);
            inputRowsRead_ = 1;
        } else {
            fillRow(ring_.row(ringRows_ - 1), width_, pixelBytes_, fill_);
        }
    }

    offsetBuffer_.setSize(int(sizeof(int)) * (width_ > 0 ? width_ : 1));
    offsets_ = reinterpret_cast<int*>(offsetBuffer_.data());
    // The column with offset 0 reads the oldest ring row and so is moved down the most: the left
    // one for a shear of zero or more, the right one for a negative shear. Measuring from it keeps
    // x at zero or above for both signs.
    const int c0 = shear >= 0 ? 0 : width_ - 1;
    if (interpolated_) {
        tableBuffer_.setSize(256 * (width_ > 0 ? width_ : 1));
        tables_ = tableBuffer_.data();
    }
    for (int c = 0; c < width_; ++c) {
        const double x = double(c - c0) * shear;
        // For width 5 and shear 0.5, x runs 0, 0.5, 1, 1.5, 2 and both roundings give offsets 0,
        // 1, 1, 2, 2. Interpolation must round up, so that the remainder off - x is a share to
        // pass down to the next output row.
        int off = interpolated_ ? clampToInt(std::ceil(x)) : clampToInt(std::floor(x + 0.5));
        // The offset indexes the ring's row pointers directly, so it is held within 0 to ringRows_
        // - 1.
        if (off > ringRows_ - 1)
            off = ringRows_ - 1;
        if (off < 0)
            off = 0;
        offsets_[c] = off;
        if (interpolated_) {
            // f is the share of a pixel that spills into the next output row, and the table holds
            // it for each byte value. With x 0.5 and offset 1, f is 0.5 and a value of 201 passes
            // on 100, the fraction being cut off. A whole-number x gives f 0, so nothing is passed
            // on.
            const double f = double(off) - x;
            unsigned char* t = tables_ + std::size_t(c) * 256;
            for (int v = 0; v < 256; ++v)
                t[v] = static_cast<unsigned char>(int(double(v) * f));
        }
    }
    if (interpolated_ && width_ > 0) {
        shearer_ = RowShearer::construct(rgb ? DMA::Bits32 : DMA::Bits8, width_ * pixelBytes_, false);
        // carry_ holds what the previous row passed down to each byte. Before output row 0 the row
        // above counts as fill, so the carry starts with the fill's shares instead of undefined
        // bytes.
        carry_ = static_cast<unsigned char*>(shearer_->allocate(width_ * pixelBytes_));
        for (int c = 0; c < width_; ++c)
            for (int b = 0; b < pixelBytes_; ++b)
                carry_[std::size_t(c) * pixelBytes_ + b] = tables_[std::size_t(c) * 256 + fill_.value[b]];
    }
}

// The carry was allocated by the shearer, so it has to be released through it before the shearer
// is deleted.
YShear::~YShear()
{
    if (shearer_ != nullptr) {
        shearer_->release(carry_);
        delete shearer_;
    }
}

// Brings in the next input row as the newest, or a fill row once inputHeight_ rows have been read.
// The source is thus not asked for more rows than it has, while the lower columns still run out
// into fill.
void YShear::advance()
{
    if (ring_.numRows() == 0)
        return;
    ring_.scroll();
    if (inputRowsRead_ < inputHeight_) {
        source_->getNextRow(ring_);
        ++inputRowsRead_;
    } else {
        fillRow(ring_.data(), width_, pixelBytes_, fill_);
    }
}

// Builds a row from the ring as it stands, then advances it, so the ring is already prepared for
// the next call. In column c the pixel comes from ring row offsets_[c]; with offsets 0, 1, 1, 2, 2
// the left column takes the oldest row and the last two the newest.
void YShear::getNextRow(DataBuffer& row)
{
    if (ring_.numRows() == 0) {
        ++rowsDelivered_;
        return;
    }
    unsigned char* out = row.data();
    unsigned char* const* rows = ring_.rowPointers();
    if (interpolated_ && shearer_ != nullptr) {
        shearer_->shearRows(out, reinterpret_cast<const void* const*>(rows), offsets_, tables_, carry_);
        // Without transparency the fourth byte of each pixel is taken whole from the picked row,
        // replacing the blended value.
        if (pixelBytes_ == 4 && !transparency_)
            for (int c = 0; c < width_; ++c)
                out[std::size_t(c) * 4 + 3] = rows[offsets_[c]][std::size_t(c) * 4 + 3];
    } else if (pixelBytes_ == 1) {
        for (int c = 0; c < width_; ++c)
            out[c] = rows[offsets_[c]][c];
    } else {
        for (int c = 0; c < width_; ++c)
            std::memcpy(out + std::size_t(c) * 4, rows[offsets_[c]] + std::size_t(c) * 4, 4);
    }
    advance();
    ++rowsDelivered_;
}

// Input rows are still read one by one, since the ring needs its latest rows. An interpolated row
// also depends on the carry of the row before it, so the carry is rebuilt from the tables without
// producing output. Each pass overwrites it completely, and after the loop it belongs to the last
// skipped row.
void YShear::skipRows(int n)
{
    for (int i = 0; i < n && ring_.numRows() > 0; ++i) {
        if (interpolated_ && shearer_ != nullptr) {
            unsigned char* const* rows = ring_.rowPointers();
            for (int c = 0; c < width_; ++c) {
                const unsigned char* p = rows[offsets_[c]] + std::size_t(c) * pixelBytes_;
                const unsigned char* t = tables_ + std::size_t(c) * 256;
                for (int b = 0; b < pixelBytes_; ++b)
                    carry_[std::size_t(c) * pixelBytes_ + b] = t[p[b]];
            }
        }
        advance();
    }
    rowsDelivered_ += n;
}

// Reports the whole row as one span, because the fill is already part of the image's pixels.
bool ShearImageReader::getNextSpan(int& start, int& length)
{
    start = 0;
    length = reader_->size().width;
    return true;
}

ShearImageReader::~ShearImageReader()
{
    delete reader_;
    delete image_;
}

namespace {

// The temporary image's height: the input's height plus the largest column shift.
int shearedHeight(const Size& input, double shear)
{
    // Columns are sheared as rows, so width and height are swapped and the resulting width is the
    // new height. The negated shear must match the one shearThroughImage gives to newXShearFilter,
    // or the rows would not fit the image.
    return xShearOutput(Size(input.height, input.width), -shear).width;
}

// Pastes the input at the bottom of a (w, H) image, shears its columns and pastes them back.
std::unique_ptr<Image> shearThroughImage(RowProviderInterface* input, double shear, const ImagePixel& fill,
                                         Shear::Quality quality, bool transparency, bool rawData,
                                         DataModel::TileSize tileSize)
{
    // The input is ours from here on, also when the image cannot be built.
    std::unique_ptr<RowProviderInterface> owned(input);
    const Size in = input->size();
    const int height = shearedHeight(in, shear);
    const std::unique_ptr<DataModel> model(input->dataModel().clone());
    auto image = std::make_unique<Image>(Size(in.width, height), model.get(), fill, tileSize);
    // If the input has 100 rows and the sheared height is 120, it is pasted at row 20. The read
    // below takes just those 100 rows, turned so that each column arrives as a row. The sheared
    // result is then written from row 0 over the full 120.
    image->paste(owned.release(), Offset(0, height - in.height), false);
    RowProviderInterface* columns =
        image->imageRep()->read(Size(in.width, in.height), Offset(0, height - in.height), Orientation(6));
    RowProviderInterface* sheared = newXShearFilter(columns, -shear, fill, quality, transparency, rawData);
    if (sheared == nullptr) {
        // No filter was built to take over the column reader, so it is deleted here.
        delete columns;
        throwFilter("No valid inputs", ImageFilterException::NoValidInputs);
    }
    auto* body = dynamic_cast<ImageImp*>(image->imageRep());
    if (body == nullptr) {
        delete sheared;
        throwFilter("No valid inputs", ImageFilterException::NoValidInputs);
    }
    body->pasteAsColumns(sheared, Offset(0, 0));
    return image;
}

// Tells whether a gray model has at least one value that is not opaque, by testing all 256. Models
// other than RgbGrayModel answer false.
bool alphaBelowOpaque(const DataModel& model)
{
    const auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (gray == nullptr)
        return false;
    for (int v = 0; v < 256; ++v)
        if (!gray->isOpaque(static_cast<unsigned char>(v)))
            return true;
    return false;
}

}  // namespace

TiledYShear::TiledYShear(RowProviderInterface* input, double const& shear, ImagePixel fill, bool transparency,
                         bool rawData, int height)
    : negatedShear_(-shear)
{
    // Until this check passes the input still belongs to the caller; a throw here does not delete
    // it.
    if (input == nullptr || !xShearBuilds(input->dataModel(), rawData))
        throwFilter("No valid inputs", ImageFilterException::NoValidInputs);
    // Past the model check the input is ours, also when a later step throws.
    std::unique_ptr<RowProviderInterface> owned(input);
    fill = fillIn(input->dataModel(), fill);
    inputSize_ = input->size();
    outputSize_ = Size(inputSize_.width, shearedHeight(inputSize_, shear));
    // A requested height above the sheared one is made up with blank rows on top: 150 asked for
    // and 120 needed gives 30 leading rows. A smaller request is ignored, and the full sheared
    // height is delivered.
    if (height > outputSize_.height) {
        leadingRows_ = height - outputSize_.height;
        leading_ = std::make_unique<BlankSource>(Size(inputSize_.width, leadingRows_), fill, input->dataModel());
        outputSize_.height = height;
    }
    // The input's model is used here and for the tile size, so both must come before the input is
    // handed to shearThroughImage.
    init(outputSize_, input->dataModel());
    const DataModel::TileSize tiles =
        input->dataModel().dataModelType() == DMA::Bitonal ? DataModel::Tile512 : DataModel::Tile128;
    std::unique_ptr<Image> image =
        shearThroughImage(owned.release(), shear, fill, Shear::Rounded, transparency, rawData, tiles);
    RowProviderInterface* reader =
        image->imageRep()->read(Size(outputSize_.width, outputSize_.height - leadingRows_), Offset(0, 0));
    if (reader == nullptr)
        throwFilter("No valid inputs", ImageFilterException::NoValidInputs);
    // The input deletes the reader before the image, which the reader still uses.
    image_ = image.get();
    RowProviderInterface* connected = new ShearImageReader(image.release(), reader);
    if (!connectInput(connected)) {
        delete connected;
        throwFilter("No valid inputs", ImageFilterException::NoValidInputs);
    }
    source_ = connected;
    rowsRemaining_ = outputSize_.height;
}

// image_ and source_ are only borrowed: the connected ShearImageReader owns the image and its
// reader, so nothing is deleted here.
TiledYShear::~TiledYShear() = default;

// The blank rows come first, counted down in leadingRows_, then the sheared image. Once
// rowsRemaining_ reaches 0 further calls leave the buffer untouched.
void TiledYShear::getNextRow(DataBuffer& row)
{
    if (rowsRemaining_ <= 0)
        return;
    if (leadingRows_ > 0) {
        leading_->getNextRow(row);
        --leadingRows_;
    } else {
        source_->getNextRow(row);
    }
    --rowsRemaining_;
}

// Chooses between the two paths of newYShearFilter: true for models the 8-bit gray or 32-bit
// window can take, false for those that go through a temporary image.
bool yWindowServes(const DataModel& model, bool rawData)
{
    switch (model.dataModelType()) {
    case DMA::Rgb:
    case DMA::Palette:
    case DMA::Gray:
    case DMA::Rgb5b: return true;
    // Plain generic data has no conversion to the window's 8-bit models.
    case DMA::Generic: return !rawData && dynamic_cast<const ColorModelInterface*>(&model) != nullptr;
    default: return false;
    }
}

RowProviderInterface* newPipelinedYShear(RowProviderInterface* input, double const& shear, ImagePixel fill,
                                         Shear::Quality quality, bool transparency)
{
    if (input == nullptr)
        return nullptr;
    // The fill has to go through the same colour conversion as the pixels when the input is itself
    // a filter.
    if (const auto* filter = dynamic_cast<const ImageFilter*>(input))
        filter->convertColor(fill);
    RowProviderInterface* source = input;
    const DMA::DataModelType type = input->dataModel().dataModelType();
    // Rgb and gray inputs are used as they are. Palette and other RGB kinds become RGBA, and the
    // remaining colour models become gray if they can; otherwise the input stays as it was.
    if (type != DMA::Rgb && type != DMA::Gray) {
        if (RgbModel::isRgb(type) || type == DMA::Palette) {
            source = RgbModel::convertToRgba(input);
        } else if (const auto* color = dynamic_cast<const ColorModelInterface*>(&input->dataModel())) {
            const RgbGrayModel gray;
            if (color->canConvertTo(&gray))
                source = color->getModelConversionTo(&gray, input);
        }
        if (source == nullptr)
            return nullptr;
    }
    const int width = source->size().width;
    const bool interpolated = quality == Shear::Interpolated;
    if (source->dataModel().dataModelType() == DMA::Gray) {
        // The 8-bit window has no room for alpha, so a gray model with values below opaque uses
        // the 32-bit window when transparency is wanted.
        if (transparency && alphaBelowOpaque(source->dataModel())) {
            if (interpolated)
                return new RgbYShearInterpolated(source, shear, fill, width, true);
            return new RgbYShearRounded(source, shear, fill, width, true);
        }
        if (interpolated)
            return new GrayYShearInterpolated(source, shear, fill, width);
        return new GrayYShearRounded(source, shear, fill, width);
    }
    if (interpolated)
        return new RgbYShearInterpolated(source, shear, fill, width, transparency);
    return new RgbYShearRounded(source, shear, fill, width, transparency);
}

// On success the caller receives both the reader and, through image, the temporary image it reads
// from, and must delete the reader first. The shear has the opposite sense to newYShearFilter's.
RowProviderInterface* newYShear(RowProviderInterface* input, double const& shear, Image*& image, ImagePixel fill,
                                Shear::Quality quality, bool transparency, bool rawData)
{
    image = nullptr;
    if (input == nullptr || !xShearBuilds(input->dataModel(), rawData))
        return nullptr;
    RowProviderInterface* source = input;
    if (!rawData && presentsGenericAsColor(source->dataModel())) {
        source = presentGenericAsColor(source);
        if (source == nullptr)
            return nullptr;
    }
    const DMA::DataModelType type = source->dataModel().dataModelType();
    // Palette values are indices, so blending two of them would not give a colour between them;
    // these rows are converted to RGBA first. Bitonal rows become gray where their model allows
    // it, giving the blend intermediate levels.
    if (type == DMA::Palette || type == DMA::Rgb5b) {
        source = RgbModel::convertToRgba(source);
    } else if (type == DMA::Bitonal) {
        const RgbGrayModel gray;
        const auto* color = dynamic_cast<const ColorModelInterface*>(&source->dataModel());
        if (color != nullptr && color->canConvertTo(&gray))
            source = color->getModelConversionTo(&gray, source);
    }
    if (source == nullptr)
        return nullptr;
    if (const auto* filter = dynamic_cast<const ImageFilter*>(source))
        filter->convertColor(fill);
    // The temporary image takes a clear colour of its own model only.
    fill = fillIn(source->dataModel(), fill);
    // The size is copied now because shearThroughImage takes over the source.
    const Size in = source->size();
    std::unique_ptr<Image> sheared =
        shearThroughImage(source, shear, fill, quality, transparency, rawData, DataModel::Tile128);
    RowProviderInterface* reader = sheared->imageRep()->read(Size(in.width, shearedHeight(in, shear)), Offset(0, 0));
    // The image is handed over even when the read gave no reader, so a caller that gets null must
    // still delete image.
    image = sheared.release();
    return reader;
}

RowProviderInterface* newYShear(RowProviderInterface* input, double const& shear, Image*& image, ImagePixel fill,
                                bool transparency)
{
    return newYShear(input, shear, image, fill, Shear::Interpolated, transparency, false);
}

RowProviderInterface* newYShearFilter(RowProviderInterface* input, double const& shear, ImagePixel fill,
                                      Shear::Quality quality, bool transparency, bool rawData)
{
    if (input == nullptr)
        return nullptr;
    const Size size = input->size();
    const DataModel& model = input->dataModel();
    // Both limits are inclusive: 10000 by 10000 still uses the window, while 10001 in either
    // direction goes through the tiled image.
    if (size.width <= 10000 && size.height <= 10000 && yWindowServes(model, rawData))
        return newPipelinedYShear(input, shear, fill, quality, transparency);
    // The temporary image tilts the other way for the same value: negated, both paths
    // move the left column the most for a positive shear.
    Image* image = nullptr;
    RowProviderInterface* reader = newYShear(input, -shear, image, fill, quality, transparency, rawData);
    if (reader == nullptr) {
        delete image;
        return nullptr;
    }
    // The dead-man reader reads the image afresh and deletes it with itself.
    delete reader;
    return new DeadmanImageRowProvider(image);
}

}  // namespace Imgo
