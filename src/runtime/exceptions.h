// The toolkit's exceptions: IMGOException and the subclasses of the runtime layer.
// All are created with new, thrown as pointers and deleted by the handler.
#pragma once

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

class IMGO_API IMGOException {
public:
    IMGOException();
    explicit IMGOException(const StringBuffer& message);
    IMGOException(const IMGOException& other);
    IMGOException& operator=(const IMGOException&) = delete;

    virtual ~IMGOException();
    virtual const StringBuffer* getMessage() const;

private:
    StringBuffer message_;
};

// Errors of the session and its settings (thrown as IMGOException*).
class IMGO_API IMGOSettingsException : public IMGOException {
public:
    enum ExceptionType : int {
        CalledAfterImagesLoaded = 0,  // "Must be called before loading any images"
        NotInitialized = 2,           // "Session probably not initialized correctly if at all."
    };
    IMGOSettingsException(const StringBuffer& message, ExceptionType type);
    IMGOSettingsException(const IMGOSettingsException& other);
    ~IMGOSettingsException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

// Errors of file input and output (side-file writers and the file layer).
class IMGO_API FileIOException : public IMGOException {
public:
    enum ExceptionType : int {
        // "File Create Error", "Write file error", "Unknown Error": a side file
        // (world file, resource file) could not be created or written.
        SideFileWriteFailed = 5,
    };
    FileIOException(const StringBuffer& message, ExceptionType type);
    FileIOException(const FileIOException& other);
    ~FileIOException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

// Missing or failing system resources (paging space, paging I/O).
class IMGO_API SystemException : public IMGOException {
public:
    enum ExceptionType : int {
        InvalidPageVolume = 2,     // "Invalid Page Volume"
        PagingFileIOFailed = 3,    // "Paging file read failed." / "Paging file write failed."
        PagingSpaceExhausted = 4,  // "Paging space exhausted."
    };
    SystemException(const StringBuffer& message, ExceptionType type);
    ~SystemException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

}  // namespace Imgo
