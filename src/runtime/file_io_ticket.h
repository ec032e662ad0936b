// FileIOTicket: the handle of one asynchronous positioned read or write of the
// runtime layer; the caller waits on it and gives it back with releaseTicket.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API FileIOTicket {
public:
    enum State : int {
        NotPending = 0,
        Complete = 1,
        Pending = 2,
    };
    enum Status : int {
        Issued = 0,
        NotIssued = 1,  // free, released, unknown file, refused or failed request
    };

    virtual ~FileIOTicket() = default;
    virtual void* buffer() = 0;
    // True when the request completed in full before the timeout (milliseconds).
    virtual bool wait(unsigned int timeoutMs) = 0;
    virtual bool wait() = 0;
    virtual int state() = 0;
    virtual int status() = 0;
};

}  // namespace Imgo
