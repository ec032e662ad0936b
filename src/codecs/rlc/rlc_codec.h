// The RLC codec: bitonal images stored as big-endian lists of black runs per row, with
// an optional IG4-style trailer that adds frames (this image again, or other RLC files
// beside it), geo-referencing and raster edits. Read only.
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

class CorrelationPropertySetIterator;
class FormatStreamIo;

class IMGO_API RlcFormatCodec : public Imgo::ImageFormatCodec, public Imgo::ImageFormatCodecStreamingInterface {
public:
    enum RlcPropertyId : int {
        ForegroundColorId = 1,
        ImageReferenceId = 2,
        RasterEditsId = 3,
        RectangleEditId = 4,
        PolygonEditId = 5,
        CircleEditId = 6,
        DonutEditId = 7,
        ArcEditId = 8,
    };

    RlcFormatCodec() = default;

    // The name of the property with that id (1 to 8); false for any other id, text untouched.
    static bool getRlcPropertyName(int id, Imgo::StringBuffer& text);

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
    // 0 when the run lists check out, 3 when a file with an RLC trailer fails the run
    // test, 2 otherwise. With a trailer only the first rows are checked.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    // A reader only: no file name is one it could write.
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override;
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface* stream) const override;
};

// Second base of the RLC property classes: which of the codec's own properties it is.
class IMGO_API RlcProperty {
public:
    explicit RlcProperty(int id) : id_(id) {}
    virtual ~RlcProperty() = default;
    virtual int getRlcPropertyId() const { return id_; }

private:
    int id_;
};

struct IMGO_API RlcEditFamily {
    using Property = RlcProperty;
    static constexpr int kSetId = RlcFormatCodec::RasterEditsId;
    static constexpr int kRectangleId = RlcFormatCodec::RectangleEditId;
    static constexpr int kPolygonId = RlcFormatCodec::PolygonEditId;
    static constexpr int kCircleId = RlcFormatCodec::CircleEditId;
    static constexpr int kDonutId = RlcFormatCodec::DonutEditId;
    static constexpr int kArcId = RlcFormatCodec::ArcEditId;
    static constexpr unsigned int kSetName = 12110;
    static constexpr unsigned int kRectangleName = 12112;
    static constexpr unsigned int kPolygonName = 12114;
    static constexpr unsigned int kCircleName = 12116;
    static constexpr unsigned int kDonutName = 12118;
    static constexpr unsigned int kArcName = 12120;
    static constexpr int kEditLevel = 1;
};

using RlcRasterEdits = ig4::RasterEditsOf<RlcEditFamily>;
using RlcRasterEdit = ig4::RasterEditOf<RlcEditFamily>;
using RlcRectangleEdit = ig4::RectangleEditOf<RlcEditFamily>;
using RlcPolygonEdit = ig4::PolygonEditOf<RlcEditFamily>;
using RlcCircleEdit = ig4::CircleEditOf<RlcEditFamily>;
using RlcDonutEdit = ig4::DonutEditOf<RlcEditFamily>;
using RlcArcEdit = ig4::ArcEditOf<RlcEditFamily>;

class IMGO_API RlcCorrelation final : public Imgo::FormatCodecCorrelation {
public:
    // The placement of an image of `columns` x `rows` pixels; a quarter, half or
    // three-quarter turn moves the insertion point to the corner that stays put.
    RlcCorrelation(const ig4::Placement& placement, int columns, int rows);
    RlcCorrelation* clone() const override;
};

class IMGO_API RlcDensity final : public Imgo::FormatCodecDensity {
public:
    explicit RlcDensity(double density);
    RlcDensity* clone() const override;
    int valueForm() const override;
};

class IMGO_API RlcForegroundColor final : public Imgo::FormatCodecColorProperty, public RlcProperty {
public:
    explicit RlcForegroundColor(int color);
    RlcForegroundColor* clone() const override;
};

