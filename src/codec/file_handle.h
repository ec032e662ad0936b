// Imgo::FileHandleInterface: an exported interface of an open file for hosts and
// plug-ins that pass files around by handle; nothing in the toolkit implements or
// calls it.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class FileSpecifier;

class IMGO_API FileHandleInterface {
public:
    virtual ~FileHandleInterface() = default;
    // mode as DataStreamInterface::Mode.
    virtual bool open(const FileSpecifier& file, int mode) = 0;
    virtual void close() = 0;
    // bytesRead is -1 at the end of the file.
    virtual void read(int bytes, unsigned char* buffer, int& bytesRead) = 0;
    virtual bool write(int bytes, const unsigned char* buffer) = 0;
    // Origins as SeekableDataStreamInterface::Origin; the new position, -1 on failure.
    virtual long long seek(long long offset, int origin) = 0;
    virtual long long size() = 0;
};

}  // namespace Imgo
