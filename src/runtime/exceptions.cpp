// Exception classes of the runtime layer.
#include "runtime/exceptions.h"

namespace Imgo {

IMGOException::IMGOException() = default;

IMGOException::IMGOException(const StringBuffer& message)
{
    message_.set(message);
}

// Unlike the minimal form (an empty copy), a copy keeps the message: nothing
// relies on the message being lost, and a handler that copies should see it.
IMGOException::IMGOException(const IMGOException& other) : message_(other.message_) {}

IMGOException::~IMGOException() = default;

const StringBuffer* IMGOException::getMessage() const { return &message_; }

IMGOSettingsException::IMGOSettingsException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
IMGOSettingsException::IMGOSettingsException(const IMGOSettingsException& other)
    : IMGOException(other), type_(other.type_) {}
IMGOSettingsException::~IMGOSettingsException() = default;
IMGOSettingsException::ExceptionType IMGOSettingsException::getExceptionType() const { return type_; }

FileIOException::FileIOException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
FileIOException::FileIOException(const FileIOException& other)
    : IMGOException(other), type_(other.type_) {}
FileIOException::~FileIOException() = default;
FileIOException::ExceptionType FileIOException::getExceptionType() const { return type_; }

SystemException::SystemException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
SystemException::~SystemException() = default;
SystemException::ExceptionType SystemException::getExceptionType() const { return type_; }

}  // namespace Imgo
