// FileWriteDescriptor and FileWriteDescriptorImp: the codec's write file and frame
// description, output files and streams, properties, rows through the progress-
// reporting adapter, and the compatible-codec queries.
#include "codec/file_write_descriptor.h"

#include <algorithm>
#include <memory>

#include "codec/codec_exceptions.h"
#include "codec/descriptor_row_providers.h"
#include "codec/file_read_descriptor.h"
#include "codec/image_format_codec.h"
#include "codec/standard_properties.h"
#include "codec/write_image_file.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/row_provider.h"
#include "runtime/session.h"
#include "runtime/string_buffer.h"

namespace Imgo {

namespace {

// The exception is thrown as a pointer to a heap object, so the handler that finally catches it
// has to delete it, as setFileSpecifier does with the ones it swallows.
[[noreturn]] void throwDescriptorError(const char* message)
{
    throw new FileDescriptorException(AsciiStringBuffer(message), FileDescriptorException::NotRecognised);
}

// False for a null codec too, so callers can pass whatever they hold without testing it first. The
// const_cast is there only to call codecCapability on a const codec.
bool writes(const ImageFormatCodec* codec)
{
    return codec != nullptr &&
           (const_cast<ImageFormatCodec*>(codec)->codecCapability() & ImageFormatCodec::Writes) != 0;
}

// Hands the frame count palette entries (at most 256) as the R, G, B triples it reads.
void setFramePalette(WriteImageFileFrameInterface& frame, const RgbColor* entries, int count)
{
    // Room for 256 triples, 768 bytes. Nothing here checks count, so callers must clamp it first;
    // createImageFrame limits it to 2 or 256.
    unsigned char rgb[3 * 256] = {};
    for (int i = 0; i < count; ++i) {
        // Triples are packed without padding: entry 2 fills bytes 6, 7 and 8.
        rgb[3 * i] = entries[i].red;
        rgb[3 * i + 1] = entries[i].green;
        rgb[3 * i + 2] = entries[i].blue;
    }
    // setPalette receives a bare pointer without a length, so the frame is told the number of
    // entries first.
    frame.setNumPaletteEntries(count);
    frame.setPalette(rgb);
}

// Signed and floating-point samples look like unsigned ones in the frame's description:
// their kind goes to the codec through its own sample-format property, where it has one.
void describeSampleFormat(WriteImageFileFrameInterface& frame, const DataModel& model)
{
    FormatCodecSampleFormatProperty::SampleFormat format = FormatCodecSampleFormatProperty::UnsignedInteger;
    // The switch is on int because the value 2 is matched as a plain number beside the named
    // enumerators.
    switch (int(model.dataType())) {
    case 2:  // signed 16-bit gray
    case DataModelAttributes::SignedInteger: format = FormatCodecSampleFormatProperty::SignedInteger; break;
    case DataModelAttributes::HalfFloat:
    case DataModelAttributes::Float: format = FormatCodecSampleFormatProperty::FloatingPoint; break;
    default:
        // Other sample types need no property unless the model is generic; a generic model goes on
        // with UnsignedInteger and has it stated explicitly.
        if (model.dataModelType() != DataModelAttributes::Generic)
            return;
        break;
    }
    // The property object belongs to this function and must live until setProperty has returned. A
    // codec without a sample-format property gives null here, the cast keeps it null, and the
    // frame stays as it was.
    std::unique_ptr<FormatCodecPropertyInterface> property(frame.getProperty(FormatCodecPropertyInterface::SampleFormat));
    auto* sampleFormat = dynamic_cast<FormatCodecSampleFormatProperty*>(property.get());
    if (sampleFormat != nullptr && sampleFormat->setValue(format))
        frame.setProperty(sampleFormat);
}

}  // namespace

// The handle.

FileWriteDescriptor::FileWriteDescriptor(const ImageFormatCodec* codec) : rep_(new FileWriteDescriptorImp)
{
    // The destructor does not run for an object whose constructor throws, so the implementation
    // has to be deleted here before the exception goes on.
    try {
        rep_->setFormatCodec(codec);
    } catch (...) {
        delete rep_;
        throw;
    }
}

FileWriteDescriptor::~FileWriteDescriptor()
{
    // The implementation closes the file in its own destructor. The handle's virtual closeFile is
    // not called on this path, so an override in a derived class does not run at destruction.
    delete rep_;
}

void FileWriteDescriptor::closeFile() { rep_->closeFile(); }
void FileWriteDescriptor::setFormatCodec(const ImageFormatCodec* codec) { rep_->setFormatCodec(codec); }
const ImageFormatCodec* FileWriteDescriptor::formatCodec() const { return rep_->formatCodec(); }
void FileWriteDescriptor::getFileSpecifier(FileSpecifier& file) const { rep_->getFileSpecifier(file); }
bool FileWriteDescriptor::setFileSpecifier(const FileSpecifier& file) { return rep_->setFileSpecifier(file); }
void FileWriteDescriptor::setOutputStream(DataStreamInterface* stream) { rep_->setOutputStream(stream); }
void FileWriteDescriptor::createImageFrame(const DataModel& model, Size size)
{
    withAllocationFailure([&] { rep_->createImageFrame(model, size); });
}
bool FileWriteDescriptor::requiredPropertiesSet() const { return rep_->requiredPropertiesSet(); }
FormatCodecPropertySetIterator* FileWriteDescriptor::newPropertySetIterator() const
{
    return rep_->newPropertySetIterator();
}
FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(const StringBuffer& name) const
{
    return rep_->getProperty(name);
}
FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) const
{
    return rep_->getProperty(id);
}
bool FileWriteDescriptor::setProperty(const FormatCodecPropertyInterface* property)
{
    return rep_->setProperty(property);
}
bool FileWriteDescriptor::setProperties(const FileReadDescriptor* source)
{
    return withAllocationFailure([&] { return rep_->setProperties(source); });
}
int FileWriteDescriptor::writeImageFrame(RowProviderInterface* rows)
{
    return withAllocationFailure([&] { return rep_->writeImageFrame(rows); });
}

