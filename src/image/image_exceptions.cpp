// ImageException and ImageConstructionException, with the throw helpers the
// image bodies use.
#include "image/image_exceptions.h"

namespace Imgo {

// Both classes here derive directly from IMGOException, so a handler for ImageException pointers
// does not catch construction failures.
ImageException::ImageException(const StringBuffer& message, ExceptionType type) : IMGOException(message), type_(type) {}
ImageException::ImageException(const ImageException& other) : IMGOException(other), type_(other.type_) {}
ImageException::~ImageException() = default;
ImageException::ExceptionType ImageException::getExceptionType() const { return type_; }

// The type numbers are separate from those of ImageException: 1 is ClearColorType here but
// IncompatibleModels there.
ImageConstructionException::ImageConstructionException(const StringBuffer& message, ExceptionType type)
    : IMGOException(message), type_(type) {}
ImageConstructionException::ImageConstructionException(const ImageConstructionException& other)
    : IMGOException(other), type_(other.type_) {}
ImageConstructionException::~ImageConstructionException() = default;
ImageConstructionException::ExceptionType ImageConstructionException::getExceptionType() const { return type_; }

void throwImageException(const char* message, ImageException::ExceptionType type)
{
    // What is thrown is a pointer to a heap object. Handlers must catch a pointer, to this class
    // or to IMGOException, and delete it.
    throw new ImageException(AsciiStringBuffer(message), type);
}

void throwConstructionException(const char* message, ImageConstructionException::ExceptionType type)
{
    throw new ImageConstructionException(AsciiStringBuffer(message), type);
}

}  // namespace Imgo
