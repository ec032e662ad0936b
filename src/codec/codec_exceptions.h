// The codec framework's exceptions: FormatCodecException (codecs) and
// FileDescriptorException (read and write descriptors), thrown as heap pointers.
#pragma once

#include "runtime/exceptions.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// Raised by codecs while recognising, reading or writing a file. The codes are
// shared by every codec; each codec chooses its own message for them.
class IMGO_API FormatCodecException : public IMGOException {
public:
    enum ExceptionType : int {
        GeneralFailure = 0,                 // "Invalid Frame Attributes", "NULL parameter", ...
        RequiredPropertiesNotSet = 1,       // "Required Properties Not Set"
        InvalidRowIteratorDimensions = 2,   // "Invalid RowIterator dimensions"
        RowIteratorParametersMismatch = 3,  // "RowIterator-Set Parameters mismatch"
        ParametersSetMismatch = 4,          // "Parameters Set mismatch"
        SingleFrameOnly = 5,                // "BMP does not support multiple frames", ...
        InvalidParameter = 6,               // "Invalid Bits Per Pixel", "Invalid Color Model", "Invalid parameter"
        UnsupportedDataModel = 7,           // "Invalid bits used per pixel", "Unsupported data model", ...
        CorruptFile = 8,                    // "Corrupt image file", "NULL data"
        InvalidBitsPerPixel = 9,            // "Invalid Bits Per Pixel"
        UnsupportedModelType = 10,          // "Unsupported data model type", "Unsupported palette"
    };

    FormatCodecException(const StringBuffer& message, ExceptionType type);
    FormatCodecException(const FormatCodecException& other);
    ~FormatCodecException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

// Raised by the file read and write descriptors; the message names the
// operation that failed (or is a fixed text). Code 2 is never thrown.
class IMGO_API FileDescriptorException : public IMGOException {
public:
    enum ExceptionType : int {
        NoReadFile = 0,            // no codec, or the codec opened no read file
        UnsupportedRequest = 1,    // stream not readable by the codec; no such frame
        Unused = 2,
        NotCopyable = 3,           // copy of a stream descriptor; frame not expressible as a data model
        NotRecognised = 4,         // empty specifier, no codec recognises the file, bad output
        UnsupportedRead = 5,       // sub-sampled or scaled read the frame cannot serve
    };

    FileDescriptorException(const StringBuffer& message, ExceptionType type);
    FileDescriptorException(const FileDescriptorException& other);
    ~FileDescriptorException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

}  // namespace Imgo
