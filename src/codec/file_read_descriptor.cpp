// FileReadDescriptor: the handle's forwarding to its implementation, which it owns
// and deletes with itself.
#include "codec/file_read_descriptor.h"

namespace Imgo {

FileReadDescriptor::FileReadDescriptor(FileReadDescriptorRep* rep) : rep_(rep) {}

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

}  // namespace Imgo
