// The FLIC codec: FLI and FLC animations read as one 8-bit palette image, the picture
// the file's chunks build up to the start of its second frame. Read only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

class CorrelationPropertySetIterator;

class IMGO_API FlicFormatCodec : public Imgo::ImageFormatCodec {
public:
    FlicFormatCodec() = default;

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
    // 0 for a file whose magic (u16 at offset 4) is 0xAF11 or 0xAF12, else 2.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface* finder) override;
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file,
                                            Imgo::FindFileInterface& finder) const override;
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override;
    Imgo::WriteImageFileInterface* writeImage() const override;
    bool isExtensionMatch(const char* extension) const override;
};

// A FLIC frame has no properties of its own.
class IMGO_API FlicPropertySetIterator final : public Imgo::FormatCodecPropertySetIterator {
public:
    FlicPropertySetIterator() = default;
};

class FlicReadFile final : public Imgo::ReadImageFileInterface {
public:
    FlicReadFile(const FlicFormatCodec* codec, const Imgo::FileSpecifier& file,
                 std::unique_ptr<CorrelationPropertySetIterator> correlations);
    ~FlicReadFile() override;
    FlicReadFile(const FlicReadFile&) = delete;
    FlicReadFile& operator=(const FlicReadFile&) = delete;

    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override;
    int numClosureSetFiles() override;
    Imgo::FileSpecifier getClosureSetFilename(int index) override;
    // The count the header announces; only the first frame opens.
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const FlicFormatCodec* codec_;
    Imgo::FileSpecifier file_;
    std::unique_ptr<CorrelationPropertySetIterator> correlations_;
    int frames_ = 0;
};

class FlicReadFileFrame final : public Imgo::ReadImageFileFrameInterface {
public:
    // Replays the file's chunks up to the second frame. Exceptions of the file's open
    // pass to the caller; a file that cannot be read gives a black picture.
    FlicReadFileFrame(const Imgo::FileSpecifier& file, int index, CorrelationPropertySetIterator* correlations);
    ~FlicReadFileFrame() override;

    // Pixels a frame may hold (2048 x 2048); larger announced sizes give no frame.
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 22;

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
    CorrelationPropertySetIterator* correlations_;
    int rows_ = 0;
    int columns_ = 0;
    int index_;
    std::array<unsigned char, 768> palette_{};
    std::vector<unsigned char> pixels_;
    bool damaged_ = false;  // a chunk of the frame was cut short: rows are refused
};

class FlicRowIterator final : public Imgo::RowIteratorInterface {
public:
    FlicRowIterator(const unsigned char* pixels, int rows, int columns);

    int bytesPerRow() override;
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int numColumns() override;
    void start() override;
    void finish() override;

private:
    const unsigned char* pixels_;
    const unsigned char* row_;
    int current_ = 0;
    int rows_;
    int columns_;
};

namespace flic {

// The picture of one animation, as the chunks leave it. Every packet is bounded by the
// chunk's bytes and the frame's rows and columns.
struct Canvas {
    int rows = 0;
    int columns = 0;
    unsigned char* pixels = nullptr;  // rows x columns
    unsigned char* palette = nullptr;  // 256 x R, G, B
    // The rows written since the last BLACK chunk, which clears only those.
    int dirtyFirst = 0;
    int dirtyEnd = 0;
    void touch(int first, int end)
    {
        if (dirtyFirst >= dirtyEnd)
            dirtyFirst = first, dirtyEnd = end;
        else
            dirtyFirst = first < dirtyFirst ? first : dirtyFirst, dirtyEnd = end > dirtyEnd ? end : dirtyEnd;
    }
};

// Applies one chunk of that type to the canvas: what it holds, and false when its data ends
// before its colours, rows or lines do (a chunk cut short).
bool applyChunk(Canvas& canvas, int type, const unsigned char* data, std::size_t size);

}  // namespace flic
