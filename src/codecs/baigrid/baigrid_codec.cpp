// BAIGridFormatCodec with its read file, frame, row iterator and properties.
#include "codecs/baigrid/baigrid_codec.h"

#include <cstring>
#include <new>

#include "codec/codec_exceptions.h"
#include "codec/correlation_cs_info.h"
#include "codec/side_file_correlations.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// The codec's fixed answers, such as capability, extensions and text ids, come from this one table
// entry. The short methods below only pass them on.
const Grid::Constants& constants() { return Grid::constants(Grid::BAIGrid); }

// The statistics' names have even ids and leave the next id free for the description: 22110 names
// the minimum and 22111 describes it. BAIGRID_STATISTIC relies on this spacing.
enum TextIds : unsigned int {
    kCorrelationName = 22103,
    kCorrelationDescription = 22104,
    kSampleFormatName = 22105,
    kSampleFormatDescription = 22106,
    kTransparencyName = 22107,
    kTransparencyDescription = 22108,
    kMinimumName = 22110,
    kMaximumName = 22112,
    kMeanName = 22114,
    kStdDevName = 22116,
    kVoidDataName = 22118,
    kVoidDataDescription = 22119,
    kColourMapName = 22120,
    kColourMapDescription = 22121,
    kDescriptionsName = 22122,
    kDescriptionsDescription = 22123,
};

// Key colours are given as bit patterns, so the double is first narrowed to the cells' 32-bit
// float and its bits are copied. A void value of -9999 becomes 0xC61C3C00.
std::uint32_t floatBits(double value)
{
    const float f = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

// ---- BAIGridFormatCodec

void BAIGridFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                           unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability BAIGridFormatCodec::codecCapability() { return constants().capability; }

bool BAIGridFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType BAIGridFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization BAIGridFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType BAIGridFormatCodec::getFormatFrameType() { return constants().frameType; }

bool BAIGridFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

bool BAIGridFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                             Imgo::StringBuffer* name) const
{
    // Custom properties share one identifier and are told apart by name, so a null name cannot
    // match. Only the four statistics are claimed; the colour map flag and the description set are
    // also Custom but answer false.
    if (id == FormatCodecPropertyInterface::Custom) {
        if (name == nullptr)
            return false;
        for (unsigned int textId : {kMinimumName, kMaximumName, kMeanName, kStdDevName}) {
            Imgo::StringBuffer text;
            // The names come from the same text ids as the statistic properties, so both sides
            // agree in whatever language the texts are loaded.
            Imgo::loadCodecText(textId, text);
            if (text == *name)
                return true;
        }
        return false;
    }
    return id == FormatCodecPropertyInterface::Transparency || id == FormatCodecPropertyInterface::Correlation ||
           id == FormatCodecPropertyInterface::SampleFormat;
}

int BAIGridFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void BAIGridFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void BAIGridFormatCodec::getFormatName(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().nameId, text);
}

void BAIGridFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void BAIGridFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

Imgo::ImageFormatCodec::FormatDecodability BAIGridFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                               Imgo::FindFileInterface* /*finder*/)
{
    // The general refusal test runs first, and the coverage test is reached only by files that
    // pass it. The finder plays no part in recognition.
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    return isBinaryGridCoverage(file) ? Decodable : NotThisFormat;
}

bool BAIGridFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    // Grids are only read: no image is encodable, and writeImage accordingly returns null.
    return false;
}

