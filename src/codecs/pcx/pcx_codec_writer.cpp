// The writing side of the PCX codec: run-length coded version-5 files of 1-bit bitonal
// and 8-bit palette or gray frames, always followed by the VGA palette.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/pcx/pcx_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Exceptions are thrown as pointers to heap objects, so whoever catches one has to delete it.
[[noreturn]] void throwCodec(const char* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(message), type);
}

// Runs of equal bytes of at most 63; a single byte below 0xC0 stands for itself.
void encodeRow(const unsigned char* row, int size, std::vector<unsigned char>& out)
{
    out.clear();
    for (int i = 0; i < size;) {
        const unsigned char value = row[i];
        int run = 1;
        // 63 is the longest run that fits in the six low bits of the count byte, 0xC0 + 63 being
        // 0xFF. A hundred zero bytes become FF 00 E5 00, runs of 63 and 37.
        while (i + run < size && run < 63 && row[i + run] == value)
            ++run;
        // A byte of 0xC0 or more would be read as a count, so even a single one is written as a
        // run of one: 0xC5 becomes C1 C5. A row can thus grow to twice its size at worst.
        if (run == 1 && value < 0xC0) {
            out.push_back(value);
        } else {
            out.push_back(static_cast<unsigned char>(0xC0 + run));
            out.push_back(value);
        }
        i += run;
    }
}

}  // namespace

// ---- PcxWriteFileFrame

PcxWriteFileFrame::PcxWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : correlations_(std::move(correlations))
{
    // The palette starts as a gray ramp, so a gray frame whose caller sets no palette still gets a
    // meaningful one in the file.
    for (int i = 0; i < 256; ++i)
        palette_[std::size_t(i) * 3] = palette_[std::size_t(i) * 3 + 1] = palette_[std::size_t(i) * 3 + 2] =
            static_cast<unsigned char>(i);
    // The fixed start of a PCX header: the signature byte, version 5 and run-length encoding.
    // Version 5 is what makes the reader look for a palette at the end of the file.
    header_.bytes[0] = 10;
    header_.bytes[1] = 5;
    header_.bytes[2] = 1;
}

PcxWriteFileFrame::~PcxWriteFileFrame() = default;

void PcxWriteFileFrame::setDataSize(int rows, int columns)
{
    // The header stores the last column and row, not the counts, so 640 columns are kept as 639.
    // That is why 65536 is still allowed: it becomes 65535, the largest 16-bit value.
    if (rows < 1 || rows > 65536 || columns < 1 || columns > 65536)
        throwCodec("Invalid Bits Per Pixel", Imgo::FormatCodecException::InvalidBitsPerPixel);
    header_.setU16(8, unsigned(columns - 1));
    header_.setU16(10, unsigned(rows - 1));
}

void PcxWriteFileFrame::setDataModelType(DMA::DataModelType type)
{
    if (type == DMA::Palette || type == DMA::Gray) {
        // The depth may be set before or after the model. With no depth yet, palette and gray take
        // 8 bits; a depth of 1 set earlier is a conflict and throws, before modelType_ changes.
        if (header_.bytes[3] == 0)
            header_.bytes[3] = 8;
        else if (header_.bytes[3] != 8)
            throwCodec("Invalid Bits Per Pixel", Imgo::FormatCodecException::UnsupportedDataModel);
        header_.bytes[65] = 1;
    } else if (type == DMA::Bitonal) {
        header_.bytes[3] = 1;
        header_.bytes[65] = 1;
        // Bitonal frames always start from two entries, black then white, replacing whatever
        // palette was set before. A caller who wants other colours must call setPalette after
        // this.
        paletteEntries_ = 2;
        std::memset(palette_.data(), 0, 3);
        std::memset(palette_.data() + 3, 255, 3);
    } else {
        throwCodec("Invalid Bits Per Pixel", Imgo::FormatCodecException::InvalidParameter);
    }
    modelType_ = type;
}

void PcxWriteFileFrame::setBitsPerPixel(int bits) { bitsPerPixel_ = bits; }

void PcxWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    // While no model is set, both 1 and 8 are accepted. Afterwards the depth must fit it: 8 for
    // palette and gray, 1 for bitonal.
    const bool ok = (bits == 1 || bits == 8) &&
                    (modelType_ == 0 || (bits == 8 && (modelType_ == DMA::Palette || modelType_ == DMA::Gray)) ||
                     (bits == 1 && modelType_ == DMA::Bitonal));
    if (!ok)
        throwCodec("Invalid Bits Per Pixel", Imgo::FormatCodecException::UnsupportedDataModel);
    header_.bytes[3] = static_cast<unsigned char>(bits);
}

void PcxWriteFileFrame::setNumPaletteEntries(int count)
{
    // A count outside 1 to 256 is ignored and the previous one stays, which keeps the copy in
    // setPalette inside the 768 bytes of palette_.
    if (count >= 1 && count <= 256)
        paletteEntries_ = count;
}

