// The writing side of the PNG codec: the frame description over the layer's frame
// writer, and the write file that pulls the caller's rows into a new file or a stream.
#include "codecs/png/png_codec.h"

#include <unistd.h>

#include <new>
#include <typeinfo>
#include <vector>

#include "codec/side_file_correlations.h"
#include "codecs/png/png_data_stream.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

using Imgo::FormatCodecPropertyInterface;

namespace {

// A nextRow that answers false: the caller asks the writer to stop.
struct RowsStopped {};

// The caller's row iterator as the layer's row source. Rows land in one buffer of the
// iterator's row size, owned here (no session memory is needed).
class IteratorRows final : public PngRowSource {
public:
    explicit IteratorRows(Imgo::RowIteratorInterface& rows) : rows_(rows) {}

    int numRows() override { return rows_.numRows(); }
    int bytesPerRow() override { return rows_.bytesPerRow(); }
    void start() override
    {
        const int bytes = rows_.bytesPerRow();
        // A row size of zero or less cannot back a buffer, so the write is refused before the
        // caller's iterator is started.
        if (bytes < 1)
            throw PngError(PngError::RowIteratorMismatch, "RowIterator-Set Parameters mismatch");
        // The StaticBuffer wraps the vector's memory, which assign may move. When rows grow from
        // 300 to 400 bytes, the old wrapper is dropped first and a new one made over the new
        // storage; with an unchanged size both are kept.
        if (static_cast<int>(bytes_.size()) != bytes) {
            buffer_.reset();
            bytes_.assign(static_cast<std::size_t>(bytes), 0);
            buffer_ = std::make_unique<Imgo::StaticBuffer>(bytes_.data(), bytes);
        }
        rows_.start();
        // Set after the call, so an iterator whose start throws is not asked to finish a pass it
        // never began.
        started_ = true;
    }
    const unsigned char* getRow() override
    {
        // The iterator writes through buffer_ into bytes_, so the pointer returned is the same for
        // each row and the next getRow overwrites its contents.
        rows_.getRow(*buffer_);
        return bytes_.data();
    }
    bool nextRow() override
    {
        // Throwing carries the stop straight through the layer's writer to the handler in
        // writeFrame, which turns it into the return value 1. The layer itself only ever sees
        // true.
        if (!rows_.nextRow())
            throw RowsStopped{};
        return true;
    }
    void finish() override
    {
        if (started_)
            rows_.finish();
        started_ = false;
    }
    // The iterator's pass ends also when the write does not.
    void abandon()
    {
        // Called from the failure handlers of writeFrame, at whatever point the write broke off.
        // It does nothing when the pass had not begun or was already finished, so the iterator is
        // not finished twice after a normal end.
        if (!started_)
            return;
        started_ = false;
        rows_.finish();
    }

private:
    Imgo::RowIteratorInterface& rows_;
    std::vector<unsigned char> bytes_;
    std::unique_ptr<Imgo::StaticBuffer> buffer_;
    bool started_ = false;
};

// The result of unlink is ignored: the caller is already reporting why the write failed, and a
// file that cannot be removed must not replace that reason.
void removeCreatedFile(const std::string& path)
{
    ::unlink(path.c_str());
}

}  // namespace

// ---- PngWriteFileFrame

PngWriteFileFrame::PngWriteFileFrame() = default;

PngWriteFileFrame::PngWriteFileFrame(std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : correlations_(std::move(correlations))
{
}

PngWriteFileFrame::~PngWriteFileFrame() = default;

void PngWriteFileFrame::setDataSize(int rows, int columns)
{
    writer_.setDataSize(rows, columns);
}

void PngWriteFileFrame::setDataModelType(Imgo::DataModelAttributes::DataModelType type)
{
    writer_.setDataModelType(type);
}

void PngWriteFileFrame::setBitsPerPixel(int bits)
{
    writer_.setBitsPerPixel(bits);
}

void PngWriteFileFrame::setBitsUsedPerPixel(int bits)
{
    writer_.setBitsUsedPerPixel(bits);
}

void PngWriteFileFrame::setNumPaletteEntries(int count)
{
    writer_.setNumPaletteEntries(count);
}

void PngWriteFileFrame::setPalette(const unsigned char* rgb)
{
    writer_.setPalette(rgb);
}

Imgo::FormatCodecPropertySetIterator* PngWriteFileFrame::newPropertySetIterator()
{
    std::unique_ptr<PngPropertySetIterator> set = writer_.newDefaultPropertySet();
    // The layer's defaults come first and this frame's side files after them. The caller owns the
    // returned set.
    appendSideFileCorrelations(correlations_.get(), *set);
    return set.release();
}

FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    return writer_.newProperty(name).release();
}