namespace {

Imgo::ReadImageFileInterface* openCoverage(const BAIGridFormatCodec* codec, const Imgo::FileSpecifier* file,
                                           Imgo::FindFileInterface* finder)
{
    // Both openImage overloads end here, the one without a finder passing null. A null file or a
    // failed allocation gives null, while other exceptions from opening pass through to the
    // caller.
    if (file == nullptr)
        return nullptr;
    try {
        // The read file takes over the side file set. The new object is returned as a plain
        // pointer with no other owner, so the caller has to delete it.
        return new BAIGridReadFile(codec, *file, Grid::newSideFileSet(*codec, *file, finder));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* BAIGridFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                            Imgo::FindFileInterface& finder) const
{
    return openCoverage(this, file, &finder);
}

Imgo::ReadImageFileInterface* BAIGridFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openCoverage(this, file, nullptr);
}

Imgo::WriteImageFileInterface* BAIGridFormatCodec::writeImage() const { return nullptr; }

bool BAIGridFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// ---- properties

BAIGridCorrelationProperty::BAIGridCorrelationProperty(const BAIGridDataset& dataset)
{
    setIdentifier(Correlation);
    loadTexts(kCorrelationName, kCorrelationDescription);
    // The grid is placed by its minimum x and y, with unrotated axes and the cell sizes as
    // resolution.
    setInsertionPoint(Imgo::Point3d(dataset.xMin(), dataset.yMin(), 0.0));
    setResolution(Imgo::Vector2d(dataset.cellWidth(), dataset.cellHeight()));
    setRotation(0.0);
    setPixelType(PixelIsArea);
    setImageSize(Imgo::Size(dataset.columns(), dataset.rows()));
    setVerticalUnits(Unitless);
    const BAIGridProjection* projection = dataset.projection();
    // Without a projection the placement is still complete, but the coordinate system description
    // and resolution units are not set here.
    if (projection == nullptr)
        return;
    using CS = CorrelationCSInfo;
    CS::ReferenceDatum datum = CS::NoDatum;
    // Codes 1 and 2 are mapped by name, while 3 to 6 are cast and so depend on the enum having the
    // same numbers. Anything else stays NoDatum.
    switch (projection->datum) {
    case 1: datum = CS::NAD83; break;
    case 2: datum = CS::NAD27; break;
    case 3: case 4: case 5: case 6: datum = CS::ReferenceDatum(projection->datum); break;
    default: break;
    }
    // The kind is cast only within 1 to 3, so an unexpected number cannot become an undefined enum
    // value. It is treated as no system.
    const CS::ReferenceSystem system =
        projection->kind >= 1 && projection->kind <= 3 ? CS::ReferenceSystem(projection->kind) : CS::NoSystem;
    // A geographic system needs no zone. UTM and State Plane are described only when the zone is
    // present; without one they fall to the unknown description, which still receives the datum.
    if (system == CS::Geographic)
        CS::getDescGeo(description_, datum);
    else if ((system == CS::UTM || system == CS::StatePlane) && projection->hasZone)
        CS::getDescZoneNum(description_, datum, system, projection->zone);
    else
        CS::getDescUnknown(description_, datum);
    // Set after each of the three branches, so an unknown system also counts as having a
    // description.
    hasDescription_ = true;
    // Only codes 1 and 2 set the units. Other codes leave what the base class had.
    if (projection->units == 1)
        setResolutionUnits(Meters);
    else if (projection->units == 2)
        setResolutionUnits(Degrees);
}

BAIGridCorrelationProperty::~BAIGridCorrelationProperty() = default;
BAIGridCorrelationProperty* BAIGridCorrelationProperty::clone() const { return new BAIGridCorrelationProperty(*this); }

void BAIGridCorrelationProperty::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = description_;
}

