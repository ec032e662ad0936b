// The kit's file stream: a read-only byte stream over a file, with a read buffer.
// JPEG 2000 views read their codestream through one; subclasses narrow it to a part
// of the file (a segment of a container) by overriding Seek.
#pragma once

#include <cstdint>
#include <memory>

#include "ecwkit/ncs_kit.h"

class CNCSJPCFileIOStream {
public:
    CNCSJPCFileIOStream();
    CNCSJPCFileIOStream(const CNCSJPCFileIOStream&) = delete;
    CNCSJPCFileIOStream& operator=(const CNCSJPCFileIOStream&) = delete;
    virtual ~CNCSJPCFileIOStream();

    // Opens the file (UTF-16 path) for reading; writing is not available. The stream's
    // size becomes the file's size unless a subclass has set one.
    virtual CNCSError Open(const char16_t* path, bool write);
    virtual CNCSError Close();
    // True when the stream holds no error afterwards.
    virtual bool Seek(std::int64_t offset, EcwKit::StreamOrigin origin);
    virtual std::int64_t Tell();
    virtual std::int64_t Size();
    // Reads up to count bytes at the position, never past Size(); the bytes read, 0 at
    // the end, -1 on a failure (the error is kept).
    virtual std::int64_t Read(void* buffer, std::int64_t count);

    const CNCSError& GetError() const { return error_; }
    bool IsOpen() const { return handle_ >= 0; }

    // The file primitives: the new or present file position, -1 on failure.
    static std::int64_t FileSeek(int handle, std::int64_t position, EcwKit::StreamOrigin origin);
    static std::int64_t FileTell(int handle);

protected:
    // Drops what the buffer holds (nothing is written by this stream).
    void FlushBuffer();

    int handle_ = -1;
    // Stream byte 0 sits at this file offset.
    std::int64_t fileBase_ = 0;
    // The stream's size; -1 until known.
    std::int64_t size_ = -1;
    // The position within the stream.
    std::int64_t position_ = 0;
    std::uint32_t bufferSize_;
    CNCSError error_;

private:
    std::unique_ptr<unsigned char[]> buffer_;
    std::int64_t bufferStart_ = 0;  // stream position of buffer_[0]
    std::int64_t bufferLength_ = 0;
};