FormatCodecPropertyInterface* PngWriteFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    // Correlations live in the side-file set, not in the layer's writer, so they are answered from
    // there: a clone of the first one for the caller to own, or null if there is none.
    if (id == FormatCodecPropertyInterface::Correlation) {
        const Imgo::FormatCodecCorrelation* first = firstSideFileCorrelation(correlations_.get());
        return first != nullptr ? first->clone() : nullptr;
    }
    return writer_.newProperty(id).release();
}

bool PngWriteFileFrame::setProperty(const FormatCodecPropertyInterface* property)
{
    // Everything but correlations goes to the layer's writer, a null property included, so the
    // null test has to precede the call to getIdentifier.
    if (property == nullptr || property->getIdentifier() != FormatCodecPropertyInterface::Correlation)
        return writer_.setProperty(property, false);
    const auto* correlation = dynamic_cast<const Imgo::FormatCodecCorrelation*>(property);
    if (correlation == nullptr || !correlation->isValid())
        return false;
    // Looks for a side file of this frame that can take the given correlation. Without one, the
    // property is handed on as it came.
    const Imgo::FormatCodecCorrelation* own = ownSideFileFor(correlations_.get(), *correlation);
    if (own == nullptr)
        return writer_.setProperty(property, true);
    // The values go into this frame's own side file, never into the file a correlation
    // read elsewhere came from (a copied world file must not overwrite its source).
    std::unique_ptr<Imgo::FormatCodecCorrelation> copy = withPlacementOf(*own, *correlation);
    return writer_.setProperty(copy.get(), copy->isValid());
}

void PngWriteFileFrame::writeSideFiles()
{
    PngPropertySetIterator& set = writer_.properties();
    const int rows = int(writer_.height());
    const int columns = int(writer_.width());
    // Walks the properties set on the frame, not the side-file set, so only correlations that were
    // actually given to it are written.
    for (set.start(); !set.endOfList(); set.step()) {
        FormatCodecPropertyInterface* p = set.openProperty();
        auto* external = dynamic_cast<Imgo::FormatCodecExternalCorrelationBase*>(p);
        set.closeProperty();
        // Four conditions must hold: a correlation by identifier, one kept in an external file,
        // valid, and belonging to this frame's own side files. The last keeps a correlation read
        // from another image from being written back there.
        if (p == nullptr || p->getIdentifier() != FormatCodecPropertyInterface::Correlation || external == nullptr ||
            !external->isValid() || !isOwnSideFile(correlations_.get(), *external))
            continue;
        // The correlation is told the final image size and depth before it writes itself, which is
        // why this runs after the image.
        external->setImageDimensions(rows, columns);
        external->setImageBitsPerPixel(writer_.bitsUsedPerPixel());
        external->writeCorrelation();
    }
    set.start();
}

void PngWriteFileFrame::resetProperties()
{
    writer_.resetProperties();
}

bool PngWriteFileFrame::requiredPropertiesSet()
{
    return writer_.requiredPropertiesSet();
}

// ---- PngWriteFile

PngWriteFile::PngWriteFile(const PngFormatCodec* codec) : codec_(codec) {}

PngWriteFile::PngWriteFile(const PngFormatCodec* codec, Imgo::DataStreamInterface* stream)
    : stream_(stream), codec_(codec)
{
}