namespace {

// Alpha tables carry the 8-bit grids' voids (palette or gray levels); a key colour the others'.
Imgo::FormatCodecTransparency::Model transparencyModel(const BAIGridDataset& dataset)
{
    // The base class needs its model before the constructor body runs, so the choice is made in a
    // free function. The constructor's switch must split the cases the same way.
    if (dataset.pixelKind() != BAIGridDataset::Kind8)
        return Imgo::FormatCodecTransparency::KeyColors;
    return dataset.hasColourTable() ? Imgo::FormatCodecTransparency::PaletteAlphas
                                    : Imgo::FormatCodecTransparency::GrayAlphas;
}

// A tile that does not hold its cells: the grid's rows are not there.
[[noreturn]] void throwCorruptTile()
{
    // Thrown as a pointer, like the runtime's other exceptions, so whoever catches it deletes it.
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

}  // namespace

BAIGridTransparencyProperty::BAIGridTransparencyProperty(const BAIGridDataset& dataset)
    : FormatCodecTransparency(transparencyModel(dataset))
{
    loadTexts(kTransparencyName, kTransparencyDescription);
    setUsage(Read);
    setRequired(true);
    switch (dataset.pixelKind()) {
    case BAIGridDataset::Kind8: {
        // Void cells come out as 255, so that entry alone is transparent.
        unsigned char alphas[256];
        std::memset(alphas, 255, sizeof alphas);
        alphas[255] = 0;
        // The same test as in transparencyModel, so the table that is filled belongs to the model
        // the base was built with.
        if (dataset.hasColourTable())
            setPaletteAlphas(alphas);
        else
            setGrayAlphas(alphas);
        break;
    }
    case BAIGridDataset::Kind16: {
        // 0x8000 is the bit pattern of -32768, the value that the void data property reports for
        // 16-bit grids.
        const unsigned short key[1] = {0x8000};
        setKeyColors(1, key);
        break;
    }
    case BAIGridDataset::Kind32: {
        // The signed marker is passed as its unsigned bit pattern, which is how a 32-bit cell
        // holding it looks as a colour.
        const unsigned int key[1] = {static_cast<unsigned int>(BAIGridDataset::kVoidMarker)};
        setKeyColors(1, key);
        break;
    }
    case BAIGridDataset::KindFloat: {
        // The void value is narrowed to float here just as in the void data property, so the two
        // describe the same cell.
        const unsigned int key[1] = {floatBits(dataset.voidValue())};
        setKeyColors(1, key);
        break;
    }
    }
}

BAIGridTransparencyProperty::~BAIGridTransparencyProperty() = default;
BAIGridTransparencyProperty* BAIGridTransparencyProperty::clone() const
{
    return new BAIGridTransparencyProperty(*this);
}

BAIGridVoidDataProperty::BAIGridVoidDataProperty(const BAIGridDataset& dataset)
{
    loadTexts(kVoidDataName, kVoidDataDescription);
    setRequired(true);
    // The value's type follows the cells: float, short or int. The last branch would also take
    // 8-bit grids, but the frame adds no void data property for those.
    if (dataset.pixelKind() == BAIGridDataset::KindFloat) {
        setDataType(Float);
        setValue(static_cast<float>(dataset.voidValue()));
    } else if (dataset.pixelKind() == BAIGridDataset::Kind16) {
        setDataType(Short);
        setValue(short(-32768));
    } else {
        setDataType(Int);
        setValue(int(BAIGridDataset::kVoidMarker));
    }
}

BAIGridVoidDataProperty::~BAIGridVoidDataProperty() = default;
BAIGridVoidDataProperty* BAIGridVoidDataProperty::clone() const { return new BAIGridVoidDataProperty(*this); }

BAIGridSampleFormatProperty::BAIGridSampleFormatProperty(SampleFormat format)
    : FormatCodecSampleFormatProperty(format, format)
{
    loadTexts(kSampleFormatName, kSampleFormatDescription);
    setUsage(Read);
    setRequired(true);
}

BAIGridSampleFormatProperty::~BAIGridSampleFormatProperty() = default;
BAIGridSampleFormatProperty* BAIGridSampleFormatProperty::clone() const
{
    return new BAIGridSampleFormatProperty(*this);
}

// Each use defines the constructor, destructor and clone of one statistic. The same number fills
// all three base arguments and the current value, and nameId + 1 must be the id of the
// description.
#define BAIGRID_STATISTIC(Class, nameId)                                                             \
    Class::Class(double value) : FormatCodecDoubleProperty(value, value, value)                      \
    {                                                                                                \
        setIdentifier(Custom);                                                                       \
        loadTexts(nameId, nameId + 1);                                                               \
        setUsage(Read);                                                                              \
        setLevel(ImageLevel);                                                                        \
        setRequired(true);                                                                           \
        setValue(value);                                                                             \
    }                                                                                                \
    Class::~Class() = default;                                                                       \
    Class* Class::clone() const { return new Class(*this); }

BAIGRID_STATISTIC(BAIGridMinValueProperty, kMinimumName)
BAIGRID_STATISTIC(BAIGridMaxValueProperty, kMaximumName)
BAIGRID_STATISTIC(BAIGridMeanValueProperty, kMeanName)
BAIGRID_STATISTIC(BAIGridStdDevProperty, kStdDevName)
#undef BAIGRID_STATISTIC

BAIGridBooleanProperty::BAIGridBooleanProperty() : FormatCodecBooleanProperty(true)
{
    // The value is always true. The frame adds this property only for grids with a colour table,
    // so its presence is the information.
    setIdentifier(Custom);
    loadTexts(kColourMapName, kColourMapDescription);
    setUsage(Read);
    setLevel(ImageLevel);
    setValue(true);
}

BAIGridBooleanProperty::~BAIGridBooleanProperty() = default;
BAIGridBooleanProperty* BAIGridBooleanProperty::clone() const { return new BAIGridBooleanProperty(*this); }

BAIGridStringProperty::BAIGridStringProperty(const std::string& code, const std::string& text)
    : FormatCodecStringProperty(Imgo::makeStringBuffer(text, Imgo::StringBuffer::Ascii), int(text.size()))
{
    setIdentifier(Custom);
    // The code serves as both name and description; the text belonging to it is the value.
    const Imgo::StringBuffer name = Imgo::makeStringBuffer(code, Imgo::StringBuffer::Ascii);
    setName(name);
    setDescription(name);
    setUsage(Read);
    setLevel(ImageLevel);
    setValue(Imgo::makeStringBuffer(text, Imgo::StringBuffer::Ascii));
}

BAIGridStringProperty::~BAIGridStringProperty() = default;
BAIGridStringProperty* BAIGridStringProperty::clone() const { return new BAIGridStringProperty(*this); }

BAIGridInclusivePropertySet::BAIGridInclusivePropertySet(const BAIGridDataset& dataset)
    : FormatCodecInclusivePropertySetInterface(int(dataset.descriptions().size()))
{
    setIdentifier(Custom);
    loadTexts(kDescriptionsName, kDescriptionsDescription);
    setUsage(Read);
    setLevel(ImageLevel);
    // The temporary is destroyed at the end of each statement, so appendProperty must copy what it
    // keeps. The base was given the number of descriptions, which is also the number of properties
    // added here.
    for (const auto& [code, text] : dataset.descriptions())
        appendProperty(std::make_unique<BAIGridStringProperty>(code, text).get());
}

BAIGridInclusivePropertySet::~BAIGridInclusivePropertySet() = default;
BAIGridInclusivePropertySet* BAIGridInclusivePropertySet::clone() const
{
    return new BAIGridInclusivePropertySet(*this);
}

// ---- BAIGridReadFile

BAIGridReadFile::BAIGridReadFile(const BAIGridFormatCodec* codec, const Imgo::FileSpecifier& file,
                                 std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : ReadFile(codec, file, std::move(sideFiles)), dataset_(std::make_unique<BAIGridDataset>(file))
{
}

BAIGridReadFile::~BAIGridReadFile() = default;

// The closure files are counted only for a valid dataset, so a caller looping up to this count
// does nothing for an invalid one.
int BAIGridReadFile::numClosureSetFiles() { return dataset_->isValid() ? dataset_->numClosureFiles() : 0; }

Imgo::FileSpecifier BAIGridReadFile::getClosureSetFilename(int index)
{
    // Indexes run from 0 to the count minus one; with three files, 3 and -1 both give a default
    // file specifier.
    if (!dataset_->isValid() || index < 0 || index >= dataset_->numClosureFiles())
        return Imgo::FileSpecifier();
    return dataset_->closureFile(index);
}

Imgo::ReadImageFileFrameInterface* BAIGridReadFile::openFrame(int index)
{
    // There is one frame, number 0, and an invalid dataset has none. A failed allocation while
    // building it also comes back as null, so callers must test the result.
    if (index != 0 || !dataset_->isValid())
        return nullptr;
    try {
        return newFrame(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::ReadImageFileFrameInterface* BAIGridReadFile::newFrame(int /*index*/)
{
    // The frame only borrows the dataset, which this read file owns, so the read file must outlive
    // its frames.
    return new BAIGridReadFileFrame(dataset_.get(), sideFiles());
}

// ---- BAIGridReadFileFrame

BAIGridReadFileFrame::BAIGridReadFileFrame(BAIGridDataset* dataset, CorrelationPropertySetIterator* sideFiles)
    : ReadFileFrame(sideFiles), dataset_(dataset)
{
    // An invalid dataset has no pixel kind to rely on, so the pixel description then keeps its
    // initial values.
    if (dataset_->isValid()) {
        switch (dataset_->pixelKind()) {
        case BAIGridDataset::KindFloat:
            model_ = DMA::Gray32f, bits_ = DMA::Bits32, bitsUsed_ = 32, dataType_ = DMA::Float;
            break;
        case BAIGridDataset::Kind8:
            // An 8-bit grid is a palette image only when it has a colour table and gray otherwise.
            // The transparency property makes the same distinction between palette and gray
            // alphas.
            model_ = dataset_->hasColourTable() ? DMA::Palette : DMA::Gray;
            bits_ = DMA::Bits8, bitsUsed_ = 8, dataType_ = DMA::SignedInteger;
            if (dataset_->hasColourTable()) {
                paletteEntries_ = 256;
                // The frame keeps its own copy of all 256 RGB triples, 768 bytes, so getPalette
                // does not go back to the dataset.
                palette_ = std::make_unique<unsigned char[]>(256 * 3);
                std::memcpy(palette_.get(), dataset_->colourTable(), 256 * 3);
            }
            break;
        case BAIGridDataset::Kind16:
            model_ = DMA::Gray16i, bits_ = DMA::Bits16, bitsUsed_ = 16, dataType_ = DMA::SignedInteger;
            break;
        case BAIGridDataset::Kind32:
            model_ = DMA::Gray32i, bits_ = DMA::Bits32, bitsUsed_ = 32, dataType_ = DMA::SignedInteger;
            break;
        }
    }
    // This has to wait for the body of this class. During the base constructor a virtual call
    // would not reach newOwnProperties here, and dataset_ would not be set yet.
    buildPropertySet();
}

bool BAIGridReadFileFrame::isAccessModeSupported(int mode) { return mode == 0; }

void BAIGridReadFileFrame::getDataSize(int& rows, int& columns)
{
    // Both outputs stay untouched for an invalid dataset, so callers should give them a value
    // beforehand.
    if (!dataset_->isValid())
        return;
    rows = dataset_->rows();
    columns = dataset_->columns();
}

void BAIGridReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (palette_ == nullptr || rgb == nullptr || count <= 0)
        return;
    // The count is in palette entries, not bytes, and is capped at the table's size: 16 copies 48
    // bytes, and 300 copies 768.
    std::memcpy(rgb, palette_.get(), std::size_t(std::min(count, paletteEntries_)) * 3);
}

Imgo::RowIteratorInterface* BAIGridReadFileFrame::newRowIterator()
{
    if (!dataset_->isValid())
        return nullptr;
    // The iterator holds the same borrowed dataset pointer as the frame, so it too depends on the
    // read file staying alive. The caller owns the iterator.
    return new BAIGridRowIterator(dataset_);
}

std::unique_ptr<Grid::PropertySet> BAIGridReadFileFrame::newOwnProperties()
{
    auto set = std::make_unique<BAIGridPropertySetIterator>();
    const BAIGridDataset& d = *dataset_;
    const bool isFloat = d.pixelKind() == BAIGridDataset::KindFloat;
    // Each property is built as a temporary that ends with its statement, so append must take a
    // copy and not the pointer itself.
    set->append(std::make_unique<BAIGridCorrelationProperty>(d).get());
    set->append(std::make_unique<BAIGridTransparencyProperty>(d).get());
    // The voids of 8-bit grids are already expressed by the transparent entry 255 of the alpha
    // table, so the separate void value is left to the other kinds.
    if (d.pixelKind() != BAIGridDataset::Kind8)
        set->append(std::make_unique<BAIGridVoidDataProperty>(d).get());
    set->append(std::make_unique<BAIGridSampleFormatProperty>(isFloat ? BAIGridSampleFormatProperty::FloatingPoint
                                                                      : BAIGridSampleFormatProperty::SignedInteger)
                    .get());
    set->append(std::make_unique<BAIGridMinValueProperty>(d.minimum()).get());
    set->append(std::make_unique<BAIGridMaxValueProperty>(d.maximum()).get());
    set->append(std::make_unique<BAIGridMeanValueProperty>(d.mean()).get());
    set->append(std::make_unique<BAIGridStdDevProperty>(d.standardDeviation()).get());
    // The last two properties appear only when the dataset has something for them, so a plain grid
    // gets neither the flag nor an empty set.
    if (d.hasColourTable())
        set->append(std::make_unique<BAIGridBooleanProperty>().get());
    if (!d.descriptions().empty())
        set->append(std::make_unique<BAIGridInclusivePropertySet>(d).get());
    return set;
}

// ---- BAIGridRowIterator

BAIGridRowIterator::BAIGridRowIterator(BAIGridDataset* dataset)
    : dataset_(dataset), rows_(dataset->rows()), columns_(dataset->columns()), kind_(dataset->pixelKind()),
      valid_(dataset->isValid())
{
}

int BAIGridRowIterator::bytesPerRow()
{
    if (!valid_)
        return 0;
    // Rows are packed without padding: 100 columns take 100, 200 or 400 bytes for 8-bit, 16-bit
    // and 32-bit cells. Float cells count among the last.
    return kind_ == BAIGridDataset::Kind8 ? columns_ : kind_ == BAIGridDataset::Kind16 ? 2 * columns_ : 4 * columns_;
}

bool BAIGridRowIterator::nextRow()
{
    // The position stops at rows_, one past the last row, and the answer is true even there.
    // Callers must count rows themselves, since getRow then delivers zeros.
    if (current_ < rows_)
        ++current_;
    return true;
}

void BAIGridRowIterator::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0)
        return;
    // With no row to give, the whole buffer is cleared, whatever its size, so the caller never
    // sees old contents as cells.
    if (!valid_ || columns_ <= 0 || rows_ < 1 || current_ >= rows_) {
        std::memset(out, 0, std::size_t(size));
        return;
    }
    const int rowBytes = bytesPerRow();
    // A buffer that holds a full row is filled directly, which saves a copy. The size is compared
    // with the packed row size.
    if (size >= rowBytes) {
        if (!dataset_->readGridRow(current_, out))
            throwCorruptTile();
        return;
    }
    // A shorter buffer could be overrun by a full row, so the row goes through a scratch buffer.
    // It is allocated on the first such call and reused, as the row size does not change.
    if (scratch_ == nullptr)
        scratch_ = std::make_unique<unsigned char[]>(std::size_t(rowBytes));
    // The result is kept until the bytes are copied, so the caller's buffer is filled even when
    // the exception follows.
    const bool whole = dataset_->readGridRow(current_, scratch_.get());
    std::memcpy(out, scratch_.get(), std::size_t(size));
    if (!whole)
        throwCorruptTile();
}
