// Neutral test doubles of the codec interfaces: a codec that recognises nothing and
// a frame of a fixed size, for tests to derive from and override what they exercise.
#pragma once

#include "codec/find_file_interface.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "runtime/string_buffer.h"

namespace ImgoTest {

// Reads nothing, writes nothing, matches no extension and has empty texts.
class CodecDouble : public Imgo::ImageFormatCodec {
public:
    // The numbers are read from versionRecord on each call, so a derived double changes its
    // version by pointing that member at another record.
    void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                           unsigned int& build2, unsigned int& build3) const override
    {
        Imgo::readCodecLibVersion(versionRecord, codecMajor, codecMinor, build1, build2, build3);
    }
    // The codec claims to read although both openImage overloads return null. A test that gets as
    // far as opening a file has to override the one it reaches.
    CodecCapability codecCapability() override { return Reads; }
    FormatType getFormatDecodabilityType() override { return RecognisedByContent; }
    FormatOrganization getFormatOrganization() override { return SingleFile; }
    FormatFrameType getFormatFrameType() override { return IndependentFrames; }
    bool isFormatFeature(FormatFeature) const override { return false; }
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier,
                             Imgo::StringBuffer*) const override
    {
        return false;
    }
    // With a count of zero a caller that loops over the extensions makes no call to
    // getExtensionText, which is why that method can ignore its index.
    int getNumExtensions() const override { return 0; }
    // Assigns an empty buffer instead of returning at once, so a text the caller had in the buffer
    // before does not remain. The three text getters below do the same.
    void getExtensionText(int, Imgo::StringBuffer& text) const override { text = Imgo::StringBuffer(); }
    void getFormatName(Imgo::StringBuffer& text) const override { text = Imgo::StringBuffer(); }
    void getDescriptionText(Imgo::StringBuffer& text) const override { text = Imgo::StringBuffer(); }
    void getCopyrightText(Imgo::StringBuffer& text) const override { text = Imgo::StringBuffer(); }
    // Decides without looking at the file, so the path given need not exist.
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier&, Imgo::FindFileInterface*) override
    {
        return NotThisFormat;
    }
    bool isEncodableImage(const Imgo::DataModelAttributes&, Imgo::Size) const override { return false; }
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier*, Imgo::FindFileInterface&) const override
    {
        return nullptr;
    }
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier*) const override { return nullptr; }
    Imgo::WriteImageFileInterface* writeImage() const override { return nullptr; }
    bool isExtensionMatch(const char*) const override { return false; }

    // Public and not const as a pointer, so tests can replace it. The double does not copy the
    // characters: they have to live as long as it may be asked for its version.
    const char* versionRecord = ",7,0,1,0,117,0,5,CodecDouble,IMGOTHEBUILD";
};

// An 8-bit gray frame of rows x columns, top-down, without rows or properties.
class FrameDouble : public Imgo::ReadImageFileFrameInterface {
public:
    // The two values are taken as given, in the order rows, columns, the reverse of the usual
    // width and height.
    FrameDouble(int rows, int columns) : rows_(rows), columns_(columns) {}

    // Sequential access is announced, but newRowIterator below returns null. A derived frame whose
    // rows are to be read has to supply the iterator.
    bool isAccessModeSupported(int mode) override { return mode == SequentialRows; }
    int frameIndex() override { return 0; }
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // Declaring this overload would hide the base class's other getDataSize overloads; the
    // using-declaration above keeps them callable on this type.
    void getDataSize(int& rows, int& columns) override
    {
        rows = rows_;
        columns = columns_;
    }
    Imgo::DataModelAttributes::DataModelType dataModelType() override { return Imgo::DataModelAttributes::Gray; }
    Imgo::DataModelAttributes::BitsPerPixel bitsPerPixel() override { return Imgo::DataModelAttributes::Bits8; }
    int bitsUsedPerPixel() override { return 8; }
    Imgo::DataModelAttributes::DataType dataType() override { return Imgo::DataModelAttributes::UnsignedInteger; }
    Imgo::DataModelAttributes::BitFields bitFields() override
    {
        return Imgo::DataModelAttributes::BitFieldsNotApplicable;
    }
    Imgo::Orientation dataOrientation() override { return Imgo::RowsTopDown; }
    int numPaletteEntries() override { return 0; }
    // Leaves the buffer untouched, in keeping with the zero entries reported above.
    void getPalette(int, unsigned char*) override {}
    Imgo::RowIteratorInterface* newRowIterator() override { return nullptr; }
    bool isTiled(int, const int*) override { return false; }
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer&) override { return nullptr; }
    // Both lookups, by name and by identifier, answer null, which agrees with there being no
    // property iterator.
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier) override
    {
        return nullptr;
    }

private:
    int rows_;
    int columns_;
};

}  // namespace ImgoTest
