// Fake codecs for the descriptor tests: a codec whose files, frames, row iterators
// and write files are described by plain structs and count every call made on them.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/data_stream.h"
#include "codec/image_format_codec.h"
#include "codec/read_image_file_frame.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "runtime/text_encoding.h"
#include "support/codec_doubles.h"
#include "support/session_fixture.h"

namespace DescriptorTest {

using Imgo::DataModelAttributes;

// Calls seen by one fake codec and everything it made.
struct Counts {
    int isDecodable = 0;
    // Counts every attempt, including those that answer null because opens is false. It matches
    // readFilesDeleted only when all of them succeeded and the files are gone.
    int openImage = 0;
    int cloneOpenImage = 0;
    int openStream = 0;
    int readFilesDeleted = 0;
    // Counts requests, so refused indexes are included, while framesDeleted counts only frames
    // that really existed.
    int openFrame = 0;
    int framesDeleted = 0;
    // Raised by the iterator's constructor, as iteratorsDeleted is by its destructor. Equal
    // numbers mean that no iterator is left alive.
    int iterators = 0;
    int iteratorsDeleted = 0;
    int start = 0;
    int getRow = 0;
    int nextRow = 0;
    int finish = 0;
    int shortBuffers = 0;  // getRow given fewer bytes than the iterator's bytesPerRow
    std::vector<Imgo::FileSpecifier> opened;  // what openImage was given
};

// Selects the interface that newRowIterator's result implements; with None it answers null.
enum class Iterators { Plain, SubRegion, SubSampling, None };

// Describes one frame of a FakeCodec. Frames and iterators keep their own copy, so a setup changed
// after a frame was opened affects only frames opened later.
struct FrameSetup {
    int rows = 4;
    int columns = 6;
    DataModelAttributes::DataModelType type = DataModelAttributes::Gray;
    DataModelAttributes::BitsPerPixel bits = DataModelAttributes::Bits8;
    int bitsUsed = 8;
    DataModelAttributes::DataType dataType = DataModelAttributes::UnsignedInteger;
    DataModelAttributes::BitFields bitFields = DataModelAttributes::BitFieldsNotApplicable;
    Imgo::Orientation orientation = Imgo::RowsTopDown;
    int paletteEntries = 0;
    int transparencyModel = -1;  // -1: no Transparency property
    // Used only when transparencyModel is 0 or more. At most 256 entries, as they are copied into
    // a table of that size.
    std::vector<unsigned char> paletteAlphas;
    int channelOrder = -1;  // -1: no ChannelOrder property, else its value
    Iterators iterators = Iterators::Plain;
    // Set only one of the next two: openFrame looks at subSampling first, and a frame made for it
    // has no tile interface.
    bool tiles = false;       // a DirectTileReadInterface
    bool subSampling = false; // a SubSamplingInterface
    int iteratorRows = -2;    // what numRows answers; -2: the region's rows
    int extraRowBytes = 0;    // the iterator's rows are that much wider than its region
    // Makes start throw a FormatCodecException, or std::bad_alloc when outOfMemory is set as well.
    bool throwOnStart = false;
    bool throwOnRow = false;  // getRow of row 1 throws
    bool outOfMemory = false; // start and getRow of row 1 throw std::bad_alloc, as an allocator would
    int nextRowFailsAt = -1;  // nextRow answers false when asked to reach this row
};

// The byte b of pixel (row, column) of frame f: distinct enough to catch mix-ups.
inline unsigned char pixelByte(int frame, int row, int column, int b)
{
    // Frame 0, row 1, column 2, byte 0 gives 37 + 22 + 0 + 0 + 1 = 60. The cast keeps the low
    // eight bits, so row 7 of column 0 gives 260 and is stored as 4.
    return static_cast<unsigned char>(row * 37 + column * 11 + b * 3 + frame * 101 + 1);
}

// A stream with nothing in it; the fake codecs never read their streams.
class EmptyStream : public Imgo::DataStreamInterface {
public:
    // Leaves the buffer untouched and reports -1 bytes, so code that did read from this stream
    // would get no data.
    void read(int, unsigned char*, int& bytesRead) override { bytesRead = -1; }
    bool write(int, const unsigned char*) override { return true; }
    bool open(int) override { return true; }
    bool rewind() override { return true; }
    void close() override {}
};

class FakeTransparency : public Imgo::FormatCodecTransparency {
public:
    explicit FakeTransparency(Model model) : FormatCodecTransparency(model) {}
    FakeTransparency* clone() const override { return new FakeTransparency(*this); }
};

class FakeChannelOrder : public Imgo::FormatCodecChannelOrderProperty {
public:
    explicit FakeChannelOrder(ChannelOrder value) : FormatCodecChannelOrderProperty(value) {}
    FakeChannelOrder* clone() const override { return new FakeChannelOrder(*this); }
};

// An integer property of the codec's own, told apart by its identifier slot value.
class FakeIntProperty : public Imgo::FormatCodecIntProperty {
public:
    FakeIntProperty(int tag, int value) : FormatCodecIntProperty(0, 1000, value), tag(tag) {}
    FakeIntProperty* clone() const override { return new FakeIntProperty(*this); }
    // FakeWriteFrame accepts or refuses a property by this number and records it in heldTags.
    int tag;
};

class FakePropertySet : public Imgo::FormatCodecPropertySetIterator {
public:
    void add(const Imgo::FormatCodecPropertyInterface& property) { appendProperty(&property); }
};

// Row iterators: Base decides which interfaces the iterator has; the region and
// sub-sampling members are plain members when Base lacks them.
template <class Base>
class FakeIterator : public Base {
public:
    FakeIterator(const FrameSetup& setup, int frame, Counts& counts) : setup_(setup), frame_(frame), counts_(counts)
    {
        ++counts_.iterators;
        // Begins with the whole frame as region. Both ends are inclusive, so four rows give 3
        // here.
        endRow_ = setup.rows - 1;
        endColumn_ = setup.columns - 1;
    }
    ~FakeIterator() override { ++counts_.iteratorsDeleted; }

