// Imgo::FileReadDescriptor: the handle through which file-backed images and views
// reach an image file, its Rep interface and the codec framework's implementation
// class, whose direct operations the image model and the transforms use.
#pragma once

#include "codec/codec_property.h"
#include "codec/image_format_codec.h"
#include "image/orientation.h"
#include "runtime/file_specifier.h"
#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"
#include "transform/resample_types.h"

namespace Imgo {

class DataModel;
class DataStreamInterface;
class FileReadDescriptorRep;
class FindFileInterface;
class FormatCodecPropertySetIterator;
class ReadImageFileFrameInterface;
class ReadImageFileInterface;
class RowProviderInterface;
class StringBuffer;

// Opens an image file (or a caller's stream) through the codec that reads it, selects
// one frame and describes it. The descriptor keeps the codec objects open until
// close(); every query that needs them opens them again, on the same frame.
// Constructors throw FileDescriptorException (as IMGOException*) when the file
// cannot be opened as an image.
class IMGO_API FileReadDescriptor {
public:
    // Answer of loadMethod, argument of FileReadDescriptorImp::isLoadMethodSupported.
    enum MethodType : int {
        SequentialRows = 0,
        DirectTileReads = 1,
        SubSampledReads = 2,
        SubRegionReads = 3,
        AssociatedFrames = 4,
        DataStream = 5,
    };

    // Takes ownership of an implementation (the codec framework's constructors make
    // their own; other implementations and test doubles come in here).
    explicit FileReadDescriptor(FileReadDescriptorRep* rep);
    // The registered codec that recognises the file opens it; a file reference with
    // one component opens that component's file on its frame. Side files are looked
    // for through the finder (null: the session's).
    explicit FileReadDescriptor(const FileSpecifier& file);
    FileReadDescriptor(const FileSpecifier& file, FindFileInterface* finder);
    // The given codec opens the file, without asking any other.
    FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec);
    FileReadDescriptor(const FileSpecifier& file, const ImageFormatCodec* codec, FindFileInterface* finder);
    // Over a caller's stream, which must outlive the descriptor; the codec must read
    // streams. Such a descriptor cannot reopen anything after close().
    FileReadDescriptor(DataStreamInterface* stream, const ImageFormatCodec* codec);
    // A second descriptor on the same file, codec and frame, which reads the file
    // through its own codec objects. Descriptors on streams, and descriptors whose
    // Rep is not a FileReadDescriptorImp, cannot be copied: FileDescriptorException
    // "FileReadDescriptor::FileReadDescriptor" code 3.
    FileReadDescriptor(const FileReadDescriptor& other);
    FileReadDescriptor& operator=(const FileReadDescriptor&) = delete;
    // Closes the file if open and releases the codec objects.
    ~FileReadDescriptor();

    // 2 (not this format) for an empty or unreadable file; otherwise the session's
    // lookup, which sets codec when it finds one.
    static ImageFormatCodec::FormatDecodability findImageFileCodec(const FileSpecifier& file,
                                                                   const ImageFormatCodec*& codec);
    // The given codec's answer (null: the session's lookup) for the file a specifier names.
    static ImageFormatCodec::FormatDecodability isDecodableFile(const FileSpecifier& file,
                                                                const ImageFormatCodec* codec);

    void open() const;
    void close() const;
    // The specifier given at construction (a reference stays a reference); untouched
    // for a stream descriptor.
    void getFileSpecifier(FileSpecifier& file) const;
    // Without a frame rows and columns are 0 and planes is left alone.
    void getDataSize(int& rows, int& columns, int& planes) const;
    void getDataSize(Size& size) const;
    Orientation dataOrientation() const;
    // The size as displayed: width and height exchanged for the column orientations.
    void getOrientedSize(Size& size) const;
    // The model of the selected frame; a generic model without data when the frame's
    // pixels could not be described.
    const DataModel& dataModel() const;
    const ImageFormatCodec* formatCodec() const;
    int numFrames() const;
    int selectedFrame() const;
    bool setFrame(int index);
    MethodType loadMethod();
    // New objects owned by the caller; null without a frame.
    FormatCodecPropertySetIterator* newPropertySetIterator() const;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) const;
    FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) const;
    // A new provider over all rows of the selected frame, owned by the caller; null
    // when the frame cannot be read. Delete it before closing the descriptor.
    RowProviderInterface* read();
    // A new provider of the selected frame with both sides multiplied by scale (at least
    // 1 pixel), read at the file's reduced level nearest above the target when the frame
    // has levels, then resized with the kernel (0: nearest neighbour) and reoriented to
    // top-down rows. Null without a frame or when the frame's model cannot be resampled;
    // FileDescriptorException "FileReadDescriptorImp::scaledRead" code 5 when the frame
    // gives no row iterator.
    RowProviderInterface* scaledRead(const double& scale, Resample::FilterTypes filter);
    // The files of the open image (0 and an empty specifier while closed).
    int numClosureSetFiles() const;
    FileSpecifier getClosureSetFilename(int index);

    // The implementation, for the run-time test of FileReadDescriptorImp.
    FileReadDescriptorRep* rep() const { return rep_; }

private:
    FileReadDescriptorRep* rep_;
};

