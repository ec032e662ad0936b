// FileReadDescriptor and FileReadDescriptorImp: codec choice, opening files, file
// references and streams, frame selection with the frame's data model, reopening
// after close, copies, and the row providers over the selected frame.
#include "codec/file_read_descriptor.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <memory>
#include <utility>

#include "codec/codec_exceptions.h"
#include "codec/descriptor_row_providers.h"
#include "codec/find_file_interface.h"
#include "codec/read_image_file_frame.h"
#include "codec/reorient_filter.h"
#include "codec/row_iterator.h"
#include "codec/standard_properties.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/data_model.h"
#include "runtime/session.h"
#include "runtime/string_buffer.h"
#include "transform/resample_factory.h"

namespace Imgo {

namespace {

using Decodability = ImageFormatCodec::FormatDecodability;
using Attributes = DataModelAttributes;

constexpr char kConstructMessage[] = "FileReadDescriptorImp::construct";
// Carries more than failed copies: a palette that is too long and bit fields without a model are
// refused under this name too, both while a frame is being selected.
constexpr char kCopyMessage[] = "FileReadDescriptor::FileReadDescriptor";
constexpr char kReadMessage[] = "FileReadDescriptorImp::read";
constexpr char kScaledReadMessage[] = "FileReadDescriptorImp::scaledRead";
// Sizes the fixed buffers for palette colours and alphas, so a count has to pass paletteCount
// before it is used with them.
constexpr int kMaxPaletteEntries = 256;

// Throws a pointer to a heap object, so a handler has to catch FileDescriptorException* and not a
// reference. Being noreturn, it can end a switch case or a null check with no return after it.
[[noreturn]] void throwDescriptorError(const char* message, FileDescriptorException::ExceptionType type)
{
    throw new FileDescriptorException(AsciiStringBuffer(message), type);
}

// What dataModel() answers while the descriptor has no model of its frame.
const DataModel& noDataModel()
{
    // Static, because dataModel() hands out a reference that has to outlive the call. It reports
    // the NoData type with zero bits used.
    static const DataModel model(Attributes::NoData, Attributes::Bits8, 0);
    return model;
}

bool isEmpty(const FileSpecifier& file) { return file.string().isZero(); }

// The specifier a codec is given and the frame it names: a file reference of fewer
// than two components stands for its first component's file and frame; references
// of several components go to the codec whole; plain paths as they are.
void resolveFileName(IMGOSession* session, const FileSpecifier& file, FileSpecifier& name, int& frame)
{
    // Stays 0 for plain paths and for references passed on whole, so those start at the first
    // frame.
    frame = 0;
    if (file.type() == FileSpecifier::FileReference && session->numComponentsInReference(file) < 2) {
        FileSpecifier path;
        int component = 0;
        if (session->extractFileReference(file, 0, path, component)) {
            name = path;
            frame = component;
        } else {
            // A reference that cannot be taken apart yields an empty specifier and frame 0. The
            // function reports no error itself; callers see it when no codec or read file is found
            // for the name.
            name = FileSpecifier();
        }
        return;
    }
    name = file;
}

ReadImageFileInterface* openWith(const ImageFormatCodec* codec, const FileSpecifier& name, FindFileInterface* finder)
{
    // The overload with a finder takes it by reference, so a null finder has to go to the other
    // overload.
    return finder != nullptr ? codec->openImage(&name, *finder) : codec->openImage(&name);
}

// Region bounds come from callers' offsets and sizes; keep their sums inside an int.
int clampedSum(int a, long long b)
{
    const long long sum = (long long)a + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int(sum);
}

// Both region bounds are inclusive and given row first. An offset of x 10, y 20 with a size of 5
// by 4 starts at row 20, column 10 and ends at row 23, column 14. A height of 0 at offset 0 gives
// an end of -1, before the start.
void setRegion(SubRegionRowIteratorInterface* iterator, const Size& size, const Offset& offset)
{
    iterator->setRegionStart(offset.y, offset.x);
    iterator->setRegionEnd(clampedSum(offset.y, (long long)size.height - 1),
                           clampedSum(offset.x, (long long)size.width - 1));
}

// Builds the implementation object for the handle's constructors. When construct throws, the
// handle's destructor does not run, since its own construction never finished, so the half-built
// object has to be deleted here before the exception goes on.
template <class Construct>
FileReadDescriptorRep* makeImp(Construct&& construct)
{
    auto* imp = withAllocationFailure([] { return new FileReadDescriptorImp; });
    try {
        withAllocationFailure([&] { construct(*imp); });
    } catch (...) {
        delete imp;
        throw;
    }
    return imp;
}

// A property of the frame, owned here and deleted with the holder.
class FrameProperty {
public:
    // The frame hands over a property object the caller must delete. It may be null when the frame
    // has no such property; delete and dynamic_cast both accept that.
    FrameProperty(ReadImageFileFrameInterface* frame, FormatCodecPropertyInterface::PropertyIdentifier id)
        : property_(frame->getProperty(id)) {}
    ~FrameProperty() { delete property_; }
    FrameProperty(const FrameProperty&) = delete;
    FrameProperty& operator=(const FrameProperty&) = delete;

