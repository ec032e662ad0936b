// The exceptions of images: ImageException (operations on a built image) and
// ImageConstructionException (building one). Thrown as heap pointers.
#pragma once

#include "runtime/exceptions.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

class IMGO_API ImageException : public IMGOException {
public:
    enum ExceptionType : int {
        RegionOutOfBounds = 0,     // "Image::read: Region Out Of Bounds", "Image::createContext: ..."
        IncompatibleModels = 1,    // "TiledImage::paste", "TiledImage::setDataModel", ...
        NotSupported = 2,          // "StaticImage::addReactor", ...
        BlendNeedsRgb = 3,         // "TiledImage:blend" (one colon)
        ClearColorType = 4,        // "TiledImage::setClearColor"
        NotConstructed = 5,        // "Attempted access of a non-constructed image"
        CorruptData = 6,           // "The data is corrupted."
    };
    ImageException(const StringBuffer& message, ExceptionType type);
    ImageException(const ImageException& other);
    ~ImageException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

class IMGO_API ImageConstructionException : public IMGOException {
public:
    enum ExceptionType : int {
        IncompatibleTileSize = 0,
        ClearColorType = 1,
        BadSize = 2,             // not positive, too large, or too many tile rows or columns
        UnsupportedSource = 3,   // "Image::Image", "Image::operator=", "TiledImage::construct"
        SourceNotLockable = 4,
        StorageUnavailable = 5,  // no page table, or data not available
        RowStrideTooSmall = 6,
        NothingToRead = 7,       // no buffer, or no frame to read
    };
    ImageConstructionException(const StringBuffer& message, ExceptionType type);
    ImageConstructionException(const ImageConstructionException& other);
    ~ImageConstructionException() override;
    virtual ExceptionType getExceptionType() const;

private:
    ExceptionType type_;
};

// Throw helpers with ASCII messages.
[[noreturn]] void throwImageException(const char* message, ImageException::ExceptionType type);
[[noreturn]] void throwConstructionException(const char* message, ImageConstructionException::ExceptionType type);

}  // namespace Imgo
