// The image handle: choosing the body kind on copy and assignment, registering
// bodies with the session while they live, and the forwarded operations.
#include "image/image.h"

#include "image/image_exceptions.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "image/static_image.h"
#include "image/tiled_image.h"
#include "runtime/session.h"

namespace Imgo {

namespace {

enum class BodyKind { Tiled, Static, Empty, Other };

// dynamic_cast of a null pointer gives null, so a missing body comes out as Other; callers that
// treat it differently from an unknown body test the pointer themselves.
BodyKind kindOf(const ImageRep* body)
{
    if (dynamic_cast<const TiledImage*>(body) != nullptr)
        return BodyKind::Tiled;
    if (dynamic_cast<const StaticImage*>(body) != nullptr)
        return BodyKind::Static;
    if (dynamic_cast<const NullImageImp*>(body) != nullptr)
        return BodyKind::Empty;
    return BodyKind::Other;
}

}  // namespace

// Takes a bare body and runs its construct step through the callable, so all body kinds share one
// cleanup path. Registration comes last: a body whose construct threw is deleted without the
// session having been told of it.
template <class Build>
ImageRep* Image::build(ImageRep* body, Build&& construct)
{
    // Any exception, whatever its class, frees the half-built body.
    try {
        construct(body);
    } catch (...) {
        delete body;
        throw;
    }
    IMGOSession::instance()->registerImage(body);
    return body;
}

// An empty image still has a registered body, so rep_ is not null here; paste therefore tests for
// both forms of emptiness.
Image::Image() : rep_(build(new NullImageImp, [](ImageRep*) {})) {}

// Unlike build, this runs no construct step. A null body is accepted and leaves the image without
// one.
Image::Image(ImageRep* body) : rep_(body)
{
    if (rep_ != nullptr)
        IMGOSession::instance()->registerImage(rep_);
}

Image::Image(FileReadDescriptor& file, DataModel::TileSize tileSize)
    : rep_(build(new TiledImage, [&](ImageRep* body) { body->construct(file, tileSize); }))
{
}

// rep_ starts as null through its member initializer, so a source without a body yields a copy
// without one.
Image::Image(const Image& other)
{
    switch (kindOf(other.rep_)) {
    case BodyKind::Tiled:
        rep_ = build(new TiledImage, [&](ImageRep* body) { body->construct(other.rep_); });
        break;
    case BodyKind::Static:
        // A copy never shares the caller's buffer: its pixels move into tiles.
        rep_ = build(new TiledImage, [&](ImageRep* body) {
            body->construct(other.rep_->read(other.rep_->size(), Offset(0, 0)), RowsTopDown, DataModel::TileAuto);
        });
        break;
    case BodyKind::Empty:
        rep_ = build(new NullImageImp, [](ImageRep*) {});
        break;
    case BodyKind::Other:
        if (other.rep_ == nullptr)
            break;
        throwConstructionException("Image::Image", ImageConstructionException::UnsupportedSource);
    }
}

Image::Image(const Size& size, const DataModel* model, ImagePixel clear, DataModel::TileSize tileSize)
    : rep_(build(new TiledImage, [&](ImageRep* body) { body->construct(size, model, clear, tileSize); }))
{
}

Image::Image(RowProviderInterface* provider, Orientation orientation, DataModel::TileSize tileSize)
{
    // Until construct is called nobody else has taken the provider, so a failed allocation must
    // delete it here. From the call on, it belongs to the body.
    TiledImage* body = nullptr;
    try {
        body = new TiledImage;
    } catch (...) {
        delete provider;
        throw;
    }
    rep_ = build(body, [&](ImageRep* b) { b->construct(provider, orientation, tileSize); });
}

Image::Image(RowProviderInterface* provider, DataModel::TileSize tileSize)
    : Image(provider, RowsTopDown, tileSize)
{
}

Image::Image(void* buffer, int bufferBytes, int rowStride, const Size& size, const DataModel* model)
    : rep_(build(new StaticImage,
                 [&](ImageRep* body) { body->construct(buffer, bufferBytes, rowStride, size, model); }))
{
}

Image::~Image()
{
    if (rep_ == nullptr)
        return;
    // The session may already be gone when an image dies, so it is looked up without insisting on
    // one. Unregistering precedes the delete, so the session keeps no pointer to a freed body.
    if (IMGOSession* session = IMGOSession::instanceIfAny())
        session->unregisterImage(rep_);
    delete rep_;
}

// Expects a body that build has already registered, or null, and does not register it again.
void Image::replaceBody(ImageRep* body)
{
    if (rep_ != nullptr) {
        IMGOSession::instance()->unregisterImage(rep_);
        delete rep_;
    }
    rep_ = body;
}

// The new body is finished before replaceBody frees the old one. A throw thus leaves this image
// untouched, and self-assignment works because the source body is still alive while it is being
// shared.
Image& Image::operator=(const Image& other)
{
    ImageRep* body = nullptr;
    switch (kindOf(other.rep_)) {
    case BodyKind::Tiled:
        body = build(new TiledImage, [&](ImageRep* b) { b->construct(other.rep_); });
        break;
    case BodyKind::Empty:
        body = build(new NullImageImp, [](ImageRep*) {});
        break;
    // Static sources are refused here, although the copy constructor moves their pixels into
    // tiles. A null source also lands here and passes on with body still null.
    case BodyKind::Static:
    case BodyKind::Other:
        if (other.rep_ != nullptr)
            throwConstructionException("Image::operator=", ImageConstructionException::UnsupportedSource);
        break;
    }
    replaceBody(body);
    return *this;
}

// Same order as above: a provider that fails while being read costs this image nothing, since its
// old body goes last.
Image& Image::operator=(RowProviderInterface* provider)
{
    TiledImage* fresh = nullptr;
    try {
        fresh = new TiledImage;
    } catch (...) {
        delete provider;
        throw;
    }
    ImageRep* body = build(fresh, [&](ImageRep* b) { b->construct(provider, RowsTopDown, DataModel::TileAutoAlt); });
    replaceBody(body);
    return *this;
}

bool Image::operator==(const Image& other) const
{
    // Two images without a body are equal, and one without never equals one with.
    // Default-constructed images have a body and go on to isEqual.
    if (rep_ == nullptr || other.rep_ == nullptr)
        return rep_ == other.rep_;
    return rep_->isEqual(other.rep_);
}

void* Image::getUserBuffer() const
{
    return rep_ != nullptr ? rep_->getUserBuffer() : nullptr;
}

void Image::paste(RowProviderInterface* provider, const Offset& offset, bool useTransparency)
{
    if (rep_ == nullptr || dynamic_cast<NullImageImp*>(rep_) != nullptr) {
        delete provider;
        throwImageException("Attempted access of a non-constructed image", ImageException::NotConstructed);
    }
    rep_->paste(provider, offset, useTransparency);
}

}  // namespace Imgo