    int bytesPerRow() override
    {
        // Follows the current region or output width, so a buffer sized before either of them
        // changes may be too small afterwards.
        return Imgo::DataModel::bytesPerRow(numColumns(), setup_.bits) + setup_.extraRowBytes;
    }
    void getRow(Imgo::DataBuffer& row) override
    {
        ++counts_.getRow;
        // Both failures wait for row 1, so the caller has already taken a good row when they
        // strike. With both flags set, bad_alloc wins.
        if (setup_.outOfMemory && current_ == 1)
            throw std::bad_alloc();
        // Thrown as a pointer, so a handler has to catch a pointer to the exception, and nothing
        // here frees it. The bad_alloc above is thrown by value.
        if (setup_.throwOnRow && current_ == 1)
            throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                                  Imgo::FormatCodecException::CorruptFile);
        const int bytes = bytesPerRow();
        // A buffer that is too small is counted and left unwritten, so a sizing mistake shows up
        // in shortBuffers and does not overrun memory.
        if (row.numBytes() < bytes) {
            ++counts_.shortBuffers;
            return;
        }
        // Sets the extra row bytes to zero. The one-bit case needs it too, because the loop only
        // ever switches bits on.
        std::memset(row.data(), 0, std::size_t(bytes));
        const int bits = Imgo::DataModel::bitsPerPixel(setup_.bits);
        const int frameRow = sourceRow(current_);
        for (int x = 0; x < numColumns(); ++x) {
            const int column = sourceColumn(x);
            if (bits == 1) {
                // One-bit pixels are packed with the leftmost in the top bit: x = 10 lands in byte
                // 1 with mask 0x80 >> 2, which is 0x20.
                if (pixelByte(frame_, frameRow, column, 0) & 1)
                    row.data()[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                continue;
            }
            for (int b = 0; b < bits / 8; ++b)
                row.data()[x * (bits / 8) + b] = pixelByte(frame_, frameRow, column, b);
        }
    }
    bool nextRow() override
    {
        ++counts_.nextRow;
        // The position moves even when the answer is false, so a caller that carries on regardless
        // reads the next row. After start the first call reaches row 1, which is why -1 never
        // triggers a failure.
        ++current_;
        return current_ != setup_.nextRowFailsAt;
    }
    int numRows() override
    {
        // The marker is -2, which leaves 0 and -1 free as row counts a test may want reported.
        if (setup_.iteratorRows != -2)
            return setup_.iteratorRows;
        // A positive output height replaces the height of the region, whose inclusive ends make
        // rows 1 to 3 count as three.
        return output_.height > 0 ? output_.height : endRow_ - startRow_ + 1;
    }
    int numColumns() override { return output_.width > 0 ? output_.width : endColumn_ - startColumn_ + 1; }
    void start() override
    {
        ++counts_.start;
        if (setup_.outOfMemory && setup_.throwOnStart)
            throw std::bad_alloc();
        if (setup_.throwOnStart)
            throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                                  Imgo::FormatCodecException::CorruptFile);
        // Only the position is reset. Region and output size stay, so the same selection can be
        // read again.
        current_ = 0;
    }
    void finish() override { ++counts_.finish; }