    // Null when the property is absent or of another class. The pointer is good only while this
    // holder lives.
    template <class P>
    const P* as() const { return dynamic_cast<const P*>(property_); }

private:
    FormatCodecPropertyInterface* property_;
};

// The frame carries alpha in its pixels: a Transparency property of model 0.
bool hasAlphaChannel(ReadImageFileFrameInterface* frame)
{
    const FrameProperty property(frame, FormatCodecPropertyInterface::Transparency);
    const auto* transparency = property.as<FormatCodecTransparency>();
    return transparency != nullptr && transparency->getTransparencyModel() == FormatCodecTransparency::AlphaChannel;
}

RgbModelAttributes::Channels channelsFor(bool alpha)
{
    return alpha ? RgbModelAttributes::RgbaChannels : RgbModelAttributes::RgbChannels;
}

// Palette entries of the frame with opaque alpha; count is 0 to 256.
void readPalette(ReadImageFileFrameInterface* frame, int count, RgbColor* entries)
{
    // Three bytes for each entry, red, green and blue in turn: entry 2 comes from bytes 6, 7 and
    // 8. The caller must keep count within 256, which paletteCount ensures.
    unsigned char rgb[3 * kMaxPaletteEntries] = {};
    if (count > 0)
        frame->getPalette(count, rgb);
    for (int i = 0; i < count; ++i)
        entries[i] = RgbColor{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255};
}

// Brings the codec's count into the range the palette buffers can take: a negative count becomes
// 0, and one above 256 throws instead of being cut short.
int paletteCount(ReadImageFileFrameInterface* frame)
{
    const int count = frame->numPaletteEntries();
    if (count > kMaxPaletteEntries)
        throwDescriptorError(kCopyMessage, FileDescriptorException::NotCopyable);
    return std::max(count, 0);
}

}  // namespace

// The handle.

FileReadDescriptor::FileReadDescriptor(FileReadDescriptorRep* rep) : rep_(rep) {}

// The cast picks the overload with a finder; a bare nullptr would fit the codec overload equally
// well and be ambiguous.
FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file)
    : FileReadDescriptor(file, static_cast<FindFileInterface*>(nullptr)) {}

// The codec is searched for from the file itself. A null finder is replaced by the session's when
// the file is opened.
FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, FindFileInterface* finder)
    : rep_(makeImp([&](FileReadDescriptorImp& imp) { imp.construct(file, finder); })) {}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec)
    : FileReadDescriptor(file, codec, nullptr) {}

FileReadDescriptor::FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec,
                                       FindFileInterface* finder)
    : rep_(makeImp([&](FileReadDescriptorImp& imp) { imp.construct(file, codec, finder); })) {}

FileReadDescriptor::FileReadDescriptor(DataStreamInterface* stream, const ImageFormatCodec* codec)
    : rep_(makeImp([&](FileReadDescriptorImp& imp) { imp.construct(stream, codec); })) {}

// Only a descriptor backed by a FileReadDescriptorImp can be copied; any other implementation, or
// none, throws NotCopyable. The source's newInstance supplies the object to fill, and construct
// then takes over its file, codec and frame.
FileReadDescriptor::FileReadDescriptor(const FileReadDescriptor& other) : rep_(nullptr)
{
    const auto* imp = dynamic_cast<const FileReadDescriptorImp*>(other.rep_);
    if (imp == nullptr)
        throwDescriptorError(kCopyMessage, FileDescriptorException::NotCopyable);
    FileReadDescriptorImp* copy = imp->newInstance();
    try {
        copy->construct(imp);
    } catch (...) {
        // rep_ is still null here and the destructor will not run for a handle that failed to
        // construct, so this is the one place that can free the copy.
        delete copy;
        throw;
    }
    rep_ = copy;
}

// The handle owns its implementation, including one passed in through the constructor that takes a
// Rep.
FileReadDescriptor::~FileReadDescriptor()
{
    delete rep_;
}

Decodability FileReadDescriptor::findImageFileCodec(const FileSpecifier& file, const ImageFormatCodec*& codec)
{
    // On this early return, as on the one for an unreadable path, codec is left as the caller set
    // it, so the returned value has to be looked at first.
    if (isEmpty(file))
        return ImageFormatCodec::NotThisFormat;
    IMGOSession* session = IMGOSession::instance();
    FileSpecifier name;
    int frame = 0;
    resolveFileName(session, file, name, frame);
    // Only plain paths are tested for readability. Other kinds of specifier, such as a reference
    // of several components, go straight to the codec search.
    if (name.type() == FileSpecifier::FilePath && !session->isReadableFile(name))
        return ImageFormatCodec::NotThisFormat;
    return session->findFormatCodec(name, codec);
}

