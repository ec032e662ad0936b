// The IG4 codec: bitonal images in CCITT Group 4 strips, with the trailer's strip table,
// information record and raster edits. Read only, one frame; pixels through CCITTDecoder.
#pragma once

#include <memory>
#include <vector>

#include "codec/correlation.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codecs/ig4/ig4_trailer.h"
#include "codecs/ig4/raster_edits.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// Declares the IG4 reader and the property classes it reports. The codec opens an Ig4ReadFile,
// whose single frame reads the header and strip layout on construction, and an
// Ig4RowIteratorUC_1_1 delivers the rows strip by strip through a CCITTDecoder. Ownership thins
// out along the way: the frame owns its stream and strip tables, while the iterator keeps a bare
// stream pointer and references to the tables it is given, so their owner must outlive it. Trailer
// data travels separately, as properties gathered by Ig4PropertySetIterator.
class CCITTDecoder;
class CorrelationPropertySetIterator;
class FormatStreamIo;

class IMGO_API Ig4FormatCodec : public Imgo::ImageFormatCodec {
public:
    // The values run from 1 to 7 without a gap because getIg4PropertyName uses id - 1 as a table
    // index and isSupportedProperty loops over the same range. A new property needs an entry in
    // that table and wider bounds in both.
    enum Ig4PropertyId : int {
        ForegroundColorId = 1,
        RasterEditsId = 2,
        RectangleEditId = 3,
        PolygonEditId = 4,
        CircleEditId = 5,
        DonutEditId = 6,
        ArcEditId = 7,
    };

    Ig4FormatCodec() = default;