    void setFullRegion()
    {
        // Resets the region alone; an output size set earlier still scales the result until
        // clearOutputSize is called.
        startRow_ = startColumn_ = 0;
        endRow_ = setup_.rows - 1;
        endColumn_ = setup_.columns - 1;
    }
    void setRegionStart(int row, int column)
    {
        // Pulls a start outside the frame to the nearest edge: with four rows, row 9 becomes 3.
        // std::clamp needs its upper bound not below the lower one, so the frame must have at
        // least one row and one column. The start is not compared with the end, so callers have to
        // keep the two in order.
        startRow_ = std::clamp(row, 0, setup_.rows - 1);
        startColumn_ = std::clamp(column, 0, setup_.columns - 1);
    }
    void getRegionStart(int& row, int& column)
    {
        row = startRow_;
        column = startColumn_;
    }
    void setRegionEnd(int row, int column)
    {
        // The end names the last row and column inside the region, not the ones after it.
        endRow_ = std::clamp(row, 0, setup_.rows - 1);
        endColumn_ = std::clamp(column, 0, setup_.columns - 1);
    }
    void getRegionEnd(int& row, int& column)
    {
        row = endRow_;
        column = endColumn_;
    }
    // Width and height count separately and only when above zero, so one direction can be scaled
    // while the other follows the region.
    void setOutputSize(const Imgo::Size& size) { output_ = size; }
    void clearOutputSize() { output_ = Imgo::Size(); }

private:
    // Nearest sampling of the region at the output size.
    int sourceRow(int r) const
    {
        // Four region rows at output height 2 map r = 1 to 1 * 4 / 2 = 2. The division rounds
        // down, which keeps every r below the output height inside the region, and the product is
        // formed in long long so that large sizes do not overflow int.
        const int height = endRow_ - startRow_ + 1;
        return output_.height > 0 ? startRow_ + int((long long)r * height / output_.height) : startRow_ + r;
    }
    int sourceColumn(int x) const
    {
        // Works like sourceRow: six columns shown at width 4 take source columns 0, 1, 3 and 4.
        const int width = endColumn_ - startColumn_ + 1;
        return output_.width > 0 ? startColumn_ + int((long long)x * width / output_.width) : startColumn_ + x;
    }

    FrameSetup setup_;
    int frame_;
    // Refers to the counts of the codec that made the frame. The destructor still writes to them,
    // so that codec has to outlive its iterators.
    Counts& counts_;
    int current_ = 0;
    int startRow_ = 0;
    int startColumn_ = 0;
    int endRow_;
    int endColumn_;
    Imgo::Size output_;
};

// Answers from its copy of the setup and holds no pixels; these are computed by the iterators it
// creates.
class FakeFrame : public Imgo::ReadImageFileFrameInterface {
public:
    FakeFrame(const FrameSetup& setup, int index, Counts& counts) : setup_(setup), index_(index), counts_(counts) {}
    ~FakeFrame() override { ++counts_.framesDeleted; }