Decodability FileReadDescriptor::isDecodableFile(const FileSpecifier& file, const ImageFormatCodec* codec)
{
    IMGOSession* session = IMGOSession::instance();
    FileSpecifier name;
    int frame = 0;
    resolveFileName(session, file, name, frame);
    if (name.type() == FileSpecifier::FilePath && !session->isReadableFile(name))
        return ImageFormatCodec::NotThisFormat;
    // With a codec given, only that codec is asked. With null, the session's search over its
    // codecs decides and the codec it finds is dropped.
    if (codec != nullptr)
        return const_cast<ImageFormatCodec*>(codec)->isDecodableFile(name, session->findFileInterface());
    const ImageFormatCodec* found = nullptr;
    return session->findFormatCodec(name, found);
}

void FileReadDescriptor::open() const { rep_->open(); }
void FileReadDescriptor::close() const { rep_->close(); }
void FileReadDescriptor::getFileSpecifier(FileSpecifier& file) const { rep_->getFileSpecifier(file); }
void FileReadDescriptor::getDataSize(int& rows, int& columns, int& planes) const
{
    rep_->getDataSize(rows, columns, planes);
}
void FileReadDescriptor::getDataSize(Size& size) const { rep_->getDataSize(size); }
Orientation FileReadDescriptor::dataOrientation() const { return rep_->dataOrientation(); }
void FileReadDescriptor::getOrientedSize(Size& size) const { rep_->getOrientedSize(size); }
const DataModel& FileReadDescriptor::dataModel() const { return rep_->dataModel(); }
const ImageFormatCodec* FileReadDescriptor::formatCodec() const { return rep_->formatCodec(); }
int FileReadDescriptor::numFrames() const { return rep_->numFrames(); }
int FileReadDescriptor::selectedFrame() const { return rep_->selectedFrame(); }
bool FileReadDescriptor::setFrame(int index)
{
    return withAllocationFailure([&] { return rep_->setFrame(index); });
}
FileReadDescriptor::MethodType FileReadDescriptor::loadMethod() { return rep_->loadMethod(); }
FormatCodecPropertySetIterator* FileReadDescriptor::newPropertySetIterator() const
{
    return withAllocationFailure([&] { return rep_->newPropertySetIterator(); });
}
FormatCodecPropertyInterface* FileReadDescriptor::getProperty(const StringBuffer& name) const
{
    return withAllocationFailure([&] { return rep_->getProperty(name); });
}
FormatCodecPropertyInterface* FileReadDescriptor::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) const
{
    return withAllocationFailure([&] { return rep_->getProperty(id); });
}
RowProviderInterface* FileReadDescriptor::read() { return rep_->read(); }
RowProviderInterface* FileReadDescriptor::scaledRead(const double& scale, Resample::FilterTypes filter)
{
    return rep_->scaledRead(scale, filter);
}
int FileReadDescriptor::numClosureSetFiles() const { return rep_->numClosureSetFiles(); }
FileSpecifier FileReadDescriptor::getClosureSetFilename(int index) { return rep_->getClosureSetFilename(index); }

// Neutral answers of the Rep's later operations.

void FileReadDescriptorRep::construct(DataStreamInterface*, const ImageFormatCodec*) {}
void FileReadDescriptorRep::construct(const FileSpecifier&, const ImageFormatCodec*, FindFileInterface*) {}
void FileReadDescriptorRep::construct(const FileSpecifier&, FindFileInterface*) {}
void FileReadDescriptorRep::getFileSpecifier(FileSpecifier&) {}
RowProviderInterface* FileReadDescriptorRep::scaledRead(const double&, Resample::FilterTypes) { return nullptr; }

// Forwards to the Size overload and leaves planes untouched. FileReadDescriptorImp does it the
// other way round, its Size overload calling this one, so it has to override both or the two would
// call each other without end.
void FileReadDescriptorRep::getDataSize(int& rows, int& columns, int&)
{
    Size size;
    getDataSize(size);
    rows = size.height;
    columns = size.width;
}

void FileReadDescriptorRep::getOrientedSize(Size& size)
{
    getDataSize(size);
    // Relies on the order of the Orientation enum: from ColumnsLeftRight on, stored rows are
    // columns of the upright image. Data stored as 640 by 480 then has an oriented size of 480 by
    // 640.
    if (dataOrientation() >= ColumnsLeftRight)
        std::swap(size.width, size.height);
}

const ImageFormatCodec* FileReadDescriptorRep::formatCodec() { return nullptr; }
int FileReadDescriptorRep::numFrames() { return 0; }
FormatCodecPropertySetIterator* FileReadDescriptorRep::newPropertySetIterator() { return nullptr; }
FormatCodecPropertyInterface* FileReadDescriptorRep::getProperty(const StringBuffer&) { return nullptr; }
FormatCodecPropertyInterface* FileReadDescriptorRep::getProperty(FormatCodecPropertyInterface::PropertyIdentifier)
{
    return nullptr;
}
int FileReadDescriptorRep::numClosureSetFiles() { return 0; }
FileSpecifier FileReadDescriptorRep::getClosureSetFilename(int) { return FileSpecifier(); }

