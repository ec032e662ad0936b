// The writing side of the JPEG codec: the frame description with its properties and the
// write file, which pulls the rows and compresses them through the format layer.
#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "codec/format_stream_io.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/jfif/jfif_codec.h"
#include "codecs/jfif/jfif_private.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Thrown as a pointer, so whoever catches it has to delete it.
[[noreturn]] void throwCodec(const char* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(message), type);
}

[[noreturn]] void throwBitsUsed()
{
    throwCodec("Invalid bits used per pixel", Imgo::FormatCodecException::UnsupportedDataModel);
}

// The one source of the default comment, so that the property set and the lookup by name offer the
// same thing.
JfifComment defaultWriteComment() { return JfifComment(Imgo::AsciiStringBuffer(""), kJfifWriteCommentBytes); }

// The bytes of a comment's value, whatever its character type.
std::string commentBytes(const JfifComment& comment)
{
    Imgo::StringBuffer value;
    comment.getValue(value);
    const unsigned char* data = value.data();
    // The length is taken in bytes rather than characters, so wide text is carried over whole. A
    // null pointer is handled separately because std::string may not be built from one.
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), value.numDataBytes());
}

}  // namespace

// ---- JfifWriteFileFrame

JfifWriteFileFrame::JfifWriteFileFrame() : properties_(std::make_unique<JfifPropertySetIterator>()) {}

// The frame owns this set, which decides which side files are its own. A frame built without it
// writes none.
JfifWriteFileFrame::JfifWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : correlations_(std::move(correlations)), properties_(std::make_unique<JfifPropertySetIterator>())
{
}

JfifWriteFileFrame::~JfifWriteFileFrame() = default;

// Takes rows before columns. A negative size becomes a huge unsigned number that passes
// requiredPropertiesSet; writeFrame turns it back into an int and rejects it there.
void JfifWriteFileFrame::setDataSize(int rows, int columns)
{
    width_ = static_cast<unsigned>(columns);
    height_ = static_cast<unsigned>(rows);
}

// Records 1 for gray and 2 for RGB; another model leaves the earlier choice in place. Every call
// discards the properties set so far, so the model has to be chosen before setProperty is used.
void JfifWriteFileFrame::setDataModelType(DMA::DataModelType type)
{
    if (type == DMA::Rgb)
        colorSpace_ = 2;
    else if (type == DMA::Gray)
        colorSpace_ = 1;
    resetProperties();
}

// Checks the value without storing it: the pixel layout follows from the data model alone. Gray
// takes 8 and RGB takes 32; before a model is chosen, either is accepted.
void JfifWriteFileFrame::setBitsPerPixel(int bits)
{
    const bool ok = (colorSpace_ == 1 && bits == 8) || (colorSpace_ == 2 && bits == 32) ||
                    (colorSpace_ == 0 && (bits == 8 || bits == 32));
    if (!ok)
        throwBitsUsed();
}

// RGB accepts both 24 and 32 used bits, since the fourth byte of a pixel is dropped on writing
// anyway.
void JfifWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    const bool ok = (colorSpace_ == 1 && bits == 8) || (colorSpace_ == 2 && (bits == 24 || bits == 32)) ||
                    (colorSpace_ == 0 && (bits == 8 || bits == 24 || bits == 32));
    if (!ok)
        throwBitsUsed();
}

// JPEG has no palette, so this throws whatever the count, zero included.
void JfifWriteFileFrame::setNumPaletteEntries(int /*count*/)
{
    throwCodec("Invalid parameter", Imgo::FormatCodecException::InvalidParameter);
}

void JfifWriteFileFrame::setPalette(const unsigned char* /*rgb*/)
{
    throwCodec("Invalid parameter", Imgo::FormatCodecException::InvalidParameter);
}