    bool isAccessModeSupported(int mode) override
    {
        switch (mode) {
        case SequentialRows: return true;
        case DirectTileReads: return setup_.tiles;
        // A sub-sampling iterator counts as a sub-region one too. The setup's separate subSampling
        // flag plays no part in this answer.
        case SubRegionRows: return setup_.iterators == Iterators::SubRegion || setup_.iterators == Iterators::SubSampling;
        case SubSampledRows: return setup_.iterators == Iterators::SubSampling;
        default: return false;
        }
    }
    int frameIndex() override { return index_; }
    using Imgo::ReadImageFileFrameInterface::getDataSize;
    // An override alone would hide any other getDataSize of the base class, which is why the using
    // declaration comes before it.
    void getDataSize(int& rows, int& columns) override
    {
        rows = setup_.rows;
        columns = setup_.columns;
    }
    DataModelAttributes::DataModelType dataModelType() override { return setup_.type; }
    DataModelAttributes::BitsPerPixel bitsPerPixel() override { return setup_.bits; }
    int bitsUsedPerPixel() override { return setup_.bitsUsed; }
    DataModelAttributes::DataType dataType() override { return setup_.dataType; }
    DataModelAttributes::BitFields bitFields() override { return setup_.bitFields; }
    Imgo::Orientation dataOrientation() override { return setup_.orientation; }
    int numPaletteEntries() override { return setup_.paletteEntries; }
    void getPalette(int count, unsigned char* rgb) override
    {
        // Entry 0 becomes 1, 2, 3 and entry 1 becomes 4, 5, 6. The values wrap at 256, so entry 85
        // starts with 0. The buffer needs room for count * 3 bytes.
        for (int i = 0; i < count * 3; ++i)
            rgb[i] = static_cast<unsigned char>(i + 1);
    }
    Imgo::RowIteratorInterface* newRowIterator() override
    {
        // Each call makes a new iterator over the full frame, which the caller then has to delete.
        switch (setup_.iterators) {
        case Iterators::Plain: return new FakeIterator<Imgo::RowIteratorInterface>(setup_, index_, counts_);
        case Iterators::SubRegion:
            return new FakeIterator<Imgo::SubRegionRowIteratorInterface>(setup_, index_, counts_);
        case Iterators::SubSampling:
            return new FakeIterator<Imgo::SubSamplingRowIteratorInterface>(setup_, index_, counts_);
        default: return nullptr;
        }
    }
    bool isTiled(int, const int*) override { return setup_.tiles; }
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override
    {
        // Builds a new set on each call, while the frame stays the owner of the properties it
        // appends from.
        auto* set = new FakePropertySet;
        for (const auto& property : properties)
            set->add(*property);
        return set;
    }
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer&) override { return nullptr; }
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id) override
    {
        // Each call creates a new property object, and a model of -1 makes the frame answer null
        // as if it had none.
        if (id == Imgo::FormatCodecPropertyInterface::Transparency && setup_.transparencyModel >= 0) {
            auto* t = new FakeTransparency(Imgo::FormatCodecTransparency::Model(setup_.transparencyModel));
            if (!setup_.paletteAlphas.empty()) {
                // The table has 256 entries whatever the setup gives, with 255 where it gives
                // none: alphas 0 and 128 are followed by 254 entries of 255.
                std::vector<unsigned char> alphas(256, 255);
                std::copy(setup_.paletteAlphas.begin(), setup_.paletteAlphas.end(), alphas.begin());
                t->setPaletteAlphas(alphas.data());
            }
            return t;
        }
        if (id == Imgo::FormatCodecPropertyInterface::ChannelOrder && setup_.channelOrder >= 0)
            return new FakeChannelOrder(Imgo::FormatCodecChannelOrderProperty::ChannelOrder(setup_.channelOrder));
        return nullptr;
    }

    // What newPropertySetIterator lists.
    std::vector<std::unique_ptr<Imgo::FormatCodecPropertyInterface>> properties;

protected:
    FrameSetup setup_;
    int index_;
    Counts& counts_;
};

// Gives the frame the tile interface, but readTile refuses every tile, so pixels can come only
// from the row iterators.
class FakeTiledFrame : public FakeFrame, public Imgo::DirectTileReadInterface {
public:
    using FakeFrame::FakeFrame;
    int tileSize() override { return 256; }
    bool readTile(int, int, unsigned char*) override { return false; }
};

class FakeSubSamplingFrame : public FakeFrame, public Imgo::SubSamplingInterface {
public:
    using FakeFrame::FakeFrame;
    // Halves until the size is not above wanted.
    bool getSubSampledSize(const Imgo::Size& full, const Imgo::Size& wanted, Imgo::Size& nearest,
                           Imgo::Size& atLeast) override
    {
        nearest = atLeast = full;
        // Only the width decides, and the height is halved along with it. For 100 x 80 and a
        // wanted width of 30 the widths run 100, 50, 25, leaving atLeast at 50 x 40 and nearest at
        // 25 x 20. Rounding up keeps a side from reaching 0, and an image already narrow enough
        // keeps its full size in both results.
        while (nearest.width > wanted.width && nearest.width > 1) {
            atLeast = nearest;
            nearest = Imgo::Size((nearest.width + 1) / 2, (nearest.height + 1) / 2);
        }
        return true;
    }
};