void FileWriteDescriptor::getCompatibleFormatCodecs(const DataModel* model, const Size& size,
                                                    const ImageFormatCodec**& codecs, int& count)
{
    count = 0;
    IMGOSession* session = IMGOSession::instance();
    const int registered = session->numFormatCodecs();
    // Sized for every registered codec, so the index count, which never exceeds i, stays in range.
    // With no codecs it is still a new array that the caller must release.
    codecs = new const ImageFormatCodec*[std::size_t(registered > 0 ? registered : 0)];
    for (int i = 0; i < registered; ++i) {
        const ImageFormatCodec* codec = session->formatCodec(i);
        // Each codec is stored before it is tested, and the slot is kept only if count then
        // advances. With codecs A, B and C where only B is refused, B is put in slot 1 and
        // overwritten by C, giving A, C and a count of 2. Entries from count onwards mean nothing
        // to the caller.
        codecs[count] = codec;
        if (isCompatibleFormatCodec(codec, model, size))
            ++count;
    }
}

bool FileWriteDescriptor::isCompatibleFormatCodec(const ImageFormatCodec* codec, const DataModel* model, Size size)
{
    // The order of the tests matters: codec and model are both known to be non-null before either
    // is dereferenced.
    return writes(codec) && model != nullptr && codec->isEncodableImage(*model, size);
}

// The implementation.

FileWriteDescriptorImp::FileWriteDescriptorImp() = default;

FileWriteDescriptorImp::~FileWriteDescriptorImp()
{
    closeFile();
}

void FileWriteDescriptorImp::deleteFrame()
{
    delete frame_;
    frame_ = nullptr;
}

void FileWriteDescriptorImp::setFormatCodec(const ImageFormatCodec* codec)
{
    // A write file of the previous codec would otherwise be lost.
    closeFile();
    // For a codec that cannot write, writeFile_ stays null after the close above. That null is
    // what makes setFileSpecifier answer false and createImageFrame return without a frame.
    codec_ = codec;
    if (writes(codec_))
        writeFile_ = codec_->writeImage();
}

const ImageFormatCodec* FileWriteDescriptorImp::formatCodec() { return codec_; }

void FileWriteDescriptorImp::getFileSpecifier(FileSpecifier& file) { file = file_; }

bool FileWriteDescriptorImp::setFileSpecifier(const FileSpecifier& file)
{
    // writeFile_ is also null after closeFile, so names are refused until setFormatCodec,
    // setOutputStream or createImageFrame has made a new write file.
    if (file.string().isZero() || writeFile_ == nullptr)
        return false;
    // Library exceptions raised while the codec takes the name are turned into the answer false;
    // exceptions of other types pass through.
    try {
        if (!writeFile_->setFileSpecifier(file))
            return false;
    } catch (IMGOException* e) {
        delete e;
        return false;
    }
    // Stored only once the codec has accepted the name, so after a refusal getFileSpecifier still
    // reports the last accepted one.
    file_ = file;
    return true;
}

void FileWriteDescriptorImp::setOutputStream(DataStreamInterface* stream)
{
    stream_ = stream;
    streamFlag_ = 1;
    const auto* streaming = dynamic_cast<const ImageFormatCodecStreamingInterface*>(codec_);
    if (codec_ == nullptr || !codec_->isFormatFeature(ImageFormatCodec::DataStreams) || streaming == nullptr)
        throwDescriptorError("FileWriteDescriptorImp::setOutputStream **Codec not compatible**");
    // Closed only after the codec has passed the check, so a throw above leaves the existing write
    // file and frame in place. On success the frame goes as well, so createImageFrame has to
    // follow this call, not precede it.
    closeFile();
    writeFile_ = streaming->writeImage(stream);
}

