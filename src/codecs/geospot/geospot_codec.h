// The band-interleaved raster codec: a composite gray, palette or RGB frame and a frame
// per band over a raw data file described by a ".hdr" header, with their row iterators
// and properties.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/correlation.h"
#include "codec/external_correlation.h"
#include "codec/format_stream_io.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/image_format_codec.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"

// The parsed header stays private to the codec.
class SpotHeader;

// Recognises the format, answers capability queries and opens an image as a reader, which hands
// out frames, which in turn hand out row iterators. The reader owns the parsed header, while
// frames and iterators hold only raw pointers to it. Each frame has its own stream on the data
// file, and its iterators work through a pointer to a stream. A reader therefore has to outlive
// its frames, and a frame its iterators. Properties are separate objects that carry their own
// values.
class IMGO_API GeospotFormatCodec : public Imgo::ImageFormatCodec {
public:
    // These values form the codec's own numbering, separate from Imgo's PropertyIdentifier. 0 and
    // 1 here must not be compared with or passed as ids of that type.
    enum GeospotPropertyIdentifier : int {
        TableLookup = 0,
        PlanarMapping = 1,
    };

    GeospotFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Correlation, and the codec's own properties by their names.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // The Imgo::IMGOException* of a data file that cannot be opened leaves these.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;

    virtual bool getGeospotPropertyName(int id, Imgo::StringBuffer& text) const;

    // A companion file of the image: through the finder when it finds a readable one,
    // else the image's path with its extension replaced.
    bool FindSpotFile(const Imgo::FileSpecifier& image, const wchar_t* extension, Imgo::FileSpecifier& found,
                      Imgo::FindFileInterface* finder) const;
};

// A second base that adds the codec's own id to a property whose first base is an Imgo property
// class. The protected constructor keeps it from being created alone.
class IMGO_API GeospotCustomProperty {
public:
    // Virtual because the concrete properties can also be deleted through this base, and their
    // Imgo half must be destroyed too.
    virtual ~GeospotCustomProperty();

protected:
    explicit GeospotCustomProperty(GeospotFormatCodec::GeospotPropertyIdentifier id) : geospotId_(id) {}
    GeospotFormatCodec::GeospotPropertyIdentifier geospotId_;
};

class IMGO_API SpotTableLookup final : public Imgo::FormatCodecPropertyInterface, public GeospotCustomProperty {
public:
    explicit SpotTableLookup(const unsigned char* table);
    ~SpotTableLookup() override;
    SpotTableLookup* clone() const override;
    void getLookupTable(int count, unsigned char* out) const;
    int numTableEnties() const;

private:
    // One output byte for each possible 8-bit sample, indexed by the sample value. The array lies
    // inside the object, so a copy has its own table and does not depend on the frame it came
    // from.
    unsigned char table_[256];
};

// Adds no field for the plane, so the value has to live in the integer property base, and copying
// that base is enough to copy the mapping.
class IMGO_API SpotPlanarMapping final : public Imgo::FormatCodecIntProperty, public GeospotCustomProperty {
public:
    enum Plane : int {
        Red = 0,
        Green = 1,
        Blue = 2,
    };
    explicit SpotPlanarMapping(Plane plane);
    ~SpotPlanarMapping() override;
    SpotPlanarMapping* clone() const override;
    void getPlane(Plane& plane) const;
};

// Holds nothing of its own. The constructor has to turn the code into what the base property
// stores.
class IMGO_API SpotSampleFormat final : public Imgo::FormatCodecSampleFormatProperty {
public:
    explicit SpotSampleFormat(int sampleCode);
    ~SpotSampleFormat() override;
    SpotSampleFormat* clone() const override;
};