// Declared early because FakeReadFile refers to the codec. Its members that look inside the codec
// are defined after the FakeCodec class.
class FakeCodec;

// Keeps no frames of its own but asks the codec at each call, so setups added to the codec after
// opening are visible through files already open.
class FakeReadFile : public Imgo::ReadImageFileInterface {
public:
    FakeReadFile(const FakeCodec& codec, const Imgo::FileSpecifier& file);
    ~FakeReadFile() override;
    const Imgo::ImageFormatCodec* formatCodec() const override;
    const Imgo::FileSpecifier& fileSpecifier() const override { return file_; }
    int numClosureSetFiles() override { return 1; }
    Imgo::FileSpecifier getClosureSetFilename(int) override { return file_; }
    int numFrames() override;
    Imgo::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    const FakeCodec& codec_;
    Imgo::FileSpecifier file_;
};

// What the fake write side records.
struct Written {
    int frames = 0;
    int writeFiles = 0;
    int writeFilesDeleted = 0;
    // A stream write file raises this and writeFiles, as it is an ordinary FakeWriteFile
    // underneath.
    int streamWriteFiles = 0;
    DataModelAttributes::DataModelType type = DataModelAttributes::Generic;
    // The -1 in these fields shows that a setter was never called, as opposed to called with 0.
    int rows = -1;
    int columns = -1;
    int bitsPerPixel = -1;
    int bitsUsed = -1;
    int paletteEntries = -1;
    std::vector<unsigned char> palette;
    std::vector<std::vector<unsigned char>> rowData;
    std::vector<int> acceptedTags;  // FakeIntProperty tags a frame accepts
    std::vector<int> heldTags;      // FakeIntProperty tags the last frame holds
    int resets = 0;
    // setFileSpecifier looks at throwOnFile first, so with both flags set it throws.
    bool refuseFile = false;
    bool throwOnFile = false;
    bool noFrame = false;
    bool ignoreStop = false;  // a writer that does not stop when nextRow answers false
    int status = 1;           // what writeFrame answers
    Imgo::FileSpecifier file;
};

// Writes what it is given straight into the codec's record. Frames share that record, so a later
// frame overwrites the values of an earlier one, and the tags held are cleared as soon as a new
// frame is made.
class FakeWriteFrame : public Imgo::WriteImageFileFrameInterface {
public:
    explicit FakeWriteFrame(Written& w) : w_(w) { w_.heldTags.clear(); }
    void setDataSize(int rows, int columns) override
    {
        w_.rows = rows;
        w_.columns = columns;
    }
    void setDataModelType(DataModelAttributes::DataModelType type) override { w_.type = type; }
    void setBitsPerPixel(int bits) override { w_.bitsPerPixel = bits; }
    void setBitsUsedPerPixel(int bits) override { w_.bitsUsed = bits; }
    void setNumPaletteEntries(int count) override { w_.paletteEntries = count; }
    void setPalette(const unsigned char* rgb) override
    {
        // The pointer comes without a length, so setNumPaletteEntries has to be called first.
        // While the count is still -1 it is treated as 0 and the stored palette is empty.
        w_.palette.assign(rgb, rgb + std::max(w_.paletteEntries, 0) * 3);
    }
    Imgo::FormatCodecPropertySetIterator* newPropertySetIterator() override { return nullptr; }
    Imgo::FormatCodecPropertyInterface* getProperty(const Imgo::StringBuffer&) override { return nullptr; }
    Imgo::FormatCodecPropertyInterface* getProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier) override
    {
        return nullptr;
    }
    bool setProperty(const Imgo::FormatCodecPropertyInterface* property) override
    {
        // A null pointer or a property of another type fails the cast and is refused, just like a
        // tag that is not on the accepted list.
        const auto* p = dynamic_cast<const FakeIntProperty*>(property);
        if (p == nullptr || std::find(w_.acceptedTags.begin(), w_.acceptedTags.end(), p->tag) == w_.acceptedTags.end())
            return false;
        w_.heldTags.push_back(p->tag);
        return true;
    }
    void resetProperties() override
    {
        // Forgets the tags held but not the accepted ones, so the same properties can be set
        // again.
        ++w_.resets;
        w_.heldTags.clear();
    }
    bool requiredPropertiesSet() override { return true; }

private:
    Written& w_;
};

