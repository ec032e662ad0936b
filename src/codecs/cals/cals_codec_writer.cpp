// The writing side of the CALS codec: the write frame with its header and properties,
// and the write file that codes the rows as one CCITT Group 4 stream after the header.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "codec/ccitt_encoder.h"
#include "codec/codec_exceptions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "codecs/cals/cals_codec.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecException;
using Imgo::FormatCodecPropertyInterface;

namespace {

// Being noreturn, it lets the checks below stand as plain ifs: the code after a failed check is
// never reached.
[[noreturn]] void throwCodec(const char* message, FormatCodecException::ExceptionType type)
{
    throw new FormatCodecException(Imgo::AsciiStringBuffer(message), type);
}

[[noreturn]] void throwWriteError() { throwCodec("Write file error", FormatCodecException::GeneralFailure); }

[[noreturn]] void throwOverflow() { throwCodec("buffer overflow in writing cals", FormatCodecException::SingleFrameOnly); }

bool isCompatibilityName(const Imgo::StringBuffer& name)
{
    // A temporary property supplies the name, so the comparison follows the class instead of a
    // second copy of the string.
    const CalsCompatabilityProperty compatibility;
    return cals::singleByteText(compatibility.getName()) == cals::singleByteText(name);
}

}  // namespace

// ---- the image data

int cals::encoderBufferBytes(int columns)
{
    // The end sequence (two 12-bit codes and the last partial byte) takes up to 4 bytes;
    // without the margin images of one or two columns would lose it.
    return 2 * std::max(columns, 0) + 16;
}

// Returns true once the end sequence is written and false if the iterator runs out before rowCount
// rows; write and buffer failures throw. The header must already be in the stream, since only
// coded data is written here.
bool cals::writeImageData(Imgo::DataStreamInterface& stream, Imgo::RowIteratorInterface& rows, int columns,
                          int rowCount, int bufferBytes)
{
    std::unique_ptr<CCITTEncoder> encoder;
    std::vector<unsigned char> output;
    std::vector<unsigned char> rowBytes;
    try {
        encoder.reset(CCITTEncoder::construct());
        // A negative size would turn into a huge one in the conversion to size_t, so it is raised
        // to 0 first.
        output.assign(static_cast<size_t>(std::max(bufferBytes, 0)), 0);
        // An iterator may fill its own row size whatever the buffer says: give it room.
        rowBytes.assign(static_cast<size_t>(std::max((columns + 7) >> 3, rows.bytesPerRow())), 0);
    } catch (const std::bad_alloc&) {
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
    encoder->setup(CCITTEncoder::Group4, 1, 0, columns);
    // The encoder is given the address of output, so the vector must not be resized from here on.
    encoder->start(output.data(), static_cast<int>(output.size()));
    // Flushing at half the column count keeps most of the buffer free for the next row. For 1728
    // columns encoderBufferBytes gives 3472 and the threshold is 864, so at least 2608 bytes
    // remain for a row or for the end sequence.
    const int threshold = columns / 2;
    const int rowSize = (columns + 7) >> 3;
    // Wraps rowBytes without a copy of its own: what getRow stores here is what the encoder reads.
    // The encoder still gets rowSize, the exact width, even if the iterator's rows are longer.
    Imgo::StaticBuffer row(rowBytes.data(), static_cast<int>(rowBytes.size()));
    // Bytes coded into output but not yet written to the stream.
    int pending = 0;
    auto put = [&stream](const unsigned char* bytes, int count) {
        if (count > 0 && !stream.write(count, bytes))
            throwWriteError();
    };
    // Outside the try on purpose of order: finish below is called only for a pass whose start has
    // returned.
    rows.start();
    bool complete = true;
    try {
        for (int r = 0; r < rowCount; ++r) {
            rows.getRow(row);
            int written = 0;
            if (!encoder->encodeRows(rowBytes.data(), rowSize, written))
                throwOverflow();
            pending += written;
            // The bytes must be written before the encoder goes back to the front of the buffer
            // and overwrites them. pending is cleared along with it, or the next write would send
            // too many bytes.
            if (pending > threshold) {
                put(output.data(), pending);
                encoder->rewindOutput();
                pending = 0;
            }
            // start already stands on the first row, so 3 rows need only two calls to nextRow;
            // none is made after the last row.
            if (r + 1 < rowCount && !rows.nextRow()) {
                complete = false;
                break;
            }
        }
    } catch (...) {
        // The pass ends whatever ended it.
        rows.finish();
        // Passes on the same exception pointer, and with it the duty to delete it.
        throw;
    }
    rows.finish();
    // No end sequence is written for a short pass, yet earlier rows may already be in the stream,
    // so the caller has to discard the result.
    if (!complete)
        return false;
    int written = 0;
    encoder->finish(written);
    // The end sequence always adds bytes; none means that it did not fit.
    if (written <= 0)
        throwOverflow();
    // The end sequence was coded right behind the pending bytes, so both go out in one write from
    // the front of the buffer.
    put(output.data(), pending + written);
    return true;
}

// ---- CalsWriteFileFrame

CalsWriteFileFrame::CalsWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : correlations_(std::move(correlations))
{
}

CalsWriteFileFrame::~CalsWriteFileFrame() = default;

void CalsWriteFileFrame::setDataSize(int rows, int columns)
{
    // Empty sizes, and sizes the six digits cannot hold, are refused rather than written.
    if (!header_.setSize(columns, rows))
        throwCodec("Invalid parameter", FormatCodecException::InvalidParameter);
    // Reached only when the header took the size, so these members and the header record agree.
    // Note the order: setSize takes the columns first.
    rows_ = rows;
    columns_ = columns;
}

void CalsWriteFileFrame::setDataModelType(DMA::DataModelType type)
{
    // Only checked, not stored: a frame is always bitonal, and the setters for the bits below work
    // the same way.
    if (type != DMA::Bitonal)
        throwCodec("Invalid Color Model", FormatCodecException::InvalidParameter);
}

void CalsWriteFileFrame::setBitsPerPixel(int bits)
{
    if (bits != 1)
        throwCodec("Invalid Bits Per Pixel", FormatCodecException::UnsupportedDataModel);
}

void CalsWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    if (bits != 1)
        throwCodec("Invalid Bits Per Pixel", FormatCodecException::UnsupportedDataModel);
}