// Lists the properties a caller may set, with their default values; it does not report what
// setProperty has stored. The caller owns the result.
Imgo::FormatCodecPropertySetIterator* JfifWriteFileFrame::newPropertySetIterator()
{
    auto* set = new JfifPropertySetIterator;
    const JfifDensity density;
    const JfifCompression compression;
    const JfifComment comment = defaultWriteComment();
    const JfifProgressiveOutput progressive;
    set->append(&density);
    set->append(&compression);
    set->append(&comment);
    set->append(&progressive);
    appendSideFileCorrelations(correlations_.get(), *set);
    return set;
}

// Gives a new property with default values for the caller to fill in and pass to setProperty. An
// unknown name gives null.
FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    if (jfifNameIs(name, JfifTextIds::DensityName))
        return new JfifDensity;
    if (jfifNameIs(name, JfifTextIds::CommentName))
        return new JfifComment(defaultWriteComment());
    if (jfifNameIs(name, JfifTextIds::ProgressiveName))
        return new JfifProgressiveOutput;
    if (jfifNameIs(name, JfifTextIds::CompressionName))
        return new JfifCompression;
    return nullptr;
}

// Comment and progressive output have no case here and are reached by name only.
FormatCodecPropertyInterface* JfifWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    switch (id) {
    case FormatCodecPropertyInterface::Compression: return new JfifCompression;
    case FormatCodecPropertyInterface::Density: return new JfifDensity;
    case FormatCodecPropertyInterface::Correlation: {
        const Imgo::FormatCodecCorrelation* first = firstSideFileCorrelation(correlations_.get());
        return first != nullptr ? first->clone() : nullptr;
    }
    default: return nullptr;
    }
}

// Answers whether the property was taken. Correlations are redirected to this frame's own side
// files where there is one; other properties go into the set for writeFrame to read.
bool JfifWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property == nullptr)
        return false;
    const auto id = property->getIdentifier();
    if (id == FormatCodecPropertyInterface::Correlation) {
        const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
        if (correlation == nullptr || !correlation->isValid())
            return false;
        const Imgo::FormatCodecCorrelation* own = ownSideFileFor(correlations_.get(), *correlation);
        // No side file of this frame corresponds to the correlation, so it is stored as it was
        // given.
        if (own == nullptr) {
            properties_->append(property);
            return true;
        }
        // The values go into this frame's own side file, never into the file a correlation
        // read elsewhere came from (a copied world file must not overwrite its source).
        std::unique_ptr<Imgo::FormatCodecCorrelation> copy = withPlacementOf(*own, *correlation);
        // Combining the two can still give an invalid correlation, which is refused instead of
        // being stored.
        if (!copy->isValid())
            return false;
        properties_->append(copy.get());
        return true;
    }
    // Density and compression are taken from any codec, other properties only if they are this
    // codec's. writeFrame uses any codec's density, but reads the quality from a JfifCompression
    // alone.
    const bool keep = id == FormatCodecPropertyInterface::Compression || id == FormatCodecPropertyInterface::Density ||
                      dynamic_cast<const JfifProperty*>(property) != nullptr;
    if (keep)
        properties_->append(property);
    return keep;
}

// Runs after the image has been written, from writeFrame. Of the stored properties, only valid
// external correlations that belong to this frame's own side files are written.
void JfifWriteFileFrame::writeSideFiles()
{
    JfifPropertySetIterator& set = *properties_;
    for (set.start(); !set.endOfList(); set.step()) {
        FormatCodecPropertyInterface* p = set.openProperty();
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelationBase*>(p);
        // Closed before the tests below, so that skipping an entry leaves nothing open.
        set.closeProperty();
        if (p == nullptr || p->getIdentifier() != FormatCodecPropertyInterface::Correlation || external == nullptr ||
            !external->isValid() || !isOwnSideFile(correlations_.get(), *external))
            continue;
        // Height comes first: the call takes rows, then columns, like the matching call on the
        // reading side.
        external->setImageDimensions(static_cast<int>(height_), static_cast<int>(width_));
        external->setImageBitsPerPixel(8);
        external->writeCorrelation();
    }
    set.start();
}

void JfifWriteFileFrame::resetProperties() { properties_ = std::make_unique<JfifPropertySetIterator>(); }

