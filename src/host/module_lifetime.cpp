// The module's load and unload: the library constructor and destructor stand where
// a Windows module has its process attach and detach notifications.
#include "host/host_services_imp.h"

namespace {

__attribute__((constructor)) void pixmereModuleLoad()
{
    Imgo::HostModule::processAttach();
}

// Runs when the library is unloaded (before its statics are destroyed); at process
// exit the teardown has already run from the exit handler made at start-up.
__attribute__((destructor)) void pixmereModuleUnload()
{
    Imgo::HostModule::processDetach();
}

}  // namespace