// The operations behind the handle, in the order of the implementation's slots. The
// operations that the image model does not call have neutral defaults, so other
// implementations need not define them.
class IMGO_API FileReadDescriptorRep {
public:
    virtual void construct(const FileReadDescriptorRep* other) = 0;
    virtual void construct(DataStreamInterface* stream, const ImageFormatCodec* codec);
    virtual void construct(const FileSpecifier& file, const ImageFormatCodec* codec, FindFileInterface* finder);
    virtual void construct(const FileSpecifier& file, FindFileInterface* finder);
    // Reopens the file and the selected frame of a closed descriptor.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void getFileSpecifier(FileSpecifier& file);
    virtual void getDataSize(int& rows, int& columns, int& planes);
    virtual void getDataSize(Size& size) = 0;
    virtual Orientation dataOrientation() = 0;
    virtual void getOrientedSize(Size& size);
    virtual const DataModel& dataModel() = 0;
    virtual const ImageFormatCodec* formatCodec();
    virtual int numFrames();
    virtual int selectedFrame() = 0;
    virtual bool setFrame(int index) = 0;
    virtual FileReadDescriptor::MethodType loadMethod() = 0;
    virtual FormatCodecPropertySetIterator* newPropertySetIterator();
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name);
    virtual FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id);
    virtual RowProviderInterface* read() = 0;
    virtual RowProviderInterface* scaledRead(const double& scale, Resample::FilterTypes filter);
    virtual int numClosureSetFiles();
    virtual FileSpecifier getClosureSetFilename(int index);
    virtual ~FileReadDescriptorRep() = default;
};

// The codec framework's implementation. The image model, the view and the scaled
// reads use the operations below only when a descriptor's Rep is one of these.
// Test doubles derive from it and override what they fake; they keep the selected
// frame in frame_ (deleted here) and set streamFlag_ for stream descriptors.
class IMGO_API FileReadDescriptorImp : public FileReadDescriptorRep, public HeapOperators {
public:
    FileReadDescriptorImp();
    ~FileReadDescriptorImp() override;
    FileReadDescriptorImp(const FileReadDescriptorImp&) = delete;
    FileReadDescriptorImp& operator=(const FileReadDescriptorImp&) = delete;

    void construct(const FileReadDescriptorRep* other) override;
    void construct(DataStreamInterface* stream, const ImageFormatCodec* codec) override;
    void construct(const FileSpecifier& file, const ImageFormatCodec* codec, FindFileInterface* finder) override;
    void construct(const FileSpecifier& file, FindFileInterface* finder) override;
    void open() override;
    void close() override;
    void getFileSpecifier(FileSpecifier& file) override;
    void getDataSize(int& rows, int& columns, int& planes) override;
    void getDataSize(Size& size) override;
    Orientation dataOrientation() override;
    void getOrientedSize(Size& size) override;
    const DataModel& dataModel() override;
    const ImageFormatCodec* formatCodec() override;
    int numFrames() override;
    int selectedFrame() override;
    bool setFrame(int index) override;
    FileReadDescriptor::MethodType loadMethod() override;
    FormatCodecPropertySetIterator* newPropertySetIterator() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) override;
    RowProviderInterface* read() override;
    RowProviderInterface* scaledRead(const double& scale, Resample::FilterTypes filter) override;
    int numClosureSetFiles() override;
    FileSpecifier getClosureSetFilename(int index) override;

    // A new, not yet constructed implementation of the same class: the copy
    // constructor hands it the descriptor to copy (construct(other)).
    virtual FileReadDescriptorImp* newInstance() const;

    // Reopens the frame when needed (none: false). 0 always; 1, 2 and 3 as the frame's
    // access modes 1, 3 and 2; 4 when the codec supports the Association property.
    bool isLoadMethodSupported(FileReadDescriptor::MethodType method);
    bool isStream();
    // The selected frame, opening the file first when needed; owned by the descriptor.
    ReadImageFileFrameInterface* currentFrame();
    // A new provider over a rectangle of the selected frame, owned by the caller; null
    // when the frame cannot read sub-regions or the region cannot be read.
    RowProviderInterface* readRegion(const Size& size, const Offset& offset);
    bool getSubSampledSize(const Size& size, const Size& wanted, Size& first, Size& second);
    // A new provider over a rectangle delivered at the output size; null without a
    // frame; FileDescriptorException "FileReadDescriptorImp::read" code 5 when the
    // frame's iterators cannot sub-sample. Callers test isValid() on the result.
    RowProviderInterface* readSubSampled(const Size& region, const Offset& offset, const Size& output);

protected:
    // The selected frame, owned by the descriptor; null while closed.
    ReadImageFileFrameInterface* frame_ = nullptr;
    // 1 when the descriptor was built on a data stream.
    int streamFlag_ = 0;

private:
    // The specifier a codec opens and the frame it names (step "name to open").
    void resolveName(const FileSpecifier& file, FileSpecifier& name, int& frame);
    // The file (or stream) is open and the selected frame too, after reopening.
    bool haveFrame();
    DataModel* buildDataModel(DataModelAttributes::ChannelOrder order);

    FileSpecifier* file_ = nullptr;
    const ImageFormatCodec* codec_ = nullptr;
    ReadImageFileInterface* readFile_ = nullptr;
    DataModel* dataModel_ = nullptr;
    int selectedFrame_ = -1;
};

}  // namespace Imgo
