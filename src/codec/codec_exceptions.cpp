// Exception classes of the codec framework.
// Both carry a message (in the base) and their own ExceptionType code.
#include "codec/codec_exceptions.h"

namespace Imgo {

FormatCodecException::FormatCodecException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
FormatCodecException::FormatCodecException(const FormatCodecException& other)
    : IMGOException(other), type_(other.type_) {}
FormatCodecException::~FormatCodecException() = default;
FormatCodecException::ExceptionType FormatCodecException::getExceptionType() const { return type_; }

FileDescriptorException::FileDescriptorException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
FileDescriptorException::FileDescriptorException(const FileDescriptorException& other)
    : IMGOException(other), type_(other.type_) {}
FileDescriptorException::~FileDescriptorException() = default;
FileDescriptorException::ExceptionType FileDescriptorException::getExceptionType() const { return type_; }

}  // namespace Imgo
