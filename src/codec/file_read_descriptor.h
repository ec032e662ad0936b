// Imgo::FileReadDescriptor: the handle through which file-backed images and views
// reach an image file, its Rep interface and the codec framework's implementation
// class, whose direct operations the image model and the transforms use.
#pragma once

#include "image/orientation.h"
#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class DataModel;
class FileReadDescriptorRep;
class ReadImageFileFrameInterface;
class RowProviderInterface;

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
    // A second descriptor on the same file and codec, which reopens the file on its
    // own; defined with the codec framework.
    // A descriptor whose Rep is not a FileReadDescriptorImp cannot be copied:
    // FileDescriptorException "FileReadDescriptor::FileReadDescriptor" code 3.
    FileReadDescriptor(const FileReadDescriptor& other);
    FileReadDescriptor& operator=(const FileReadDescriptor&) = delete;
    // Closes the file if open and releases the codec objects.
    ~FileReadDescriptor();

    void close() const;
    void getDataSize(Size& size) const;
    Orientation dataOrientation() const;
    const DataModel& dataModel() const;
    int selectedFrame() const;
    bool setFrame(int index);
    MethodType loadMethod();
    // A new provider over all rows of the selected frame, owned by the caller; null
    // when the frame cannot be read.
    RowProviderInterface* read();

    // The implementation, for the run-time test of FileReadDescriptorImp.
    FileReadDescriptorRep* rep() const { return rep_; }

private:
    FileReadDescriptorRep* rep_;
};

// The operations behind the handle, in the order of the implementation's slots;
// the codec framework declares the remaining ones in their places.
class IMGO_API FileReadDescriptorRep {
public:
    virtual void construct(const FileReadDescriptorRep* other) = 0;
    // Reopens the file and the selected frame of a closed descriptor.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void getDataSize(Size& size) = 0;
    virtual Orientation dataOrientation() = 0;
    virtual const DataModel& dataModel() = 0;
    virtual int selectedFrame() = 0;
    virtual bool setFrame(int index) = 0;
    virtual FileReadDescriptor::MethodType loadMethod() = 0;
    virtual RowProviderInterface* read() = 0;
    virtual ~FileReadDescriptorRep() = default;
};

// The codec framework's implementation. The image model, the view and the scaled
// reads use the operations below only when a descriptor's Rep is one of these.
class IMGO_API FileReadDescriptorImp : public FileReadDescriptorRep, public HeapOperators {
public:
    // Reopens the frame when needed (none: false). 0 always; 1, 2 and 3 as the
    // frame's access modes 1, 3 and 2.
    bool isLoadMethodSupported(FileReadDescriptor::MethodType method);
    bool isStream();
    // The selected frame, opening the file first when needed; owned by the descriptor.
    ReadImageFileFrameInterface* currentFrame();
    // A new, not yet constructed implementation of the same class: the copy
    // constructor hands it the descriptor to copy.
    virtual FileReadDescriptorImp* newInstance() const = 0;
    // A new provider over a rectangle of the selected frame, owned by the caller.
    RowProviderInterface* readRegion(const Size& size, const Offset& offset);
    bool getSubSampledSize(const Size& size, const Size& wanted, Size& first, Size& second);
    RowProviderInterface* readSubSampled(const Size& region, const Offset& offset, const Size& output);

protected:
    // The selected frame (owned by the descriptor), null while closed.
    ReadImageFileFrameInterface* frame_ = nullptr;
    // 1 when the descriptor was built on a data stream.
    int streamFlag_ = 0;
};

}  // namespace Imgo
