// The MrSID codec: recognition and reading through the kit of platform/mrsidkit, with
// power-of-two reduced reads, strip-wise decoding and the image's geo position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/correlation.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "runtime/imgo_api.h"

// The kit and side file classes are only declared here, so a user of this header needs none of
// their headers. An owner that holds one in a unique_ptr must then define its destructor where the
// class is complete, which is why those destructors are declared here without a body.
class CorrelationPropertySetIterator;

namespace MrSidKit {
class MrSIDImageReader;
class Scene;
class SceneBuffer;
}  // namespace MrSidKit

// Has no data members of its own, so one codec can answer for any number of files. MrSidReadFile
// holds a plain pointer to its codec and hands it out through formatCodec, so the codec must
// outlive the file objects built on it.
class IMGO_API MrSidFormatCodec : public Imgo::ImageFormatCodec {
public:
    MrSidFormatCodec() = default;

    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override;
    CodecCapability codecCapability() override;
    bool isValidFileName(const Imgo::FileSpecifier& file) const override;
    FormatType getFormatDecodabilityType() override;
    FormatOrganization getFormatOrganization() override;
    FormatFrameType getFormatFrameType() override;
    bool isFormatFeature(FormatFeature feature) const override;
    // Correlation only, whatever the name.
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer* name) const override;
    int getNumExtensions() const override;
    void getExtensionText(int index, Imgo::StringBuffer& text) const override;
    // "MrSID" when the resource text is missing or empty.
    void getFormatName(Imgo::StringBuffer& text) const override;
    void getDescriptionText(Imgo::StringBuffer& text) const override;
    void getCopyrightText(Imgo::StringBuffer& text) const override;
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    // The result is a plain pointer, so its type does not say who frees it; follow the rule of the
    // base interface. This overload differs from the next one in taking a finder.
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

class IMGO_API MrSidSampleFormat final : public Imgo::FormatCodecSampleFormatProperty {
public:
    // Explicit, so that a bare int never turns into a property by accident.
    explicit MrSidSampleFormat(int value);
    ~MrSidSampleFormat() override;
    // The return type is narrowed to the class itself, so code that holds a MrSidSampleFormat gets
    // its copy without a cast.
    MrSidSampleFormat* clone() const override;
};

// The image's geo position from the kit; invalid when the kit says it is implicit.
class IMGO_API MrSidCorrelation final : public Imgo::FormatCodecCorrelation {
public:
    explicit MrSidCorrelation(const MrSidKit::MrSIDImageReader* reader);
    MrSidCorrelation(const MrSidCorrelation& other);
    ~MrSidCorrelation() override;
    MrSidCorrelation* clone() const override;

private:
    // A plain pointer: nothing in its type keeps the reader alive, so whoever changes the lifetime
    // of readers must look at the correlations made from them too.
    const MrSidKit::MrSIDImageReader* reader_;
    int rows_ = 0;
    int columns_ = 0;
};

class IMGO_API MrSidPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    MrSidPropertySetIterator() = default;
    // Keeps a clone (null is ignored).
    void append(const Imgo::FormatCodecPropertyInterface* property) { appendProperty(property); }
};

// One opened file, presented as a container with a single frame and a closure set of a single
// file. The side file iterator belongs to this object through its unique_ptr, whereas the frame
// class takes a plain pointer of that type, so a frame given this iterator must not be used after
// the file object is gone.
class MrSidReadFile final : public Imgo::ReadImageFileInterface {
public:
    MrSidReadFile(const MrSidFormatCodec* codec, const Imgo::FileSpecifier& file,
                  std::unique_ptr<CorrelationPropertySetIterator> sideFiles);
    ~MrSidReadFile() override;
    // The side file iterator has a single owner and the reader is a plain pointer, so a copy could
    // not own both properly; copying is ruled out.
    MrSidReadFile(const MrSidReadFile&) = delete;
    MrSidReadFile& operator=(const MrSidReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override { return codec_; }
    const Imgo::FileSpecifier& fileSpecifier() const override { return file_; }
    int numClosureSetFiles() override { return 1; }
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    int numFrames() override { return 1; }
    // Null when the kit could not open the file; any index gives the one frame.
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const MrSidFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> sideFiles_;
    // Null means there is no reader, the state in which openFrame has no frame to give.
    MrSidKit::MrSIDImageReader* reader_ = nullptr;
};

// Describes the one frame as unsigned integer samples in top-down rows, with no palette and no
// tiles. Those answers are constants; only the colour model and the bit counts depend on the
// image, so they are kept in fields.
class MrSidReadFileFrame final : public Imgo::ReadImageFileFrameInterface, public Imgo::SubSamplingInterface {
public:
    MrSidReadFileFrame(const MrSidKit::MrSIDImageReader* reader, CorrelationPropertySetIterator* sideFiles);
    ~MrSidReadFileFrame() override;