// Takes what it needs from the header at construction and keeps no pointer to it, so the
// correlation can outlive the reader.
class IMGO_API SpotGeoCorrelation final : public Imgo::FormatCodecGeoCorrelation,
                                          public Imgo::FormatCodecExternalCorrelationInterface {
public:
    explicit SpotGeoCorrelation(const SpotHeader& header);
    SpotGeoCorrelation(const SpotGeoCorrelation& other);
    ~SpotGeoCorrelation() override;
    SpotGeoCorrelation* clone() const override;

    // Answers from the flag and not from the length of the text, so a missing description and an
    // empty one can be told apart.
    bool hasCoordinateSystemDescription() const override { return hasDescription_; }
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;

    // This getter and the three after it return stored values without computing anything. Whatever
    // changes file_ or one of its parts must bring the others into step, or callers will see a
    // name that disagrees with the file.
    void getFileSpecifier(Imgo::FileSpecifier& file) const override { file = file_; }
    void getFilePath(Imgo::FileSpecifier& path) const override { path = path_; }
    void getFileName(Imgo::StringBuffer& name) const override { name = name_; }
    void getFileExtension(Imgo::StringBuffer& extension) const override { extension = extension_; }
    void setWriteFileName(const Imgo::StringBuffer& name) override;
    void setWritePath(const Imgo::FileSpecifier& path) override;
    // Nothing is read or written by these two calls. The orientation, dimensions and bit depth set
    // below only change this object's fields.
    void readCorrelation() override {}
    void writeCorrelation() override {}
    void setOrientation(Imgo::Orientation orientation) override { orientation_ = int(orientation); }
    // Rows become the height and columns the width, so a call with 200 and 300 stores height 200
    // and width 300.
    void setImageDimensions(int rows, int columns) override
    {
        height_ = rows;
        width_ = columns;
    }
    void setImageBitsPerPixel(int bits) override { bitsPerPixel_ = bits; }

private:
    void splitFile();
    void rebuildFile();

    Imgo::StringBuffer description_;
    bool hasDescription_ = false;
    Imgo::FileSpecifier file_;
    Imgo::FileSpecifier path_;
    Imgo::StringBuffer name_;
    Imgo::StringBuffer extension_;
    int orientation_ = 0;
    int height_ = 0;
    int width_ = 0;
    int bitsPerPixel_ = 0;
};

class SpotPropertySetIterator final : public Imgo::GridCodec::PropertySet {};

class SpotReadFile final : public Imgo::GridCodec::ReadFile {
public:
    // An unopenable data file's exception leaves the constructor.
    SpotReadFile(const GeospotFormatCodec* codec, const Imgo::FileSpecifier& image, Imgo::FindFileInterface* finder);
    // Defined out of line because SpotHeader is only forward-declared here, and the unique_ptr
    // needs the complete type to delete it.
    ~SpotReadFile() override;

    // The two files are the data file and its header. Without a parsed header the set is empty, so
    // valid indexes are 0 and 1 or none at all.
    int numClosureSetFiles() override { return header_ ? 2 : 0; }
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override { return frames_; }
    // Null without a decodable header and outside 0 to numFrames() - 1.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;
    // The reader keeps ownership. The pointer is null when no header was parsed and dangles once
    // the reader is gone.
    const SpotHeader* header() const { return header_.get(); }

private:
    Imgo::ReadImageFileFrameInterface* newFrame(int index) override;

    const GeospotFormatCodec* codec_;
    Imgo::FileSpecifier dataFile_;
    Imgo::FileSpecifier headerFile_;
    // Null marks a file whose header could not be used, and the closure set depends on that state.
    std::unique_ptr<SpotHeader> header_;
    int frames_ = 0;
};

// What both frame kinds share: the stream on the data file, the header, and the
// properties built fresh for each request.
class SpotFrameBase : public Imgo::GridCodec::ReadFileFrame {
public:
    // Only modes 0 and 2 are accepted; 1 and every other value are refused.
    bool isAccessModeSupported(int mode) override { return mode == 0 || mode == 2; }
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return model_; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return bitsPerPixel_; }
    int bitsUsedPerPixel() override { return bitsUsed_; }
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;

protected:
    SpotFrameBase(const SpotHeader* header, const Imgo::FileSpecifier& dataFile);
    bool parsedFileValid() const override { return header_ != nullptr; }
    // Returns a newly built set that the caller owns.
    std::unique_ptr<Imgo::GridCodec::PropertySet> newOwnProperties() override;
    // The band frame's planar mapping and table lookup; none for the composite.
    virtual Imgo::FormatCodecPropertyInterface* newBandProperty(const Imgo::StringBuffer& name) const;
    // Feeds the property set, while newBandProperty answers a lookup by name. A property added to
    // one belongs in the other too, or iterating and asking by name would give different answers.
    virtual void appendBandProperties(Imgo::GridCodec::PropertySet& set) const;
    bool sampleFormatOffered() const;

    const SpotHeader* header_;
    FormatStreamIo stream_;
    // These defaults stand until a derived frame sets the real layout, and the accessors above
    // return them unchecked.
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel_ = Imgo::DataModelAttributes::Bits8;
    int bitsUsed_ = 0;
};

class SpotReadFileFrame final : public SpotFrameBase {
public:
    SpotReadFileFrame(const SpotHeader* header, const Imgo::FileSpecifier& dataFile);
    ~SpotReadFileFrame() override;

    Imgo::DataModelAttributes::DataType dataType() override { return Imgo::DataModelAttributes::UnsignedInteger; }
    int numPaletteEntries() override { return paletteEntries_; }
    void getPalette(int count, unsigned char* rgb) override;
    Imgo::RowIteratorInterface* newRowIterator() override;

private:
    int paletteEntries_ = 0;
    std::vector<unsigned char> palette_;
    // The array has no initializer, so its bytes mean nothing until hasTables_ is true. Its shape,
    // three rows of 256, matches the table argument of SpotRowIterator_24_32.
    unsigned char tables_[3][256];
    bool hasTables_ = false;
};

