// FormatStreamIo: the buffered file stream that codecs read and write through,
// and the file-name tests isReadableFile and canCreateFile.
#pragma once

#include "codec/data_stream.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"

// One 8192-byte buffer serves reading and writing; requests of a whole buffer
// or more go straight to the file. Positions are 64-bit inside; the 32-bit
// seek answers -1 (and does not move) when a position does not fit an int.
class IMGO_API FormatStreamIo : public Imgo::SeekableDataStreamInterface {
public:
    static constexpr int kBufferSize = 8192;

    FormatStreamIo();
    // Opens the file for reading; the exceptions of openFile leave the constructor.
    explicit FormatStreamIo(const Imgo::FileSpecifier& file);
    FormatStreamIo(const FormatStreamIo&) = delete;
    FormatStreamIo& operator=(const FormatStreamIo&) = delete;
    ~FormatStreamIo() override;

    void read(int bytes, unsigned char* buffer, int& bytesRead) override;
    bool write(int bytes, const unsigned char* buffer) override;
    bool open(int mode) override;
    bool rewind() override;
    void close() override;
    int seek(int offset, int origin) override;
    long long seek64(long long offset, int origin) override;

    // Opens the specifier's path: for writing a new file (an existing one is an
    // error), for reading an existing regular file. Does nothing on an open
    // stream. Failures throw Imgo::IMGOException with a fixed text and leave the
    // stream closed.
    virtual void openFile(const Imgo::FileSpecifier& file, bool forWrite);

protected:
    // Writes the pending bytes; false when not writing or when a write fails.
    bool flush();

private:
    long long position() const;
    long long targetOf(long long offset, int origin) const;
    void emptyBuffer();

    int descriptor_ = -1;
    int mode_ = 0;  // 0 closed, 1 reading, 2 writing
    unsigned char* cursor_;
    int available_ = 0;  // reading: bytes of the buffer not yet delivered
    int space_ = kBufferSize;  // writing: free bytes of the buffer
    int filled_ = 0;  // reading: bytes the last refill brought
    unsigned char buffer_[kBufferSize];
};

namespace Imgo {

// True for a plain path (type 0) whose file exists and may be read.
IMGO_API bool isReadableFile(const FileSpecifier& file);
// True when a new file of that name can be created: it is created exclusively
// and removed again. An existing file answers false and is left alone.
IMGO_API bool canCreateFile(const FileSpecifier& file);

}  // namespace Imgo