    // The name of the property with that id (1 to 7); false for any other id, text untouched.
    static bool getIg4PropertyName(int id, Imgo::StringBuffer& text);

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    // A reader only: no file name is one it could write.
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

// Second base of the IG4 property classes: which of the codec's own properties it is.
class IMGO_API Ig4Property {
public:
    // Explicit, so a plain number cannot turn into a property by accident.
    explicit Ig4Property(int id) : id_(id) {}
    // Lets a property be deleted through this base. It also makes the class polymorphic, so
    // dynamic_cast can get from a general property pointer to this second base and ask for the id.
    virtual ~Ig4Property() = default;
    virtual int getIg4PropertyId() const { return id_; }

private:
    int id_;
};

// What makes the raster-edit templates the IG4 classes.
struct IMGO_API Ig4EditFamily {
    using Property = Ig4Property;
    // Taken from the codec's enum, so the edit templates and the codec cannot disagree about the
    // ids.
    static constexpr int kSetId = Ig4FormatCodec::RasterEditsId;
    static constexpr int kRectangleId = Ig4FormatCodec::RectangleEditId;
    static constexpr int kPolygonId = Ig4FormatCodec::PolygonEditId;
    static constexpr int kCircleId = Ig4FormatCodec::CircleEditId;
    static constexpr int kDonutId = Ig4FormatCodec::DonutEditId;
    static constexpr int kArcId = Ig4FormatCodec::ArcEditId;
    // The six names here repeat entries 2 to 7 of the codec's name table, in the same order. The
    // first entry, 6106, belongs to the foreground colour, which is not an edit.
    static constexpr unsigned int kSetName = 6108;
    static constexpr unsigned int kRectangleName = 6110;
    static constexpr unsigned int kPolygonName = 6112;
    static constexpr unsigned int kCircleName = 6114;
    static constexpr unsigned int kDonutName = 6116;
    static constexpr unsigned int kArcName = 6118;
    // The IG4 edits leave the level unset.
    static constexpr int kEditLevel = -1;
};

using Ig4RasterEdits = ig4::RasterEditsOf<Ig4EditFamily>;
using Ig4RasterEdit = ig4::RasterEditOf<Ig4EditFamily>;
using Ig4RectangleEdit = ig4::RectangleEditOf<Ig4EditFamily>;
using Ig4PolygonEdit = ig4::PolygonEditOf<Ig4EditFamily>;
using Ig4CircleEdit = ig4::CircleEditOf<Ig4EditFamily>;
using Ig4DonutEdit = ig4::DonutEditOf<Ig4EditFamily>;
using Ig4ArcEdit = ig4::ArcEditOf<Ig4EditFamily>;

class IMGO_API Ig4Correlation final : public Imgo::FormatCodecCorrelation {
public:
    explicit Ig4Correlation(const ig4::Placement& placement);
    // As in the other property classes here, the covariant return type spares callers a cast.
    Ig4Correlation* clone() const override;
};

class IMGO_API Ig4Density final : public Imgo::FormatCodecDensity {
public:
    explicit Ig4Density(double density);
    Ig4Density* clone() const override;
    int valueForm() const override;
};

// With two bases, a pointer to the second may differ in address from a pointer to the whole
// object, so convert with static_cast or dynamic_cast and not by reinterpreting the pointer.
class IMGO_API Ig4ForegroundColor final : public Imgo::FormatCodecColorProperty, public Ig4Property {
public:
    explicit Ig4ForegroundColor(int color);
    Ig4ForegroundColor* clone() const override;
};

// The trailer's properties of a file: per information record its correlation, density
// and foreground colour, per raster-edit entry its edits, in entry order.
class IMGO_API Ig4PropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    // Takes a seekable stream, unlike the plain stream that suffices for formats read from front
    // to back: the data wanted here is in the trailer.
    explicit Ig4PropertySetIterator(Imgo::SeekableDataStreamInterface& stream);
    // Gives code outside the class a way to add a property, by passing it on to the base's
    // appendProperty.
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// Not copyable, as it is the sole owner of the correlations.
class Ig4ReadFile final : public Imgo::ReadImageFileInterface {
public:
    Ig4ReadFile(const Ig4FormatCodec* codec, const Imgo::FileSpecifier& file,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    // CorrelationPropertySetIterator is forward-declared above; unique_ptr needs its full type to
    // delete it, so the destructor is defined out of line.
    ~Ig4ReadFile() override;
    Ig4ReadFile(const Ig4ReadFile&) = delete;
    Ig4ReadFile& operator=(const Ig4ReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    // Null unless the file opened and index is 0, or when the file's layout is unsound.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    // Not owned: the codec has to stay alive as long as the read file.
    const Ig4FormatCodec* codec_;
    Imgo::FileSpecifier file_;
    // False until an open succeeds, and while it is false openFrame returns null.
    bool opens_ = false;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
};

// Built in two steps: the constructor reports an unsound layout through valid() and not through a
// return value, so whoever creates a frame must ask before passing it on.
class Ig4ReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Reads the header and the strip layout; valid() tells whether they are sound.
    Ig4ReadFileFrame(const Imgo::FileSpecifier& file, CorrelationPropertySetIterator* correlations);
    ~Ig4ReadFileFrame() override;

    // When this is false, the sizes and strip tables may still be zero, empty or partly filled and
    // must not be used.
    bool valid() const { return valid_; }

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // This override would hide the base's other getDataSize overloads; the using-declaration above
    // brings them back.
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override;
    int bitsUsedPerPixel() override;
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::DataModelAttributes::BitFields bitFields() override;
    Imgo::Orientation dataOrientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Imgo::RowIteratorInterface* newRowIterator() override;
    bool isTiled(int count, const int* tileEdges) override;
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

private:
    bool readLayout();

    // Owned by the frame, so destroying the frame ends the stream for anything that still points
    // to it.
    std::unique_ptr<FormatStreamIo> stream_;
    // Borrowed: the frame must not delete it, and its owner must outlive the frame.
    CorrelationPropertySetIterator* correlations_;
    int rows_ = 0;
    int columns_ = 0;
    int rowsPerStrip_ = 0;
    // Runs parallel to stripSizes_: entry i of both describes strip i, so the two must have the
    // same length.
    std::vector<std::uint32_t> stripOffsets_;
    std::vector<std::uint32_t> stripSizes_;
    bool valid_ = false;
};

// Holds the decoded rows of one strip at a time, so memory use follows the strip height and not
// the picture height.
class Ig4RowIteratorUC_1_1 final : public Imgo::RowIteratorInterface {
public:
    Ig4RowIteratorUC_1_1(Imgo::SeekableDataStreamInterface* stream, int rows, int columns, int rowsPerStrip,
                         const std::vector<std::uint32_t>& offsets, const std::vector<std::uint32_t>& sizes);
    ~Ig4RowIteratorUC_1_1() override;
    // A copy would share the stream with the original, and the seeks of one would disturb the
    // other.
    Ig4RowIteratorUC_1_1(const Ig4RowIteratorUC_1_1&) = delete;
    Ig4RowIteratorUC_1_1& operator=(const Ig4RowIteratorUC_1_1&) = delete;

    int bytesPerRow() override;
    // Throws FormatCodecException "Corrupt image file" (code 8) when a strip cannot be
    // read or decodes to fewer rows than it holds; the decoder's own exceptions pass.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    // Strips are numbered from 0, as the index into offsets_ and sizes_.
    void loadStrip(int strip);

    Imgo::SeekableDataStreamInterface* stream_;
    int rows_;
    int columns_;
    // Rows hold one bit per pixel, so 1700 columns need at least 213 bytes: 212 full ones and half
    // of another.
    int bytesPerRow_;
    // Must be above zero to locate a row. With 32 rows per strip, row 70 is row 6 of strip 2, and
    // a picture of 100 rows ends in a strip of 4.
    int rowsPerStrip_;
    // References, not copies: passing a temporary vector to the constructor would leave them
    // dangling.
    const std::vector<std::uint32_t>& offsets_;
    const std::vector<std::uint32_t>& sizes_;
    std::vector<unsigned char> coded_;
    // Kept between calls, so that neighbouring rows of a strip need not be decoded again.
    std::vector<unsigned char> decoded_;
    std::unique_ptr<CCITTDecoder> decoder_;
    int currentRow_ = 0;
    // No strip has the number -1, so the first row asked for cannot be mistaken for one already
    // decoded.
    int loadedStrip_ = -1;
};