// The codec framework's implementation.

FileReadDescriptorImp::FileReadDescriptorImp() = default;

FileReadDescriptorImp* FileReadDescriptorImp::newInstance() const { return new FileReadDescriptorImp; }

FileReadDescriptorImp::~FileReadDescriptorImp()
{
    delete dataModel_;
    delete file_;
    // Frames go before the read file they were opened from.
    delete frame_;
    delete readFile_;
}

void FileReadDescriptorImp::resolveName(const FileSpecifier& file, FileSpecifier& name, int& frame)
{
    resolveFileName(IMGOSession::instance(), file, name, frame);
}

// Finds the codec by the resolved name but passes the original specifier on, since the other
// overload stores it and resolves it again. An empty specifier and a file no codec claims both
// throw NotRecognised.
void FileReadDescriptorImp::construct(const FileSpecifier& file, FindFileInterface* finder)
{
    if (isEmpty(file))
        throwDescriptorError(kConstructMessage, FileDescriptorException::NotRecognised);
    FileSpecifier name;
    int frame = 0;
    resolveName(file, name, frame);
    const ImageFormatCodec* codec = nullptr;
    IMGOSession::instance()->findFormatCodec(name, codec);
    if (codec == nullptr)
        throwDescriptorError(kConstructMessage, FileDescriptorException::NotRecognised);
    construct(file, codec, finder);
}

// Starts from a clean state, stores the specifier and codec, opens the read file and selects the
// frame the specifier names. On success the descriptor holds an open file, a selected frame and
// its model; on failure it throws.
void FileReadDescriptorImp::construct(const FileSpecifier& file, const ImageFormatCodec* codec,
                                      FindFileInterface* finder)
{
    if (isEmpty(file))
        throwDescriptorError(kConstructMessage, FileDescriptorException::NotRecognised);
    close();
    delete dataModel_;
    dataModel_ = nullptr;
    // Marks that nothing is selected. setFrame then neither tries to reopen a file nor takes the
    // requested index for the current one.
    selectedFrame_ = -1;
    delete file_;
    // Cleared before the allocation below, so that if that throws, the destructor does not delete
    // the old specifier a second time.
    file_ = nullptr;
    // The specifier is kept as given, not as resolved, so that getFileSpecifier answers with it
    // and open() can resolve it again after a close.
    file_ = new FileSpecifier(file);
    codec_ = codec;
    if (codec_ == nullptr)
        throwDescriptorError(kConstructMessage, FileDescriptorException::NoReadFile);
    if (finder == nullptr)
        finder = IMGOSession::instance()->findFileInterface();
    FileSpecifier name;
    int frame = 0;
    resolveName(file, name, frame);
    readFile_ = openWith(codec_, name, finder);
    if (readFile_ == nullptr)
        throwDescriptorError(kConstructMessage, FileDescriptorException::NoReadFile);
    // Fails when the named frame does not exist or will not open: a reference to component 5 of a
    // file with 3 frames ends here. The read file and specifier are released and cleared before
    // the throw.
    if (!setFrame(frame)) {
        delete readFile_;
        readFile_ = nullptr;
        delete file_;
        file_ = nullptr;
        throwDescriptorError(kConstructMessage, FileDescriptorException::UnsupportedRequest);
    }
}

void FileReadDescriptorImp::construct(DataStreamInterface* stream, const ImageFormatCodec* codec)
{
    codec_ = codec;
    const auto* streaming = dynamic_cast<const ImageFormatCodecStreamingInterface*>(codec);
    // The codec has to declare the DataStreams feature and also implement the streaming interface;
    // either one alone is refused.
    if (codec == nullptr || !codec->isFormatFeature(ImageFormatCodec::DataStreams) || streaming == nullptr)
        throwDescriptorError(kConstructMessage, FileDescriptorException::UnsupportedRequest);
    if (stream != nullptr)
        readFile_ = streaming->openImage(stream);
    // From here on open() does nothing and copying is refused. Once closed, a descriptor on a
    // stream therefore stays closed, and its reads answer null.
    streamFlag_ = 1;
    // A stream the codec could not open leaves a descriptor whose reads answer null.
    setFrame(0);
}