// The referenced file's name as the record holds it.
class IMGO_API RlcImageReference final : public Imgo::FormatCodecStringProperty, public RlcProperty {
public:
    explicit RlcImageReference(const std::string& name);
    RlcImageReference* clone() const override;
};

// The trailer's properties of one frame: those of its own entry and, for the first
// frame, the raster edits of every type-5 entry.
class IMGO_API RlcPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    RlcPropertySetIterator() = default;
    RlcPropertySetIterator(Imgo::SeekableDataStreamInterface& stream, int entryIndex, bool firstFrame);
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

class RlcReadFile final : public Imgo::ReadImageFileInterface {
public:
    RlcReadFile(const RlcFormatCodec* codec, const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder,
                std::unique_ptr<CorrelationPropertySetIterator> correlations);
    RlcReadFile(const RlcFormatCodec* codec, Imgo::SeekableDataStreamInterface* stream);
    ~RlcReadFile() override;
    RlcReadFile(const RlcReadFile&) = delete;
    RlcReadFile& operator=(const RlcReadFile&) = delete;

    static constexpr int kMaxFrames = 20;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    void buildFrameList(Imgo::SeekableDataStreamInterface& stream);
    // The file a frame reference names: a bare name beside this file when it is an RLC
    // file there, else what the host's finder answers. Other names are refused unread.
    bool resolveReference(const std::string& name, Imgo::FileSpecifier& found);

    const RlcFormatCodec* codec_;
    Imgo::FindFileInterface* finder_ = nullptr;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
    std::vector<Imgo::FileSpecifier> frameFiles_;
    std::vector<int> frameEntries_;
};

class RlcReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // A frame of `frameFile` read through its own stream (stream null), or of a caller's
    // stream; `trailerFile` holds the trailer whose entry `entryIndex` describes it.
    RlcReadFileFrame(int index, int entryIndex, const Imgo::FileSpecifier& frameFile,
                     const Imgo::FileSpecifier& trailerFile, Imgo::SeekableDataStreamInterface* stream,
                     CorrelationPropertySetIterator* correlations);
    ~RlcReadFileFrame() override;

    // Whether the header gave a size of 1 to 32767 in both directions.
    bool valid() const { return valid_; }

    bool isAccessModeSupported(int mode) override;
    int frameIndex() override;
    using Imgo::ReadImageFileFrameInterface::getDataSize;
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
    int index_;
    int entryIndex_;
    Imgo::FileSpecifier trailerFile_;
    std::unique_ptr<FormatStreamIo> ownedStream_;
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
    CorrelationPropertySetIterator* correlations_;
    int rows_ = 0;
    int columns_ = 0;
    bool valid_ = false;
};

class RlcRowIteratorUC_1_1 final : public Imgo::RowIteratorInterface {
public:
    RlcRowIteratorUC_1_1(Imgo::SeekableDataStreamInterface* stream, int rows, int columns);

    int bytesPerRow() override;
    // Rows must be asked in order: each consumes its bytes. Throws FormatCodecException
    // "RlcRowIteratorUC_1_1::Invalid Row -- out of buffer bound" (code 0) for a row with
    // more runs than its width holds or a run outside the row, and "Corrupt image file"
    // (code 8) when the file ends inside the runs.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    bool readExactly(int bytes, unsigned char* buffer);

    Imgo::SeekableDataStreamInterface* stream_;
    int rows_;
    int columns_;
    int bytesPerRow_;
    std::vector<unsigned char> runs_;
    int currentRow_ = 0;
    int nextCount_ = 0;
};

namespace rlc {

// Sets to 1 the pixels first to end - 1 of a 1-bit row, most significant bit first.
void setBitRun(unsigned char* row, int first, int end);

// The run test of recognition on a stream at any position; the file's size is given.
// With the trailer flag only the first rows are checked (100 below 404 rows, else a
// quarter of them).
bool passesRunTest(Imgo::SeekableDataStreamInterface& stream, long long size, bool trailerFlag);

}  // namespace rlc
