// Byte streams that codecs read and write: DataStreamInterface (sequential)
// and SeekableDataStreamInterface (adds positioning).
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API DataStreamInterface {
public:
    enum Mode : int { Read = 1, Write = 2 };

    virtual ~DataStreamInterface() = default;
    // Reads up to bytes; bytesRead is -1 at the end of the data or when the
    // stream is not open for reading. Nothing happens for bytes <= 0.
    virtual void read(int bytes, unsigned char* buffer, int& bytesRead) = 0;
    virtual bool write(int bytes, const unsigned char* buffer) = 0;
    virtual bool open(int mode) = 0;
    // Reading: back to the first byte. Writing: pending bytes go to the file.
    virtual bool rewind() = 0;
    virtual void close() = 0;
};

class IMGO_API SeekableDataStreamInterface : public DataStreamInterface {
public:
    // Origins of seek. Note the order: 1 is the end, 2 the current position
    // (the C library's SEEK_CUR and SEEK_END are the other way round).
    enum Origin : int { FromStart = 0, FromEnd = 1, FromCurrent = 2 };

    // Answers the new position; seek(0, FromCurrent) asks the position.
    // -1 when the position cannot be expressed in an int.
    virtual int seek(int offset, int origin) = 0;
    // The same with 64-bit offsets and positions (-1 on failure). The default
    // serves streams that only know 32-bit positions.
    virtual long long seek64(long long offset, int origin);
};

}  // namespace Imgo
