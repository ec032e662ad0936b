// Loads libpixmere.so by path as a host would, starts the toolkit and unloads the
// module again, checking that the unload tore down what the start-up made.
//   module_probe LIBRARY unload   two rounds of load, start-up, unload
//   module_probe LIBRARY exit     load and start-up, then leave the teardown to exit
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

int openDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (readdir(dir) != nullptr)
        ++count;
    closedir(dir);
    return count;
}

int fail(const char* what)
{
    std::printf("probe failed: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "unload") != 0 && std::strcmp(argv[2], "exit") != 0)) {
        std::fprintf(stderr, "usage: module_probe LIBRARY unload|exit\n");
        return 2;
    }
    const char* library = argv[1];
    const bool unload = std::strcmp(argv[2], "unload") == 0;
    const int before = openDescriptors();

    for (int round = 0; round < (unload ? 2 : 1); ++round) {
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return fail(dlerror());
        // The exported entry points by their C++ names.
        auto* services = static_cast<void**>(dlsym(handle, "gpNuHostImageAppServices"));
        auto getServices = reinterpret_cast<void* (*)()>(dlsym(handle, "_Z25getNuHostImageAppServicesv"));
        auto getSession = reinterpret_cast<void* (*)()>(dlsym(handle, "_Z20zqimgoGetImgoSessionv"));
        if (services == nullptr || getServices == nullptr || getSession == nullptr)
            return fail("an entry point is missing");
        if (*services != nullptr)
            return fail("the services object exists before the first call");
        void* first = getServices();
        if (first == nullptr || first != *services || getServices() != first)
            return fail("the services object is not the one published");
        if (getSession() == nullptr)
            return fail("no session");
        if (openDescriptors() <= before)
            return fail("the start-up opened no paging file");
        if (!unload) {
            std::printf("started\n");
            return 0;
        }
        dlclose(handle);
        if (void* still = dlopen(library, RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(still);
            return fail("the module stayed loaded");
        }
        if (openDescriptors() != before)
            return fail("the unload left descriptors open");
    }
    std::printf("unloaded\n");
    return 0;
}