// Fills a freshly made object from another descriptor. The copy gets its own specifier, read file,
// frame and model and shares only the codec pointer with the source. A source on a stream throws
// NotCopyable.
void FileReadDescriptorImp::construct(const FileReadDescriptorRep* other)
{
    const auto* source = dynamic_cast<const FileReadDescriptorImp*>(other);
    if (source == nullptr || source->streamFlag_ != 0)
        throwDescriptorError(kCopyMessage, FileDescriptorException::NotCopyable);
    if (source->file_ != nullptr)
        file_ = new FileSpecifier(*source->file_);
    codec_ = source->codec_;
    if (source->readFile_ != nullptr && codec_ != nullptr) {
        FindFileInterface* finder = IMGOSession::instance()->findFileInterface();
        // With no finder to clone with, open() opens the file anew. The new object has no selected
        // frame yet, so open() stops at the read file and setFrame below picks the frame and
        // builds its model.
        if (finder != nullptr)
            readFile_ = codec_->cloneOpenImage(source->readFile_, *finder);
        else
            open();
        setFrame(source->selectedFrame_);
    }
    // A copy of a closed descriptor (or one whose file could not be cloned) keeps the
    // frame and its model, and opens the file when it is first needed.
    if (frame_ == nullptr) {
        // Recording the index alone is enough: haveFrame() later calls open(), which opens the
        // file and this frame. The cloned model lets dataModel() answer before that happens.
        selectedFrame_ = source->selectedFrame_;
        if (dataModel_ == nullptr && source->dataModel_ != nullptr)
            dataModel_ = source->dataModel_->clone();
    }
}

// Restores whichever of read file and frame is missing, and does nothing when both are present. It
// reports no failure, so callers check frame_ or readFile_ afterwards, usually through
// haveFrame().
void FileReadDescriptorImp::open()
{
    // A stream cannot be read again; a descriptor without codec has nothing to open.
    if (streamFlag_ != 0)
        return;
    if (readFile_ == nullptr && file_ != nullptr && codec_ != nullptr) {
        // The same file the descriptor was built on: a reference of several
        // components goes to the codec whole again.
        FileSpecifier name;
        // The frame found in the specifier is not used here. selectedFrame_ decides, because
        // setFrame may have moved on since construction.
        int frame = 0;
        resolveName(*file_, name, frame);
        readFile_ = openWith(codec_, name, IMGOSession::instance()->findFileInterface());
    }
    // Opens the frame without building a model, because dataModel_ outlives close() and still
    // describes this frame.
    if (readFile_ != nullptr && frame_ == nullptr && selectedFrame_ >= 0)
        frame_ = readFile_->openFrame(selectedFrame_);
}

// Releases the frame and then the read file it came from. The specifier, codec, selected index and
// model stay, so a descriptor on a file can resume at the same frame and dataModel() goes on
// answering.
void FileReadDescriptorImp::close()
{
    delete frame_;
    frame_ = nullptr;
    delete readFile_;
    readFile_ = nullptr;
}

// The gate for operations that need the frame: it reopens a closed file on demand, so callers need
// not call open() first. A failure is not remembered, and the next call tries again.
bool FileReadDescriptorImp::haveFrame()
{
    if (frame_ == nullptr)
        open();
    return frame_ != nullptr;
}

void FileReadDescriptorImp::getFileSpecifier(FileSpecifier& file)
{
    if (file_ != nullptr)
        file = *file_;
}

void FileReadDescriptorImp::getDataSize(int& rows, int& columns, int& planes)
{
    // Without a frame the size is 0 by 0 and planes keeps the value the caller put in.
    if (!haveFrame()) {
        rows = 0;
        columns = 0;
        return;
    }
    frame_->getDataSize(rows, columns, planes);
}

void FileReadDescriptorImp::getDataSize(Size& size)
{
    int rows = 0;
    int columns = 0;
    int planes = 1;
    getDataSize(rows, columns, planes);
    // Size takes width first, so columns come before rows.
    size = Size(columns, rows);
}

Orientation FileReadDescriptorImp::dataOrientation()
{
    return haveFrame() ? frame_->dataOrientation() : RowsTopDown;
}

void FileReadDescriptorImp::getOrientedSize(Size& size)
{
    // Here size is left unchanged when there is no frame, whereas getDataSize would set it to 0 by
    // 0.
    if (!haveFrame())
        return;
    getDataSize(size);
    if (frame_->dataOrientation() >= ColumnsLeftRight)
        std::swap(size.width, size.height);
}

// Does not open the file: the model is kept across close(). The reference is to the descriptor's
// own model, which a change to another frame deletes.
const DataModel& FileReadDescriptorImp::dataModel()
{
    return dataModel_ != nullptr ? *dataModel_ : noDataModel();
}

const ImageFormatCodec* FileReadDescriptorImp::formatCodec() { return codec_; }

int FileReadDescriptorImp::numFrames()
{
    // Called to reopen a closed file; its answer is ignored, because the count needs only the read
    // file, even if the frame itself would not open.
    haveFrame();
    return readFile_ != nullptr ? readFile_->numFrames() : 0;
}

int FileReadDescriptorImp::selectedFrame() { return selectedFrame_; }