Imgo::WriteImageFileFrameInterface* PngWriteFile::newFrame()
{
    try {
        // The side files are derived from file_ at this moment, so setFileSpecifier has to come
        // before newFrame. A frame made earlier, or for a stream, has no correlation set.
        if (stream_ == nullptr && file_.type() != Imgo::FileSpecifier::Unspecified && codec_ != nullptr)
            return new PngWriteFileFrame(std::make_unique<CorrelationPropertySetIterator>(
                CorrelationPropertySetIterator::WriteCorrelations, *codec_, file_, nullptr));
        return new PngWriteFileFrame;
    } catch (const std::bad_alloc&) {
        throwPngAllocationFailed();
    }
}

const Imgo::ImageFormatCodec* PngWriteFile::formatCodec() const
{
    return codec_;
}

bool PngWriteFile::setFileSpecifier(const Imgo::FileSpecifier& file)
{
    // A refused specifier leaves the previous one in place.
    if (file.type() != Imgo::FileSpecifier::FilePath)
        return false;
    file_ = file;
    return true;
}

const Imgo::FileSpecifier& PngWriteFile::fileSpecifier() const
{
    return file_;
}

int PngWriteFile::numClosureSetFiles()
{
    return 1;
}

Imgo::FileSpecifier PngWriteFile::getClosureSetFilename(int /*index*/)
{
    return file_;
}

// Answers 0 when the image is written, and also, with nothing done, for a frame of another type, a
// null iterator or a call after a successful write. 1 means the caller's iterator stopped the
// write, -1 that no file path is set or the file could not be created. Other failures leave as
// exceptions.
int PngWriteFile::writeFrame(Imgo::WriteImageFileFrameInterface* frame, Imgo::RowIteratorInterface* rows)
{
    auto* pngFrame = dynamic_cast<PngWriteFileFrame*>(frame);
    if (pngFrame == nullptr || rows == nullptr || written_)
        return 0;
    PngFrameWriter& writer = pngFrame->writer();
    // A frame description serves one write; a used one (a failed write included) would
    // write nothing.
    if (writer.written())
        throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Invalid Frame Attributes"),
                                              Imgo::FormatCodecException::GeneralFailure);
    IteratorRows source(*rows);
    // The host's cap on whole-image buffers holds for the interlaced writer's too.
    if (const Imgo::IMGOSession* session = Imgo::IMGOSession::instanceIfAny())
        writer.setImageBufferCap(session->decodeBufferLimit());

    std::string path;
    // Tells the handlers whether there is a file to remove. It turns true only once the sink
    // exists, so a failed create, or an error in prepare, never deletes a file already standing at
    // that path.
    bool created = false;
    try {
        if (stream_ != nullptr) {
            PngDataStreamSink sink(stream_);
            writer.writeFrame(sink, source);
        } else {
            if (file_.type() != Imgo::FileSpecifier::FilePath)
                return -1;
            path = Imgo::toFileName(file_.string());
            // Header and rows are checked before the file exists, so a refusal leaves none.
            writer.prepare(source);
            std::unique_ptr<PngFileSink> file = PngFileSink::create(path);
            if (!file)
                return -1;
            created = true;
            writer.writeFrame(*file, source);
        }
    } catch (const RowsStopped&) {
        // The sink was local to the try block and is destroyed before any handler runs, so the
        // unlink comes after it is gone. For a stream created is still false, and what was already
        // written stays there.
        source.abandon();
        if (created)
            removeCreatedFile(path);
        return 1;
    } catch (const PngError& error) {
        source.abandon();
        if (created)
            removeCreatedFile(path);
        throw newPngCodecException(error);
    } catch (const std::bad_alloc&) {
        source.abandon();
        if (created)
            removeCreatedFile(path);
        throwPngAllocationFailed();
    } catch (...) {
        // Toolkit exceptions from the caller's iterator arrive here; they are passed on as they
        // are after the same cleanup.
        source.abandon();
        if (created)
            removeCreatedFile(path);
        throw;
    }
    // Set only after success, so after a failure this object can try again with a new frame. It
    // precedes the side files: an error while writing those leaves the image in place and counted
    // as written.
    written_ = true;
    // Side files follow the image, so a failed image leaves none behind.
    if (stream_ == nullptr)
        pngFrame->writeSideFiles();
    return 0;
}