class FakeWriteFile : public Imgo::WriteImageFileInterface {
public:
    FakeWriteFile(const Imgo::ImageFormatCodec* codec, Written& w) : codec_(codec), w_(w) { ++w_.writeFiles; }
    ~FakeWriteFile() override { ++w_.writeFilesDeleted; }
    Imgo::WriteImageFileFrameInterface* newFrame() override
    {
        // A refused frame is not counted in frames.
        if (w_.noFrame)
            return nullptr;
        ++w_.frames;
        return new FakeWriteFrame(w_);
    }
    const Imgo::ImageFormatCodec* formatCodec() const override { return codec_; }
    bool setFileSpecifier(const Imgo::FileSpecifier& file) override
    {
        // Neither failure touches the recorded file, which keeps its earlier value.
        if (w_.throwOnFile)
            throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("NULL parameter"),
                                                  Imgo::FormatCodecException::GeneralFailure);
        if (w_.refuseFile)
            return false;
        w_.file = file;
        return true;
    }
    const Imgo::FileSpecifier& fileSpecifier() const override { return w_.file; }
    int numClosureSetFiles() override { return 1; }
    Imgo::FileSpecifier getClosureSetFilename(int) override { return w_.file; }
    int writeFrame(Imgo::WriteImageFileFrameInterface*, Imgo::RowIteratorInterface* rows) override
    {
        // Keeps only the rows of the latest call.
        w_.rowData.clear();
        rows->start();
        // Asks for at least one byte, so that an iterator reporting rows of no width still gets a
        // real buffer.
        Imgo::DataBuffer row(std::max(rows->bytesPerRow(), 1));
        const int n = rows->numRows();
        for (int r = 0; r < n; ++r) {
            rows->getRow(row);
            // Copies just the bytes of one row, since the buffer can be larger than that.
            w_.rowData.emplace_back(row.data(), row.data() + rows->bytesPerRow());
            // nextRow is not called after the last row: four rows take four getRow and three
            // nextRow calls. With ignoreStop it is still called, but its false no longer ends the
            // loop.
            if (r + 1 < n && !rows->nextRow() && !w_.ignoreStop)
                break;
        }
        // Runs after an early stop too, but not when start or getRow throws.
        rows->finish();
        return w_.status;
    }

private:
    const Imgo::ImageFormatCodec* codec_;
    Written& w_;
};

// Recognises paths ending in ".fake"; reads the frames described in `frames`.
class FakeCodec : public ImgoTest::CodecDouble, public Imgo::ImageFormatCodecStreamingInterface {
public:
    // Has one frame with the default setup unless the test describes others; an empty list gives
    // files without frames.
    explicit FakeCodec(std::vector<FrameSetup> setups = {FrameSetup{}}) : frames(std::move(setups)) {}

    CodecCapability codecCapability() override { return capability; }
    bool isFormatFeature(FormatFeature feature) const override { return feature == DataStreams && streams; }
    bool isSupportedProperty(Imgo::FormatCodecPropertyInterface::PropertyIdentifier id,
                             Imgo::StringBuffer*) const override
    {
        return id == Imgo::FormatCodecPropertyInterface::Association && associatedFrames;
    }
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier& file, Imgo::FindFileInterface*) override
    {
        // Counted before the kind of specifier is looked at, so rejected files are included.
        ++counts.isDecodable;
        if (file.type() != Imgo::FileSpecifier::FilePath)
            return NotThisFormat;
        const std::string path = Imgo::toUtf8(file.string());
        // Needs at least one character before the ending: "a.fake" is accepted and a bare ".fake"
        // is not. The comparison is case-sensitive.
        return path.size() > 5 && path.compare(path.size() - 5, 5, ".fake") == 0 ? Decodable : NotThisFormat;
    }
    bool isEncodableImage(const Imgo::DataModelAttributes& model, Imgo::Size size) const override
    {
        // With no function set, every image counts as encodable.
        return encodable ? encodable(model, size) : true;
    }
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file, Imgo::FindFileInterface&) const override
    {
        // The finder is ignored and the pointer is dereferenced unchecked, so the file must not be
        // null.
        return open(*file);
    }
    Imgo::ReadImageFileInterface* openImage(const Imgo::FileSpecifier* file) const override { return open(*file); }
    Imgo::ReadImageFileInterface* cloneOpenImage(const Imgo::ReadImageFileInterface* other,
                                                 Imgo::FindFileInterface& finder) const override
    {
        ++counts.cloneOpenImage;
        return CodecDouble::cloneOpenImage(other, finder);
    }
    Imgo::WriteImageFileInterface* writeImage() const override { return new FakeWriteFile(this, written); }
    bool isExtensionMatch(const char* extension) const override { return Imgo::extensionBeginsWith(extension, "fake"); }

    Imgo::ReadImageFileInterface* openImage(Imgo::DataStreamInterface* stream) const override
    {
        // Counted apart from openImage. The file it makes has an empty specifier and takes its
        // frames from the same list; a null stream gives null.
        ++counts.openStream;
        return stream != nullptr && opens ? new FakeReadFile(*this, Imgo::FileSpecifier()) : nullptr;
    }
    Imgo::WriteImageFileInterface* writeImage(Imgo::DataStreamInterface*) const override
    {
        ++written.streamWriteFiles;
        return new FakeWriteFile(this, written);
    }

    std::vector<FrameSetup> frames;
    CodecCapability capability = ReadsAndWrites;
    bool streams = false;
    bool opens = true;
    bool associatedFrames = false;
    std::vector<int> unopenableFrames;  // indexes openFrame answers null for
    std::function<bool(const Imgo::DataModelAttributes&, Imgo::Size)> encodable;
    // Properties every frame lists in its property set.
    std::vector<std::function<Imgo::FormatCodecPropertyInterface*()>> frameProperties;
    // Mutable because most of the methods that record here are const.
    mutable Counts counts;
    mutable Written written;