    // Modes 0, 2 and 3 are accepted; 1 and any other number are refused.
    bool isAccessModeSupported(int mode) override { return mode == 0 || mode == 2 || mode == 3; }
    int frameIndex() override { return 0; }
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // The using declaration above is needed because an override hides the base's other overloads
    // of the same name.
    void getDataSize(int& rows, int& columns) override;
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return model_; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return bitsPerPixel_; }
    int bitsUsedPerPixel() override { return bitsUsed_; }
    Imgo::DataModelAttributes::DataType dataType() override { return Imgo::DataModelAttributes::UnsignedInteger; }
    Imgo::DataModelAttributes::BitFields bitFields() override
    {
        return Imgo::DataModelAttributes::BitFieldsNotApplicable;
    }
    Imgo::Orientation dataOrientation() override { return Imgo::RowsTopDown; }
    int numPaletteEntries() override { return 0; }
    // Leaves the caller's buffer untouched, in keeping with the zero entries reported by
    // numPaletteEntries.
    void getPalette(int /*count*/, unsigned char* /*rgb*/) override {}
    // Null for pixel properties the codec cannot deliver and rows too long to address.
    Imgo::RowIteratorInterface* newRowIterator() override;
    // False for any tile count, and the edge lengths are not looked at, so callers have to read by
    // rows.
    bool isTiled(int /*count*/, const int* /*tileEdges*/) override { return false; }
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer& name) override;
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override;
    // The first two sizes are inputs; region and output are references through which the answer
    // comes back, so look at them only after checking the returned bool.
    bool getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& region,
                           Imgo::Size& output) override;

private:
    bool isGray16() const;

    const MrSidKit::MrSIDImageReader* reader_;
    CorrelationPropertySetIterator* sideFiles_;
    // These three are what the getters above return as they stand. Their starting values, 0 bits
    // used, Generic and Bits8, hold until the frame knows its image.
    int bitsUsed_ = 0;
    Imgo::DataModelAttributes::DataModelType model_ = Imgo::DataModelAttributes::Generic;
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel_ = Imgo::DataModelAttributes::Bits8;
};

// Rows of 8, 16 or 32 bits, decoded in strips of the region at the reduction level that
// fits the output size.
class MrSidRowIteratorUC final : public Imgo::SubSamplingRowIteratorInterface {
public:
    MrSidRowIteratorUC(const MrSidKit::MrSIDImageReader* reader, int bits);
    ~MrSidRowIteratorUC() override;
    // The scene has a single owner and the strip position belongs to one pass over the rows, so an
    // iterator cannot be copied.
    MrSidRowIteratorUC(const MrSidRowIteratorUC&) = delete;
    MrSidRowIteratorUC& operator=(const MrSidRowIteratorUC&) = delete;

    int bytesPerRow() override;
    // A row of a strip the kit failed to read is all zeros (nextRow then answers false).
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    // 0 for an output size with no width or height.
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;
    void setFullRegion() override;
    void setRegionStart(int row, int column) override;
    void getRegionStart(int& row, int& column) override;
    void setRegionEnd(int row, int column) override;
    void getRegionEnd(int& row, int& column) override;
    void setOutputSize(const Imgo::Size& size) override;
    void clearOutputSize() override;

private:
    void readStrip();
    // The interleave rules of the multiband colour spaces into 3- or 4-byte pixels.
    void interleave(const MrSidKit::SceneBuffer& buffer, bool withAlpha, unsigned char* out,
                    std::size_t stride) const;
    // Gives size_t where bytesPerRow gives int, so buffer sizes can be worked out in the wider
    // type.
    std::size_t rowBytes() const;

    const MrSidKit::MrSIDImageReader* reader_;
    std::unique_ptr<MrSidKit::Scene> scene_;
    int startColumn_ = 0;
    int startRow_ = 0;
    int endColumn_ = 0;
    int endRow_ = 0;
    int currentRow_ = 0;
    int frameRows_ = 0;
    int frameColumns_ = 0;
    // The only number here without an initializer, so each constructor has to set it.
    int bits_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool subSampling_ = false;
    // Level 0 and factor 1 belong together: two to the power 0 is 1, which means full resolution.
    // Change one only along with the other.
    int level_ = 0;
    int factor_ = 1;
    int passColumns_ = 0;
    int passRows_ = 0;
    int stripHeight_ = 0;
    std::vector<unsigned char> strip_;
    int rowInStrip_ = 0;
    int delivered_ = 0;
    bool wantStrip_ = false;
    bool active_ = false;
    bool failed_ = false;
};