void CalsWriteFileFrame::setNumPaletteEntries(int /*count*/) {}
void CalsWriteFileFrame::setPalette(const unsigned char* /*rgb*/) {}

Imgo::FormatCodecPropertySetIterator* CalsWriteFileFrame::newPropertySetIterator()
{
    std::unique_ptr<CalsPropertySetIterator> set(cals::newHeaderPropertySet(header_, 9));
    // This flag is kept in the frame and not in a header record, so it is added to the header's
    // set separately.
    CalsCompatabilityProperty compatibility;
    compatibility.setValue(compatibility_);
    set->append(&compatibility);
    appendSideFileCorrelations(correlations_.get(), *set);
    return set.release();
}

FormatCodecPropertyInterface* CalsWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    // Tested before the header lookup because the header does not hold this value. The caller owns
    // the new property.
    if (isCompatibilityName(name)) {
        auto* compatibility = new CalsCompatabilityProperty;
        compatibility->setValue(compatibility_);
        return compatibility;
    }
    return cals::newHeaderProperty(header_, name);
}

FormatCodecPropertyInterface* CalsWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    return cals::newHeaderProperty(header_, id);
}

// Tries each kind of property by its dynamic type. False means that the property was null, of an
// unknown kind or refused.
bool CalsWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    if (property == nullptr)
        return false;
    // Texts taken from a set are plain string properties (the clone of a CALS text
    // property is the base's): they are taken by their record's name as well.
    if (const auto* text = dynamic_cast<const Imgo::FormatCodecStringProperty*>(property)) {
        Imgo::StringBuffer value;
        if (!text->getValue(value) || value.type() != Imgo::StringBuffer::Ascii)
            return false;
        // An unknown name gives kUsedRecords, which isTextRecord rejects before setText is tried.
        // A name such as "rtype:" is found but refused too, so a text cannot replace one of the
        // numeric records.
        const CalsHeader::Record record = CalsHeader::recordNamed(cals::singleByteText(property->getName()));
        return CalsHeader::isTextRecord(record) && header_.setText(record, cals::singleByteText(value));
    }
    if (const auto* density = dynamic_cast<const CalsDensityProperty*>(property))
        return header_.setDensity(density->density());
    if (const auto* compatibility = dynamic_cast<const CalsCompatabilityProperty*>(property)) {
        // Starts as false, which is what gets stored if getValue leaves it alone.
        bool value = false;
        compatibility->getValue(value);
        compatibility_ = value;
        return true;
    }
    if (const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property))
        return takePlacement(correlations_.get(), *correlation);
    return false;
}

void CalsWriteFileFrame::resetProperties()
{
    // Only the descriptive texts and the density are reset. The size and orientation records stay,
    // so a size given through setDataSize survives.
    for (const CalsHeader::Record record : {CalsHeader::SrcDocId, CalsHeader::DstDocId, CalsHeader::TxtFilId,
                                            CalsHeader::FigId, CalsHeader::SrcGph, CalsHeader::DocCls,
                                            CalsHeader::Notes})
        header_.setText(record, "NONE");
    header_.setDensity(200);
}

bool CalsWriteFileFrame::requiredPropertiesSet() { return true; }

void CalsWriteFileFrame::writeSideFiles() { writeSideFileCorrelations(correlations_.get(), rows_, columns_, 1); }

// ---- CalsWriteFile

CalsWriteFile::CalsWriteFile(const CalsFormatCodec* codec) : codec_(codec) {}