void PcxWriteFileFrame::setPalette(const unsigned char* rgb)
{
    // Copies as many entries as setNumPaletteEntries last allowed, so the count has to be set
    // first. Entries beyond it keep their earlier values.
    if (rgb != nullptr)
        std::memcpy(palette_.data(), rgb, std::size_t(paletteEntries_) * 3);
}

Imgo::FormatCodecPropertySetIterator* PcxWriteFileFrame::newPropertySetIterator()
{
    auto set = std::make_unique<PcxPropertySetIterator>();
    PcxDensityProperty density;
    density.setValues(header_.horizontalDpi(), header_.verticalDpi());
    set->append(&density);
    appendSideFileCorrelations(correlations_.get(), *set);
    return set.release();
}

FormatCodecPropertyInterface* PcxWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    // The lookup by identifier always returns an object for Density, so the name can be read
    // without a null test.
    std::unique_ptr<FormatCodecPropertyInterface> density(getProperty(FormatCodecPropertyInterface::Density));
    return density->getName() == name ? density.release() : nullptr;
}

FormatCodecPropertyInterface* PcxWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (id != FormatCodecPropertyInterface::Density)
        return nullptr;
    auto* density = new PcxDensityProperty;
    density->setValues(header_.horizontalDpi(), header_.verticalDpi());
    return density;
}

// Tries the kinds of property from the most specific on. A null property fails each cast and ends
// in false, as does any kind that is neither a correlation nor a density.
bool PcxWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property))
        return takePlacement(correlations_.get(), *correlation);
    if (const auto* density = dynamic_cast<const PcxDensityProperty*>(property)) {
        header_.setU16(12, unsigned(density->horizontal()));
        header_.setU16(14, unsigned(density->vertical()));
        return true;
    }
    // Another codec's density (a converted file's) is kept when it is per inch or per
    // centimetre; the header holds whole dots per inch.
    const auto* other = dynamic_cast<const Imgo::FormatCodecDensity*>(property);
    double x = 0, y = 0;
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    if (other == nullptr || !other->getValues(x, y) || !other->getUnits(units) ||
        units == Imgo::FormatCodecDensity::NoUnits)
        return false;
    // One inch is 2.54 cm, so 118.11 dots per centimetre become 299.9994 and round to 300.
    const double scale = units == Imgo::FormatCodecDensity::PerCentimeter ? 2.54 : 1.0;
    x = std::round(x * scale);
    y = std::round(y * scale);
    // Tested after scaling and rounding, since the conversion can push a value past 16 bits. Both
    // values are checked before either is stored, so a refused density leaves the header
    // unchanged.
    if (!(x >= 0 && x <= 65535 && y >= 0 && y <= 65535))
        return false;
    header_.setU16(12, unsigned(x));
    header_.setU16(14, unsigned(y));
    return true;
}

void PcxWriteFileFrame::resetProperties()
{
    header_.setU16(12, 0);
    header_.setU16(14, 0);
}

bool PcxWriteFileFrame::requiredPropertiesSet() { return true; }

void PcxWriteFileFrame::writeSideFiles(int rows, int columns, int bits)
{
    writeSideFileCorrelations(correlations_.get(), rows, columns, bits);
}

// ---- PcxWriteFile

PcxWriteFile::PcxWriteFile(const PcxFormatCodec* codec) : codec_(codec) {}

PcxWriteFile::PcxWriteFile(const PcxFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : codec_(codec), stream_(stream)
{
}

PcxWriteFile::~PcxWriteFile()
{
    // Closes only the stream that writeFrame opened itself; one passed to the constructor is left
    // open. An exception is deleted here because it must not leave a destructor.
    if (ownedStream_) {
        try {
            ownedStream_->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
    }
}

Imgo::WriteImageFileFrameInterface* PcxWriteFile::newFrame()
{
    std::unique_ptr<CorrelationPropertySetIterator> correlations;
    // Correlations written beside the image need a file name, so frames for a stream get none. The
    // file specifier has to be set before newFrame is called, or the frame will lack them too.
    if (stream_ == nullptr && file_.type() == Imgo::FileSpecifier::FilePath && codec_ != nullptr)
        correlations = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::WriteCorrelations,
                                                                        *codec_, file_, nullptr);
    return new PcxWriteFileFrame(std::move(correlations));
}
const Imgo::ImageFormatCodec* PcxWriteFile::formatCodec() const { return codec_; }

bool PcxWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    // The file is created when the frame is written.
    file_ = file;
    return true;
}

const Imgo::FileSpecifier& PcxWriteFile::fileSpecifier() const { return file_; }
int PcxWriteFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier PcxWriteFile::getClosureSetFilename(int /*index*/) { return file_; }

