// FileReadDescriptor: the handle's forwarding to its implementation, which it owns
// and deletes with itself, its copy, and the implementation's frame queries.
#include "codec/file_read_descriptor.h"

#include "codec/codec_exceptions.h"
#include "codec/read_image_file_frame.h"

namespace Imgo {

FileReadDescriptor::FileReadDescriptor(FileReadDescriptorRep* rep) : rep_(rep) {}

FileReadDescriptor::FileReadDescriptor(const FileReadDescriptor& other) : rep_(nullptr)
{
    auto* imp = dynamic_cast<FileReadDescriptorImp*>(other.rep_);
    if (imp == nullptr)
        throw new FileDescriptorException(AsciiStringBuffer("FileReadDescriptor::FileReadDescriptor"),
                                          FileDescriptorException::NotCopyable);
    FileReadDescriptorImp* copy = imp->newInstance();
    try {
        copy->construct(imp);
    } catch (...) {
        delete copy;
        throw;
    }
    rep_ = copy;
}

FileReadDescriptor::~FileReadDescriptor()
{
    delete rep_;
}

void FileReadDescriptor::close() const { rep_->close(); }
void FileReadDescriptor::getDataSize(Size& size) const { rep_->getDataSize(size); }
Orientation FileReadDescriptor::dataOrientation() const { return rep_->dataOrientation(); }
const DataModel& FileReadDescriptor::dataModel() const { return rep_->dataModel(); }
int FileReadDescriptor::selectedFrame() const { return rep_->selectedFrame(); }
bool FileReadDescriptor::setFrame(int index) { return rep_->setFrame(index); }
FileReadDescriptor::MethodType FileReadDescriptor::loadMethod() { return rep_->loadMethod(); }
RowProviderInterface* FileReadDescriptor::read() { return rep_->read(); }

ReadImageFileFrameInterface* FileReadDescriptorImp::currentFrame()
{
    if (frame_ == nullptr)
        open();
    return frame_;
}

bool FileReadDescriptorImp::isStream() { return streamFlag_ != 0; }

bool FileReadDescriptorImp::isLoadMethodSupported(FileReadDescriptor::MethodType method)
{
    ReadImageFileFrameInterface* frame = currentFrame();
    if (frame == nullptr)
        return false;
    switch (method) {
    case FileReadDescriptor::SequentialRows: return true;
    case FileReadDescriptor::DirectTileReads: return frame->isAccessModeSupported(1);
    case FileReadDescriptor::SubSampledReads: return frame->isAccessModeSupported(3);
    case FileReadDescriptor::SubRegionReads: return frame->isAccessModeSupported(2);
    default: return false;
    }
}

}  // namespace Imgo