void FileWriteDescriptorImp::createImageFrame(const DataModel& model, Size size)
{
    // This is the state after closeFile: selecting the same codec again makes a new write file. If
    // there is still none, the codec is null or does not write.
    if (writeFile_ == nullptr) {
        deleteFrame();
        setFormatCodec(codec_);
        if (writeFile_ == nullptr)
            return;
    }
    // The old description goes before the new image is judged, so a refused image leaves frame_
    // null and the later property and write calls answer false, null or 0. codec_ needs no null
    // test, because a write file exists only when a codec made it.
    deleteFrame();
    if (!codec_->isEncodableImage(model, size))
        return;
    frame_ = writeFile_->newFrame();
    if (frame_ == nullptr)
        throwDescriptorError("FileWriteDescriptorImp::createImageFrame **Output file or stream not valid**");
    frame_->setDataModelType(model.dataModelType());
    // Rows come first: an image 640 wide and 480 high is passed as (480, 640).
    frame_->setDataSize(size.height, size.width);
    frame_->setBitsPerPixel(DataModel::bitsPerPixel(model.bitsPerPixel()));
    frame_->setBitsUsedPerPixel(model.bitsUsedPerPixel());
    describeSampleFormat(*frame_, model);
    // A bitonal model's two colours go to the codec as its palette.
    if (const auto* bitonal = dynamic_cast<const BitonalModel*>(&model)) {
        // Limited to the two entries the array below can hold. With no entries the frame is kept,
        // just without a palette.
        const int count = std::min(bitonal->numEntries(), 2);
        if (count < 1)
            return;
        RgbColor entries[2] = {};
        bitonal->getEntries(count, entries);
        setFramePalette(*frame_, entries, count);
        return;
    }
    if (model.dataModelType() != DataModelAttributes::Palette)
        return;
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(&model);
    if (palette == nullptr)
        return;
    // Raises small index depths and leaves larger ones alone: a palette model using 4 bits is
    // described as using 8, while its 16 entries are still passed as 16.
    if (palette->bitsUsedPerPixel() < 8)
        frame_->setBitsUsedPerPixel(8);
    // A palette model holds at most 256 entries.
    const int count = std::min(palette->numEntries(), 256);
    if (count <= 0)
        return;
    RgbColor entries[256] = {};
    palette->getEntries(0, count, entries);
    setFramePalette(*frame_, entries, count);
}

bool FileWriteDescriptorImp::requiredPropertiesSet()
{
    return frame_ != nullptr && frame_->requiredPropertiesSet();
}

FormatCodecPropertySetIterator* FileWriteDescriptorImp::newPropertySetIterator()
{
    return frame_ != nullptr ? frame_->newPropertySetIterator() : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(const StringBuffer& name)
{
    return frame_ != nullptr ? frame_->getProperty(name) : nullptr;
}

FormatCodecPropertyInterface* FileWriteDescriptorImp::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    return frame_ != nullptr ? frame_->getProperty(id) : nullptr;
}

bool FileWriteDescriptorImp::setProperty(const FormatCodecPropertyInterface* property)
{
    return frame_ != nullptr && frame_->setProperty(property);
}

bool FileWriteDescriptorImp::setProperties(const FileReadDescriptor* source)
{
    if (source == nullptr)
        return false;
    std::unique_ptr<FormatCodecPropertySetIterator> properties(source->newPropertySetIterator());
    // The iterator is owned here, so it is released on this return as on the others.
    if (properties == nullptr || frame_ == nullptr)
        return false;
    for (properties->start(); !properties->endOfList(); properties->step()) {
        const FormatCodecPropertyInterface* property = properties->openProperty();
        if (property == nullptr)
            break;
        if (!frame_->setProperty(property)) {
            // An opened property is closed on the refusal path too, before the frame is reset. If
            // the third of five properties is refused, the two already copied are given up with
            // it.
            properties->closeProperty();
            frame_->resetProperties();
            return false;
        }
        properties->closeProperty();
    }
    return true;
}

int FileWriteDescriptorImp::writeImageFrame(RowProviderInterface* rows)
{
    if (rows == nullptr)
        return 0;
    // The adapter owns the provider from here on, whatever happens.
    std::unique_ptr<RowProviderToRowIterator> iterator(new RowProviderToRowIterator(rows));
    // Tested after the adapter has taken the provider, so that the provider is deleted on this
    // early return as well.
    if (writeFile_ == nullptr || frame_ == nullptr)
        return 0;
    // The codec only borrows the frame and the iterator: the frame stays with this object until
    // deleteFrame, and the iterator ends with this call.
    const int status = writeFile_->writeFrame(frame_, iterator.get());
    // A writer that ignored the request to stop has not written the whole image.
    return iterator->wasCancelled() ? 0 : status;
}

void FileWriteDescriptorImp::closeFile()
{
    // The frame is deleted before the write file that created it. Both pointers end up null, so
    // closing twice is harmless, which the destructor relies on after an explicit close. codec_
    // and file_ are kept.
    deleteFrame();
    delete writeFile_;
    writeFile_ = nullptr;
}

}  // namespace Imgo