private:
    Imgo::ReadImageFileInterface* open(const Imgo::FileSpecifier& file) const
    {
        ++counts.openImage;
        counts.opened.push_back(file);
        return opens ? new FakeReadFile(*this, file) : nullptr;
    }
};

inline FakeReadFile::FakeReadFile(const FakeCodec& codec, const Imgo::FileSpecifier& file)
    : codec_(codec), file_(file) {}
// Still writes to the codec, so the codec must outlive every file it opened.
inline FakeReadFile::~FakeReadFile() { ++codec_.counts.readFilesDeleted; }
inline const Imgo::ImageFormatCodec* FakeReadFile::formatCodec() const { return &codec_; }
inline int FakeReadFile::numFrames() { return int(codec_.frames.size()); }

inline Imgo::ReadImageFileFrameInterface* FakeReadFile::openFrame(int index)
{
    // Counted before the index is checked, so out-of-range and unopenable frames raise it too.
    ++codec_.counts.openFrame;
    if (index < 0 || index >= numFrames())
        return nullptr;
    const auto& skip = codec_.unopenableFrames;
    if (std::find(skip.begin(), skip.end(), index) != skip.end())
        return nullptr;
    const FrameSetup& setup = codec_.frames[std::size_t(index)];
    FakeFrame* frame = nullptr;
    if (setup.subSampling)
        frame = new FakeSubSamplingFrame(setup, index, codec_.counts);
    else if (setup.tiles)
        frame = new FakeTiledFrame(setup, index, codec_.counts);
    else
        frame = new FakeFrame(setup, index, codec_.counts);
    // Each function runs once per opened frame, and the frame owns what it returns, so it must
    // hand out a new object every time.
    for (const auto& make : codec_.frameProperties)
        frame->properties.emplace_back(make());
    return frame;
}

// A session with the codecs registered (the session does not own them).
class SessionWithCodecs {
public:
    // Registers the codecs in the order listed. Only their pointers are handed over, so the codecs
    // must outlive this object.
    explicit SessionWithCodecs(std::initializer_list<const Imgo::ImageFormatCodec*> codecs = {})
    {
        for (const auto* codec : codecs)
            session_->registerFormatCodec(codec);
    }
    Imgo::IMGOSession* operator->() const { return session_.get(); }
    const ImgoTest::ScratchDirectory& directory() const { return session_.directory(); }
    // A file of that name in the scratch directory, created with a few bytes.
    Imgo::FileSpecifier file(const std::string& name) const;

private:
    ImgoTest::ScopedSession session_;
};

inline Imgo::FileSpecifier SessionWithCodecs::file(const std::string& name) const
{
    const std::string path = session_.directory().file(name);
    // The content does not matter to the fake codec, which judges a file by its path, so the name
    // has to end in ".fake" to be recognised. If the file cannot be created, its specifier is
    // returned all the same.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs("fake", f);
        std::fclose(f);
    }
    return ImgoTest::pathSpecifier(path);
}

}  // namespace DescriptorTest