class SpotReadDataPlane final : public SpotFrameBase {
public:
    SpotReadDataPlane(const SpotHeader* header, const Imgo::FileSpecifier& dataFile, int plane);
    ~SpotReadDataPlane() override;

    // Planes count from 0, but frame 0 belongs to the composite. Plane 0 is therefore frame 1, and
    // plane 2 is frame 3.
    int frameIndex() override { return plane_ + 1; }
    Imgo::DataModelAttributes::DataType dataType() override;
    Imgo::RowIteratorInterface* newRowIterator() override;

private:
    Imgo::FormatCodecPropertyInterface* newBandProperty(const Imgo::StringBuffer& name) const override;
    void appendBandProperties(Imgo::GridCodec::PropertySet& set) const override;
    bool planarMappingOffered() const;

    int plane_;
    int bands_;
    // A single table for this band, without an initializer, so hasTable_ has to be checked before
    // it is read.
    unsigned char table_[256];
    bool hasTable_ = false;
};

// Rows of a region of the data file; each kind delivers its own pixel layout.
class SpotRowIterator : public Imgo::SubRegionRowIteratorInterface {
public:
    bool nextRow() override;
    // Both ends of the region are inclusive, hence the added one: rows 10 to 19 give 10 rows, and
    // equal ends give one.
    int numRows() override { return lastRow_ - firstRow_ + 1; }
    int numColumns() override { return lastColumn_ - firstColumn_ + 1; }
    void start() override;
    // Nothing to release here, since the buffers go with the object and the stream is not owned.
    void finish() override {}
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;

protected:
    SpotRowIterator(FormatStreamIo* stream, const SpotHeader* header);
    // Reads bytes at a file offset into out; a short read raises "Corrupt image file".
    void readAt(std::uint64_t offset, std::size_t bytes, unsigned char* out);
    // The caller's buffer when it holds a whole row, else a scratch row copied afterwards.
    unsigned char* rowTarget(Imgo::DataBuffer& row, std::size_t rowBytes);
    // Completes what rowTarget began: call it after the row has been filled, with the same buffer
    // and byte count, so that a row built in scratch reaches the caller.
    void deliver(Imgo::DataBuffer& row, std::size_t rowBytes);
    // The last row is still readable, so the test is strict. With lastRow_ at 9, a current_ of 9
    // is valid and 10 is the end.
    bool pastTheEnd() const { return current_ > lastRow_; }
    int width() const { return width_; }

    // Borrowed, and possibly shared with other iterators of the same frame. Reads name their file
    // offset for that reason and should not rely on where the last one stopped.
    FormatStreamIo* stream_;
    const SpotHeader* header_;
    int firstColumn_ = 0;
    int firstRow_ = 0;
    // Unlike the first corner, the last one has no default. The constructor must set it before any
    // size is computed.
    int lastColumn_;
    int lastRow_;
    int current_ = 0;
    int width_;
    // A member and not a local, so the pointer handed out by rowTarget stays valid until deliver
    // has copied the row.
    std::vector<unsigned char> scratch_;
};

class SpotRowIterator_8_8 final : public SpotRowIterator {
public:
    SpotRowIterator_8_8(FormatStreamIo* stream, const SpotHeader* header, const unsigned char* table);
    // One byte per pixel: 100 columns need 100 bytes, with no padding.
    int bytesPerRow() override { return numColumns(); }
    void getRow(Imgo::DataBuffer& row) override;

private:
    bool hasTable_;
    unsigned char table_[256];
};

class SpotRowIterator_24_32 final : public SpotRowIterator {
public:
    // tables: three 256-byte tables or null; reversed: bands 2, 1, 0 become R, G, B.
    SpotRowIterator_24_32(FormatStreamIo* stream, const SpotHeader* header, bool reversed,
                          const unsigned char (*tables)[256]);
    // Four bytes per pixel although the source has three bands, so 100 columns need 400 bytes, not
    // 300.
    int bytesPerRow() override { return numColumns() * 4; }
    void getRow(Imgo::DataBuffer& row) override;

private:
    bool reversed_;
    bool hasTables_;
    // The iterator's own array, meaningful only while hasTables_ is true.
    unsigned char tables_[3][256];
    std::vector<unsigned char> buffer_;
};

class SpotRowIterator_Band final : public SpotRowIterator {
public:
    SpotRowIterator_Band(FormatStreamIo* stream, const SpotHeader* header, int band);
    // Samples keep their stored width, so 100 columns of two-byte samples need 200 bytes.
    int bytesPerRow() override { return numColumns() * sampleBytes_; }
    void getRow(Imgo::DataBuffer& row) override;

private:
    int band_;
    int sampleBytes_;
    std::vector<unsigned char> buffer_;
};
