// The image registry of the session and the tile caches of its images. The session
// holds image bodies by name only; the parts that look inside them live here.
#include "image/image.h"
#include "image/image_rep.h"
#include "image/tiled_image.h"
#include "runtime/locks.h"
#include "runtime/session.h"

namespace Imgo {

// ---- the image registry ----

void IMGOSession::registerImage(ImageRep* body)
{
    auto* imp = dynamic_cast<ImageImp*>(body);
    if (imp == nullptr)
        return;
    LockedSlotArrayGuard guard(&images_);
    imp->setRegistrationIndex(int(images_.add(imp)));
}

void IMGOSession::unregisterImage(ImageRep* body)
{
    auto* imp = dynamic_cast<ImageImp*>(body);
    if (imp == nullptr)
        return;
    LockedSlotArrayGuard guard(&images_);
    const int index = imp->registrationIndex();
    // Only the slot that holds this very body is emptied.
    if (index >= 0 && images_.at(unsigned(index)) == static_cast<void*>(imp))
        images_.removeAt(unsigned(index));
}

ImageRep* IMGOSession::registeredImage(int n)
{
    if (n < 0)
        return nullptr;
    LockedSlotArrayGuard guard(&images_);
    return static_cast<ImageImp*>(images_.liveEntry(unsigned(n)));
}

int IMGOSession::numRegisteredImages()
{
    LockedSlotArrayGuard guard(&images_);
    return int(images_.numLive());
}

void IMGOSession::forEachRegisteredImage(void (*visit)(ImageRep* body, void* context), void* context)
{
    LockedSlotArrayGuard guard(&images_);
    for (unsigned int i = 0; i < images_.numSlots(); ++i)
        if (void* entry = images_.at(i))
            visit(static_cast<ImageImp*>(entry), context);
}

// ---- tile caches ----

void IMGOSession::clearTileCache(const Image& image)
{
    // Only tiled bodies keep a tile cache, and they clear it themselves; every other
    // body is left alone.
    MutexLockGuard guard(sessionLock_);
    if (auto* tiled = dynamic_cast<TiledImage*>(image.imageRep()))
        tiled->clearTileCache();
}

void IMGOSession::clearTileCaches()
{
    MutexLockGuard guard(sessionLock_);
    forEachRegisteredImage(
        [](ImageRep* body, void*) {
            if (auto* tiled = dynamic_cast<TiledImage*>(body))
                tiled->releaseSharedReadContext();
        },
        nullptr);
}

void hackClearImgoTileCacheForApplyAffine()
{
    if (IMGOSession* session = IMGOSession::instanceIfAny())
        session->clearTileCaches();
}

}  // namespace Imgo