bool JfifWriteFileFrame::requiredPropertiesSet() { return colorSpace_ != 0 && width_ >= 1 && height_ >= 1; }

// ---- JfifWriteFile

JfifWriteFile::JfifWriteFile(const JfifFormatCodec* codec) : codec_(codec) {}

// Writes to the caller's stream. ownedStream_ stays null, so no side files are written and the
// destructor leaves the stream alone; writeFrame does close it when it gets to the end or the rows
// stop early.
JfifWriteFile::JfifWriteFile(const JfifFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : stream_(stream), codec_(codec)
{
}

JfifWriteFile::~JfifWriteFile()
{
    if (ownedStream_) {
        // An exception leaving a destructor would end the program, so a failed close is swallowed
        // here.
        try {
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

// The side-file set is built from file_, so setFileSpecifier has to come first: a frame made
// before it gets no side files.
Imgo::WriteImageFileFrameInterface* JfifWriteFile::newFrame()
{
    try {
        // Side files go only beside an image written to a path.
        if (ownedStream_ != nullptr && file_.type() == Imgo::FileSpecifier::FilePath && codec_ != nullptr)
            return new JfifWriteFileFrame(std::make_unique<CorrelationPropertySetIterator>(
                CorrelationPropertySetIterator::WriteCorrelations, *codec_, file_, nullptr));
        return new JfifWriteFileFrame;
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
}

const Imgo::ImageFormatCodec* JfifWriteFile::formatCodec() const { return codec_; }

// Opens the new target before giving up the old one. A specifier that is not a path changes
// nothing, but a failed open drops the earlier target as well, and writeFrame then returns 0 for
// lack of a stream.
bool JfifWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    auto stream = std::make_unique<FormatStreamIo>();
    try {
        stream->openFile(file, true);
    } catch (Imgo::IMGOException* e) {
        delete e;
        ownedStream_.reset();
        stream_ = nullptr;
        return false;
    }
    if (ownedStream_) {
        try {
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
    ownedStream_ = std::move(stream);
    // stream_ is what writeFrame uses, whether the stream is owned or the caller's. Comparing it
    // with ownedStream_ later tells the two apart.
    stream_ = ownedStream_.get();
    file_ = file;
    return true;
}

const Imgo::FileSpecifier& JfifWriteFile::fileSpecifier() const { return file_; }

int JfifWriteFile::numClosureSetFiles() { return 1; }

Imgo::FileSpecifier JfifWriteFile::getClosureSetFilename(int /*index*/) { return file_; }

// Writes the single frame: checks, settings, rows, then side files. It returns 1 when the row
// source stops early; 0 means either written or refused at the first test. Other failures are
// thrown.
int JfifWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frameInterface, Imgo::RowIteratorInterface* rows)
{
    auto* frame = dynamic_cast<JfifWriteFileFrame*>(frameInterface);
    if (frame == nullptr || rows == nullptr || written_ || stream_ == nullptr)
        return 0;
    if (!frame->requiredPropertiesSet())
        throwCodec("Required Properties Not Set", Imgo::FormatCodecException::RequiredPropertiesNotSet);
    const bool gray = frame->colorSpace() == 1;
    const int width = static_cast<int>(frame->width());
    const int height = static_cast<int>(frame->height());
    const int inBytes = gray ? 1 : 4;
    // Done before the encoder exists, so a mismatch puts nothing in the stream. Rows may be longer
    // than needed but not shorter. The products are taken in long long because width times 4
    // overflows an int above 536870911.
    if (width <= 0 || height <= 0 || rows->numColumns() != width || rows->numRows() != height ||
        static_cast<long long>(rows->bytesPerRow()) < static_cast<long long>(width) * inBytes)
        throwCodec("RowIterator-Set Parameters mismatch", Imgo::FormatCodecException::RowIteratorParametersMismatch);

    JfifEncodeSettings settings;
    settings.width = frame->width();
    settings.height = frame->height();
    settings.components = gray ? 1 : 3;
    std::vector<std::string> comments;
    // A copy is walked, leaving the cursor of the frame's own set alone. If a kind occurs more
    // than once, the later usable value wins, except for comments, which are all collected.
    JfifPropertySetIterator set(frame->properties());
    for (set.start(); !set.endOfList(); set.step()) {
        const FormatCodecPropertyInterface* property = set.openProperty();
        if (const auto* progressive = dynamic_cast<const JfifProgressiveOutput*>(property)) {
            bool value = false;
            progressive->getValue(value);
            settings.progressive = value;
        } else if (const auto* density = dynamic_cast<const Imgo::FormatCodecDensity*>(property)) {
            // Any codec's density: a converted file keeps its resolution.
            double x = 0, y = 0;
            Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
            density->getValues(x, y);
            density->getUnits(units);
            // JFIF stores each density in 16 bits, hence the limit of 65536. Fractions are cut
            // off, so 299.72 is written as 299. A value out of range is passed over, and settings
            // keeps what it had.
            if (x > 0 && x < 65536 && y > 0 && y < 65536) {
                settings.writeDensity = true;
                settings.densityUnit = units == Imgo::FormatCodecDensity::PerInch         ? 1
                                       : units == Imgo::FormatCodecDensity::PerCentimeter ? 2
                                                                                          : 0;
                settings.xDensity = static_cast<unsigned>(x);
                settings.yDensity = static_cast<unsigned>(y);
            }
        } else if (const auto* compression = dynamic_cast<const JfifCompression*>(property)) {
            const int value = compression->getValue();
            // A quality outside 0 to 100 is ignored, which keeps the earlier or default one.
            if (value >= 0 && value <= 100)
                settings.quality = value;
        } else if (const auto* comment = dynamic_cast<const JfifComment*>(property)) {
            comments.push_back(commentBytes(*comment));
        }
        set.closeProperty();
    }

    JfifStreamSink sink(stream_);
    JfifEncoder encoder(sink);
    // Comments and density belong in the header ahead of the pixel data, so all properties have to
    // be collected by now.
    if (!encoder.begin(settings, comments))
        throwJfifCorrupt();
    // Sized by the iterator's row length rather than the image width, so that a padded row fits.
    // The same buffer serves every row.
    Imgo::DataBuffer row(rows->bytesPerRow());
    rows->start();
    bool stopped = false;
    for (int y = 0; y < height; ++y) {
        rows->getRow(row);
        unsigned char* p = row.data();
        if (!gray) {
            // 4-byte pixels packed in place to R, G, B.
            for (int x = 0; x < width; ++x) {
                // Moving upwards is what makes packing in place work: the write position 3x never
                // passes the read position 4x. For x = 1, bytes 4, 5 and 6 go to 3, 4 and 5; going
                // downwards would overwrite pixels not yet moved.
                p[3 * x] = p[4 * x];
                p[3 * x + 1] = p[4 * x + 1];
                p[3 * x + 2] = p[4 * x + 2];
            }
        }
        if (!encoder.writeRow(p)) {
            // The row source is told the pass is over before the exception leaves, since nothing
            // after the throw would do it.
            rows->finish();
            throwJfifCorrupt();
        }
        // Not asked after the last row, so an iterator that answers false at its end does not
        // count as having stopped early.
        if (y + 1 < height && !rows->nextRow()) {
            stopped = true;
            break;
        }
    }
    rows->finish();
    // The encoder is not finished, no side files are written and written_ stays false.
    if (stopped) {
        stream_->close();
        return 1;
    }
    // Finishing writes the end of the JPEG data, so it has to come before the stream is closed.
    if (!encoder.finish())
        throwJfifCorrupt();
    stream_->close();
    // Set only after a complete image, and from then on another writeFrame returns 0 at its first
    // test.
    written_ = true;
    // Side files follow the image, so a failed image leaves none behind.
    if (ownedStream_ != nullptr && stream_ == ownedStream_.get())
        frame->writeSideFiles();
    return 0;
}
