// The process's session pointer and its lookup.
#include "runtime/session.h"

#include <atomic>

#include "runtime/exceptions.h"

namespace Imgo {

namespace {
std::atomic<IMGOSession*> g_session{nullptr};
}  // namespace

IMGOSession* IMGOSession::instance()
{
    IMGOSession* session = g_session.load(std::memory_order_acquire);
    if (session == nullptr)
        throw static_cast<IMGOException*>(new IMGOSettingsException(
            AsciiStringBuffer("Session probably not initialized correctly if at all."),
            IMGOSettingsException::NotInitialized));
    return session;
}

IMGOSession* IMGOSession::instanceIfAny()
{
    return g_session.load(std::memory_order_acquire);
}

void IMGOSession::publishInstance(IMGOSession* session)
{
    g_session.store(session, std::memory_order_release);
}

}  // namespace Imgo