// callersStream_ records the mode separately from the pointer, so a null stream given here fails
// in writeFrame instead of leading to a file being created.
CalsWriteFile::CalsWriteFile(const CalsFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : stream_(stream), codec_(codec), callersStream_(true)
{
}

CalsWriteFile::~CalsWriteFile() = default;

Imgo::WriteImageFileFrameInterface* CalsWriteFile::newFrame()
{
    std::unique_ptr<CorrelationPropertySetIterator> correlations;
    // Correlations need a file path, so a frame for a caller's stream gets none. The path is read
    // now: setFileSpecifier has to come before newFrame.
    if (!callersStream_ && file_.type() == Imgo::FileSpecifier::FilePath && codec_ != nullptr)
        correlations = std::make_unique<CorrelationPropertySetIterator>(
            CorrelationPropertySetIterator::WriteCorrelations, *codec_, file_, nullptr);
    return new CalsWriteFileFrame(std::move(correlations));
}

const Imgo::ImageFormatCodec* CalsWriteFile::formatCodec() const { return codec_; }

bool CalsWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    // When a caller's stream is the target there is no file to name, and specifiers other than
    // paths are refused; the old one is then kept.
    if (callersStream_ || file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    file_ = file;
    return true;
}

const Imgo::FileSpecifier& CalsWriteFile::fileSpecifier() const { return file_; }
int CalsWriteFile::numClosureSetFiles() { return 1; }
Imgo::FileSpecifier CalsWriteFile::getClosureSetFilename(int /*index*/) { return file_; }

int CalsWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    // The checks come before anything is opened or marked as written, so a rejected call leaves no
    // file behind and can be repeated with correct arguments.
    if (frame == nullptr || rows == nullptr)
        throwCodec("NULL parameter", FormatCodecException::GeneralFailure);
    auto* calsFrame = dynamic_cast<CalsWriteFileFrame*>(frame);
    if (calsFrame == nullptr)
        throwCodec("Invalid Frame Attributes", FormatCodecException::GeneralFailure);
    if (!calsFrame->requiredPropertiesSet())
        throwCodec("Required Properties Not Set", FormatCodecException::RequiredPropertiesNotSet);
    if (rows->numRows() < 1 || rows->numColumns() < 1)
        throwCodec("Invalid RowIterator dimensions", FormatCodecException::InvalidRowIteratorDimensions);
    // The header already holds the size set on the frame, so an iterator of another size would
    // yield data that contradicts it.
    if (calsFrame->columns() != rows->numColumns() || calsFrame->rows() != rows->numRows())
        throwCodec("RowIterator-Set Parameters mismatch", FormatCodecException::RowIteratorParametersMismatch);
    if (written_)
        throwCodec("Cals does not support multiple frames", FormatCodecException::SingleFrameOnly);
    // Set before any output, so even a failed attempt uses up the single frame.
    written_ = true;

    std::unique_ptr<FormatStreamIo> owned;
    Imgo::DataStreamInterface* stream = stream_;
    if (!callersStream_) {
        try {
            owned = std::make_unique<FormatStreamIo>();
        } catch (const std::bad_alloc&) {
            throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
        }
        // If this throws, discard has not come into play, so a file that could not be opened is
        // not removed.
        owned->openFile(file_, true);
        stream = owned.get();
    }
    // A file made here that is not completed is removed again.
    auto discard = [&] {
        if (!owned)
            return;
        // Close, release, then remove: some platforms refuse to delete a file that is still open.
        // An error on closing is dropped so that it cannot replace the one being handled.
        try {
            owned->close();
        } catch (Imgo::IMGOException* e) {
            delete e;
        }
        owned.reset();
        std::remove(Imgo::toFileName(file_.string()).c_str());
    };
    bool complete = false;
    try {
        // The conditions run in order: a stream must exist, then open, then take the header, which
        // has to precede the image data. The header is copied out as it stands now, so later
        // property changes do not reach the file.
        if (stream == nullptr || !stream->open(Imgo::DataStreamInterface::Write) ||
            !stream->write(CalsHeader::kBytes, calsFrame->header().image()))
            throwWriteError();
        complete = cals::writeImageData(*stream, *rows, calsFrame->columns(), calsFrame->rows(),
                                        cals::encoderBufferBytes(calsFrame->columns()));
        // The buffered file's last bytes go out here; a failure must not pass for success.
        if (complete && owned && !owned->rewind())
            throwWriteError();
    } catch (...) {
        // Afterwards stream may point to the owned object that was just deleted, so callersStream_
        // is tested before stream is used.
        discard();
        if (callersStream_ && stream != nullptr)
            stream->close();
        throw;
    }
    if (!complete) {
        discard();
        // A null stream has already thrown above, so a caller's stream is present here.
        if (callersStream_)
            stream->close();
        return 0;
    }
    stream->close();
    owned.reset();
    // Side files are written last, once the image is complete and closed; a failed or short write
    // leaves before this point.
    calsFrame->writeSideFiles();
    return 1;
}