// Selects a frame and rebuilds the model for it. False means the selection did not change or the
// current frame could not be reopened. A throw from building the model comes after the change has
// been made.
bool FileReadDescriptorImp::setFrame(int index)
{
    // After a close, the file has to be opened again before the index can be checked against its
    // frame count.
    if (frame_ == nullptr && selectedFrame_ >= 0)
        open();
    if (readFile_ == nullptr || index < 0 || index >= readFile_->numFrames())
        return false;
    // Choosing the current frame again keeps the open frame and its model, so references from
    // dataModel() stay good.
    if (index == selectedFrame_)
        return frame_ != nullptr;
    // The new frame is opened before the old one is deleted, so a frame that will not open leaves
    // the previous selection and model in place.
    ReadImageFileFrameInterface* frame = readFile_->openFrame(index);
    if (frame == nullptr)
        return false;
    delete frame_;
    delete dataModel_;
    dataModel_ = nullptr;
    selectedFrame_ = index;
    frame_ = frame;

    // Red first unless an RGB frame states Bgr in its ChannelOrder property. Other frames are not
    // asked, since their models take no order.
    Attributes::ChannelOrder order = Attributes::OrderRGBA;
    if (RgbModel::isRgb(frame_->dataModelType())) {
        const FrameProperty property(frame_, FormatCodecPropertyInterface::ChannelOrder);
        const auto* channelOrder = property.as<FormatCodecChannelOrderProperty>();
        if (channelOrder != nullptr && channelOrder->getValue() == FormatCodecChannelOrderProperty::Bgr)
            order = Attributes::OrderBGRA;
    }
    // When this throws, the new frame stays selected without a model.
    dataModel_ = buildDataModel(order);
    return true;
}

// Maps the codec's description of the current frame to a model the caller owns. Where the bits
// used do not settle whether there is alpha, the Transparency property does. Unsupported bit
// fields and oversized palettes throw.
DataModel* FileReadDescriptorImp::buildDataModel(Attributes::ChannelOrder order)
{
    ReadImageFileFrameInterface* frame = frame_;
    const int bitsUsed = frame->bitsUsedPerPixel();
    switch (frame->dataModelType()) {
    case Attributes::Rgb: {
        // Anything but 24 used bits is taken as RGBA with the counts the frame gives.
        if (bitsUsed != 24)
            return new RgbModel(RgbModelAttributes::RgbaChannels, order, frame->bitsPerPixel(), bitsUsed);
        // 24 used bits can still come with alpha. If the Transparency property says so, the model
        // gets four channels and 32 used bits in place of 24.
        if (hasAlphaChannel(frame))
            return new RgbModel(RgbModelAttributes::RgbaChannels, order, frame->bitsPerPixel(), 32);
        return new RgbModel(RgbModelAttributes::RgbChannels, order, frame->bitsPerPixel(), 24);
    }
    case Attributes::Palette: {
        const int count = paletteCount(frame);
        RgbColor entries[kMaxPaletteEntries] = {};
        readPalette(frame, count, entries);
        const FrameProperty property(frame, FormatCodecPropertyInterface::Transparency);
        if (const auto* transparency = property.as<FormatCodecTransparency>()) {
            unsigned char alphas[kMaxPaletteEntries] = {};
            // The alphas replace the opaque 255 set by readPalette, for the first count entries
            // only. If the property cannot supply them, the palette stays opaque.
            if (transparency->getPaletteAlphas(alphas))
                for (int i = 0; i < count; ++i)
                    entries[i].alpha = alphas[i];
        }
        return new RgbPaletteModel(bitsUsed, count, entries);
    }
    case Attributes::Gray:
        return new RgbGrayModel();
    case Attributes::Bitonal: {
        const int count = paletteCount(frame);
        // Without a palette the model's default colours are used.
        if (count < 1)
            return new BitonalModel();
        RgbColor entries[kMaxPaletteEntries] = {};
        readPalette(frame, count, entries);
        return new BitonalModel(count, entries);
    }
    case Attributes::Rgb5b: {
        if (frame->dataType() != Attributes::PackedBitFields)
            throwDescriptorError(kCopyMessage, FileDescriptorException::NotCopyable);
        switch (frame->bitFields()) {
        case Attributes::BitFields555:
            // Three channels of 5 bits use 15 bits, so 16 used bits mean the last one holds alpha;
            // with 15 the model has no alpha.
            return new RgbModel5b(channelsFor(bitsUsed == 16), order, Attributes::BitFields555);
        case Attributes::BitFields565:
            return new RgbModel5b(RgbModelAttributes::RgbChannels, order, Attributes::BitFields565);
        default:
            // Does not return, so control cannot run on into the Rgb10 case.
            throwDescriptorError(kCopyMessage, FileDescriptorException::NotCopyable);
        }
    }
    case Attributes::Rgb10:
        // Three 10-bit channels fill 30 bits, so 31 or more used bits imply alpha. The wider types
        // below follow the same rule, with 48 and 96 bits of colour and thresholds of 49 and 97.
        return new RgbModel10(channelsFor(bitsUsed >= 31 || hasAlphaChannel(frame)), order);
    case Attributes::Rgb16i:
        return new RgbModel16i(channelsFor(bitsUsed >= 49 || hasAlphaChannel(frame)), order);
    case Attributes::Rgb16f:
        return new RgbModel16f(channelsFor(bitsUsed >= 49 || hasAlphaChannel(frame)), order);
    case Attributes::Rgb32f:
        return new RgbModel32f(channelsFor(bitsUsed >= 97 || hasAlphaChannel(frame)), order);
    case Attributes::Gray16i:
        return new RgbGrayModel16i(frame->dataType(), bitsUsed);
    case Attributes::Gray16f:
        return new RgbGrayModel16f();
    case Attributes::Gray32f:
        return new RgbGrayModel32f();
    case Attributes::Gray32i:
        return new RgbGrayModel32i(frame->dataType(), bitsUsed);
    case Attributes::Generic:
    default:
        return new DataModel(frame->dataType(), frame->bitsPerPixel(), bitsUsed);
    }
}

