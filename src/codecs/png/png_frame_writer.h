// The description of one PNG frame to write (size, data model, palette, properties) and
// the writing of it: header preparation from the description, then the rows through libpng.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "codecs/png/png_file.h"
#include "codecs/png/png_properties.h"

class PngFrameWriter {
public:
    // Called, in set order and outside libpng, for each correlation property the header
    // preparation meets; the adapter writes its side file there.
    using CorrelationWriter = std::function<void(const Imgo::FormatCodecPropertyInterface&)>;

    PngFrameWriter();
    PngFrameWriter(const PngFrameWriter&) = delete;
    PngFrameWriter& operator=(const PngFrameWriter&) = delete;

    void setDataSize(int rows, int columns);
    // RGB gives colour type 6 with 32 bits used, else 2; palette 3; gray and bitonal 0.
    // A bitonal frame's palette holds the colours of a clear and a set bit. Two colours
    // other than black and white are written as a 1-bit palette image whose indexes are
    // the bits; white and black (or no colours: a set bit black) as inverted 1-bit gray,
    // black and white as 1-bit gray as given. Every call empties the properties.
    void setDataModelType(int type);
    void setBitsPerPixel(int bits) { bitsPerPixel_ = bits; }
    // 32 also selects colour type 6, 24 colour type 2.
    void setBitsUsedPerPixel(int bits);
    void setNumPaletteEntries(int count);
    void setPalette(const unsigned char* rgb);

    // The defaults a caller may start from (without correlations).
    std::unique_ptr<PngPropertySetIterator> newDefaultPropertySet() const;
    // A new default property of that name or identifier; null for others (and for
    // correlations, which are the adapter's).
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> newProperty(const Imgo::StringBuffer& name) const;
    std::unique_ptr<Imgo::FormatCodecPropertyInterface> newProperty(
        Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) const;
    // Keeps a clone when the frame can write it. A correlation is kept only when the
    // adapter has found it valid.
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property, bool validCorrelation = false);
    void resetProperties();
    bool requiredPropertiesSet() const;
    PngPropertySetIterator& properties() { return *properties_; }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    int colorType() const { return colorType_; }
    int bitsUsedPerPixel() const { return bitsUsed_; }
    int numPaletteEntries() const { return numPaletteEntries_; }

    // Prepares the header from the description and checks the rows against it, writing
    // nothing: a caller that creates its output only afterwards leaves no file behind a
    // refusal. The writes below do the same again at no cost. Failures throw PngError.
    void prepare(PngRowSource& rows, const CorrelationWriter& correlations = {});

    // Writes the frame into the caller's sink (closed afterwards) or a new file. Answers
    // 0, also when this frame has been written already (then nothing is written), or -1
    // when the file cannot be created. Failures throw PngError.
    int writeFrame(PngSink& sink, PngRowSource& rows, const CorrelationWriter& correlations = {});
    int writeFrameToFile(const std::string& utf8Path, PngRowSource& rows,
                         const CorrelationWriter& correlations = {});
    bool written() const { return encoder_.written(); }

    void setImageBufferCap(std::uint64_t bytes) { encoder_.setImageBufferCap(bytes); }

private:
    int write(PngSink* callerSink, const std::string* path, PngRowSource& rows, const CorrelationWriter& correlations);
    void prepareHeader(const CorrelationWriter& correlations);
    PngInputLayout inputLayout() const;

    PngEncoder encoder_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    int bitsPerPixel_ = 0;
    int bitsUsed_ = 32;
    int colorType_ = -1;
    bool bitonal_ = false;
    bool invertRows_ = false;
    int numPaletteEntries_ = 0;
    unsigned char palette_[256 * 3] = {};
    std::unique_ptr<PngPropertySetIterator> properties_;
    bool headerPrepared_ = false;
};