// All checks on the frame and the rows come before the file is opened, so a call refused by them
// creates no file. After that the order is header, coded rows, palette and finally side files.
int PcxWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    if (frame == nullptr || rows == nullptr)
        throwCodec("NULL parameter", Imgo::FormatCodecException::GeneralFailure);
    auto* pcxFrame = dynamic_cast<PcxWriteFileFrame*>(frame);
    if (pcxFrame == nullptr)
        throwCodec("Invalid Frame Attributes", Imgo::FormatCodecException::GeneralFailure);
    if (rows->numColumns() <= 0 || rows->numRows() <= 0)
        throwCodec("Invalid RowIterator dimensions", Imgo::FormatCodecException::InvalidRowIteratorDimensions);
    pcx::Header& h = pcxFrame->header();
    if (h.columns() != rows->numColumns() || h.rows() != rows->numRows())
        throwCodec("RowIterator-Set Parameters mismatch", Imgo::FormatCodecException::RowIteratorParametersMismatch);
    const int bits = h.bitsPerPixel();
    const int type = pcxFrame->modelType();
    // Palette frames must have all 256 entries set, because the file holds a full palette. Gray
    // has no such condition, as the entries a caller leaves out keep their ramp values.
    const bool consistent = (type == DMA::Palette && bits == 8 && pcxFrame->paletteEntries() == 256) ||
                            (type == DMA::Gray && bits == 8) ||
                            (type == DMA::Bitonal && bits == 1 && pcxFrame->paletteEntries() == 2);
    if (!consistent || h.columns() < 1 || h.rows() < 1)
        throwCodec("Parameters Set mismatch", Imgo::FormatCodecException::ParametersSetMismatch);
    if (written_)
        throwCodec("PCX does not support multiple frames", Imgo::FormatCodecException::SingleFrameOnly);

    const int columns = h.columns();
    // Bitonal rows pack eight pixels to a byte, so 10 columns need 2 bytes, while 8-bit rows need
    // one byte a pixel. The value goes into the header and must be set before the header is
    // written.
    const int bytesPerLine = bits == 1 ? (columns + 7) / 8 : columns;
    h.setU16(66, unsigned(bytesPerLine));
    // Ownership moves to ownedStream_ and stream_ only borrows it, so the code below treats both
    // kinds of destination alike.
    if (stream_ == nullptr && file_.type() == Imgo::FileSpecifier::FilePath) {
        auto stream = std::make_unique<FormatStreamIo>();
        stream->openFile(file_, true);
        ownedStream_ = std::move(stream);
        stream_ = ownedStream_.get();
    }
    if (stream_ == nullptr || !stream_->open(Imgo::DataStreamInterface::Write))
        throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);
    auto put = [this](const unsigned char* bytes, std::size_t size) {
        if (size > 0 && !stream_->write(int(size), bytes))
            throwCodec("Write file error", Imgo::FormatCodecException::GeneralFailure);
    };
    put(h.bytes.data(), h.bytes.size());
    // The iterator's rows may be wider than the file's, for instance through padding, or narrower.
    // Taking the larger size gives getRow room for its whole row and lets the copy below read
    // bytesPerLine bytes in any case.
    const int inputSize = std::max(rows->bytesPerRow(), bytesPerLine);
    std::vector<unsigned char> inputBytes(static_cast<std::size_t>(inputSize));
    Imgo::StaticBuffer input(inputBytes.data(), inputSize);
    std::vector<unsigned char> line(static_cast<std::size_t>(bytesPerLine));
    std::vector<unsigned char> coded;
    rows->start();
    const int height = h.rows();
    for (int r = 0; r < height; ++r) {
        // start already stands on the first row, so nextRow is called only from the second row on.
        if (r > 0 && !rows->nextRow())
            break;
        rows->getRow(input);
        std::memcpy(line.data(), input.data(), line.size());
        // Works on the copy in line, not on the iterator's data. The reader inverts bitonal rows
        // again, so a pixel bit of 1 is stored as 0 and comes back as 1.
        if (bits == 1)
            for (unsigned char& b : line)
                b = static_cast<unsigned char>(~b);
        // Each row is coded by itself, so no run crosses from one row into the next and the reader
        // can decode line by line.
        encodeRow(line.data(), bytesPerLine, coded);
        put(coded.data(), coded.size());
    }
    rows->finish();
    // 12 is the 0x0C marker the reader expects exactly 769 bytes before the end of the file.
    // Nothing may be written after the palette, or it would no longer be found.
    const unsigned char marker = 12;
    put(&marker, 1);
    put(pcxFrame->palette().data(), 768);
    stream_->rewind();
    // Set once the image is complete and before the side files are written, so a failure there
    // still leaves the frame counted as written.
    written_ = true;
    pcxFrame->writeSideFiles(height, columns, bits);
    return 1;
}