// Names the first method that fits, in order of preference. A stream is reported as DataStream
// even if its frame could subsample or give tiles, and subsampling comes before tiles when a frame
// offers both.
FileReadDescriptor::MethodType FileReadDescriptorImp::loadMethod()
{
    if (!haveFrame())
        return FileReadDescriptor::SequentialRows;
    if (streamFlag_ != 0)
        return FileReadDescriptor::DataStream;
    if (dynamic_cast<SubSamplingInterface*>(frame_) != nullptr)
        return FileReadDescriptor::SubSampledReads;
    if (dynamic_cast<DirectTileReadInterface*>(frame_) != nullptr)
        return FileReadDescriptor::DirectTileReads;
    return FileReadDescriptor::SequentialRows;
}

FormatCodecPropertySetIterator* FileReadDescriptorImp::newPropertySetIterator()
{
    return haveFrame() ? frame_->newPropertySetIterator() : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(const StringBuffer& name)
{
    return haveFrame() ? frame_->getProperty(name) : nullptr;
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    return haveFrame() ? frame_->getProperty(id) : nullptr;
}

RowProviderInterface* FileReadDescriptorImp::read()
{
    return withAllocationFailure([this]() -> RowProviderInterface* {
        // Without a model of the frame its rows could not be sized.
        if (!haveFrame() || dataModel_ == nullptr)
            return nullptr;
        RowIteratorInterface* iterator = frame_->newRowIterator();
        if (iterator == nullptr)
            return nullptr;
        auto* provider = new ReadRowProviderImp(iterator, dataModel_);
        // A negative count marks a provider that cannot deliver rows, so it is dropped and the
        // caller gets null. Zero rows is still accepted.
        if (provider->rowsRemaining() < 0) {
            delete provider;
            return nullptr;
        }
        return provider;
    });
}

// Gets rows close to the target size from the codec where it can subsample, filters them to the
// exact size, and turns them upright last. Scale applies to the stored width and height, before
// any reorientation.
RowProviderInterface* FileReadDescriptorImp::scaledRead(const double& scale, Resample::FilterTypes filter)
{
    return withAllocationFailure([&]() -> RowProviderInterface* {
        if (!haveFrame() || dataModel_ == nullptr)
            return nullptr;
        Size full;
        getDataSize(full);
        // A NaN or negative scale ends at the 1-pixel floor like a tiny one.
        auto side = [&scale](int length) {
            // Rounds toward zero: 99 at a scale of 0.5 gives 49, and 3 at 0.1 gives 0, which
            // becomes 1. The comparison with INT_MAX comes before the cast because converting an
            // out-of-range double to int is undefined.
            const double v = std::trunc(double(length) * scale);
            return v >= 1.0 ? (v < double(INT_MAX) ? int(v) : INT_MAX) : 1;
        };
        const Size target(side(full.width), side(full.height));

        RowProviderInterface* result = nullptr;
        Size nearest, atLeast;
        auto* subSampling = dynamic_cast<SubSamplingInterface*>(frame_);
        // nearest and atLeast are filled by this call and are used only when levels is true.
        const bool levels = subSampling != nullptr && subSampling->getSubSampledSize(full, target, nearest, atLeast);
        if (levels && nearest == target) {
            // Delivered at the size asked for: nothing to resample.
            result = readSubSampled(full, Offset(0, 0), target);
        } else {
            RowProviderInterface* rows = nullptr;
            if (levels) {
                // Reads the level reported as atLeast and leaves the rest of the scaling to the
                // filter, so the codec skips part of the work.
                rows = readSubSampled(full, Offset(0, 0), atLeast);
                if (rows == nullptr)
                    return nullptr;
            } else {
                RowIteratorInterface* iterator = frame_->newRowIterator();
                if (iterator == nullptr)
                    throwDescriptorError(kScaledReadMessage, FileDescriptorException::UnsupportedRead);
                rows = new ReadRowProviderImp(iterator, dataModel_);
            }
            if (!rows->isValid()) {
                delete rows;
                return nullptr;
            }
            if (filter == Resample::Nearest)
                result = newScaleFilter(rows, target);
            else {
                result = newResampleFilter(rows, target, filter, true, false, false, nullptr);
                // A null result means the filter did not take the rows over, so they are still
                // ours to delete.
                if (result == nullptr)
                    delete rows;
            }
        }
        if (result == nullptr)
            return nullptr;
        if (!result->isValid()) {
            delete result;
            return nullptr;
        }
        const Orientation orientation = frame_->dataOrientation();
        // Wrapped last, because the target size was worked out for the stored orientation; turning
        // the rows earlier would swap the sides under the filter.
        if (orientation != RowsTopDown)
            result = new ReorientFilter(result, orientation);
        return result;
    });
}

// Unlike numFrames, this and getClosureSetFilename do not reopen the file, so a closed descriptor
// answers 0 and an empty specifier.
int FileReadDescriptorImp::numClosureSetFiles()
{
    return readFile_ != nullptr ? readFile_->numClosureSetFiles() : 0;
}

FileSpecifier FileReadDescriptorImp::getClosureSetFilename(int index)
{
    return readFile_ != nullptr ? readFile_->getClosureSetFilename(index) : FileSpecifier();
}

// Asks the frame about its access modes, where loadMethod looks at the interfaces it implements.
// Association is a matter for the codec, and DataStream falls to the default and answers false.
bool FileReadDescriptorImp::isLoadMethodSupported(FileReadDescriptor::MethodType method)
{
    if (!haveFrame())
        return false;
    switch (method) {
    case FileReadDescriptor::SequentialRows:
        return true;
    case FileReadDescriptor::DirectTileReads:
        return frame_->isAccessModeSupported(ReadImageFileFrameInterface::DirectTileReads);
    case FileReadDescriptor::SubSampledReads:
        return frame_->isAccessModeSupported(ReadImageFileFrameInterface::SubSampledRows);
    case FileReadDescriptor::SubRegionReads:
        return frame_->isAccessModeSupported(ReadImageFileFrameInterface::SubRegionRows);
    case FileReadDescriptor::AssociatedFrames:
        return codec_ != nullptr && codec_->isSupportedProperty(FormatCodecPropertyInterface::Association, nullptr);
    default:
        return false;
    }
}

bool FileReadDescriptorImp::isStream() { return streamFlag_ != 0; }

ReadImageFileFrameInterface* FileReadDescriptorImp::currentFrame()
{
    return haveFrame() ? frame_ : nullptr;
}

// Reads part of the frame at full resolution, in stored orientation. It answers null where region
// reads are not supported, while readSubSampled throws in that case.
RowProviderInterface* FileReadDescriptorImp::readRegion(const Size& size, const Offset& offset)
{
    return withAllocationFailure([&]() -> RowProviderInterface* {
        if (!haveFrame() || dataModel_ == nullptr)
            return nullptr;
        // A frame without region reads is refused before it starts a pass over its rows,
        // which a codec may be able to give only once (a stream's).
        if (!frame_->isAccessModeSupported(ReadImageFileFrameInterface::SubRegionRows))
            return nullptr;
        // Held by a unique_ptr so that the iterator is freed if it turns out not to support
        // regions.
        std::unique_ptr<RowIteratorInterface> iterator(frame_->newRowIterator());
        auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(iterator.get());
        if (region == nullptr)
            return nullptr;
        setRegion(region, size, offset);
        // The provider takes the iterator from here, so the unique_ptr must let go or it would be
        // deleted twice.
        iterator.release();
        auto* provider = new ReadRowProviderImp(region, dataModel_);
        if (provider->rowsRemaining() < 0) {
            delete provider;
            return nullptr;
        }
        return provider;
    });
}

// Passes the question to the frame. On false, the caller should not rely on first and second;
// without a frame or subsampling support they are not written.
bool FileReadDescriptorImp::getSubSampledSize(const Size& size, const Size& wanted, Size& first, Size& second)
{
    if (!haveFrame())
        return false;
    auto* subSampling = dynamic_cast<SubSamplingInterface*>(frame_);
    return subSampling != nullptr && subSampling->getSubSampledSize(size, wanted, first, second);
}

// Reads a region, given in full-resolution pixels, at the output size. Missing support throws
// UnsupportedRead, while a missing frame or model gives null. The provider is not tested here;
// scaledRead checks isValid itself.
RowProviderInterface* FileReadDescriptorImp::readSubSampled(const Size& region, const Offset& offset,
                                                            const Size& output)
{
    return withAllocationFailure([&]() -> RowProviderInterface* {
        if (!haveFrame() || dataModel_ == nullptr)
            return nullptr;
        // Refused before a pass over the rows is started, as in readRegion.
        if (!frame_->isAccessModeSupported(ReadImageFileFrameInterface::SubSampledRows))
            throwDescriptorError(kReadMessage, FileDescriptorException::UnsupportedRead);
        std::unique_ptr<RowIteratorInterface> iterator(frame_->newRowIterator());
        auto* subSampling = dynamic_cast<SubSamplingRowIteratorInterface*>(iterator.get());
        if (subSampling == nullptr)
            throwDescriptorError(kReadMessage, FileDescriptorException::UnsupportedRead);
        subSampling->setOutputSize(output);
        setRegion(subSampling, region, offset);
        iterator.release();
        return new ReadRowProviderImp(subSampling, dataModel_);
    });
}

}  // namespace Imgo
