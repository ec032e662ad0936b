// The resource-library loader: dlopen of an absolute path in a locale folder,
// strings read through the library's load-string export.
#include "zqdb/zq_resource_instance.h"

#include <dlfcn.h>

#include <cctype>
#include <mutex>
#include <vector>

#include "runtime/unicode.h"

namespace {

// Finds a resource library on disk, loads it and reads strings from it by id. Each constructor
// runs load(), which turns the file name into a library name, joins it to the search directory and
// locale folder, opens it and looks up the export that tryLoadString later calls. Failure leaves
// the object unloaded rather than throwing an error of its own. The search directory is shared by
// the whole process, and a change affects only instances constructed afterwards.
std::mutex g_directoryMutex;
std::string g_searchDirectory;

std::string moduleDirectory()
{
    Dl_info info{};
    // Asking for the address of this very function yields the module that contains it, wherever
    // that is installed.
    if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// "PixmereRes.dll" -> "PixmereRes.so"; a name that is not a plain file name is refused.
std::string libraryName(const char16_t* fileName)
{
    if (fileName == nullptr)
        return {};
    std::string name = Imgo::utf16ToFileName(fileName);
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return {};
    const std::string dll = ".dll";
    // Strictly longer, so a bare ".dll" is not stripped to nothing. The comparison ignores case:
    // "Res.DLL" becomes "Res.so".
    if (name.size() > dll.size()) {
        std::string tail = name.substr(name.size() - dll.size());
        for (char& c : tail)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (tail == dll)
            name.erase(name.size() - dll.size());
    }
    return name + ".so";
}

}  // namespace

void ZqRxResourceInstance::setSearchDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    g_searchDirectory = directory;
}

std::string ZqRxResourceInstance::searchDirectory()
{
    {
        std::lock_guard<std::mutex> lock(g_directoryMutex);
        if (!g_searchDirectory.empty())
            return g_searchDirectory;
    }
    return moduleDirectory();
}

ZqRxResourceInstance::ZqRxResourceInstance(const ZqLocale& locale, const char16_t* fileName)
{
    load(locale.name(), fileName);
}

ZqRxResourceInstance::ZqRxResourceInstance(const char16_t* fileName)
{
    load({}, fileName);
}

ZqRxResourceInstance::~ZqRxResourceInstance()
{
    if (handle_)
        dlclose(handle_);
}

void ZqRxResourceInstance::load(const std::string& localeName, const char16_t* fileName)
{
    const std::string name = libraryName(fileName);
    // A locale name is a folder name, never a path.
    if (name.empty() || localeName.find('/') != std::string::npos || localeName == "." || localeName == "..")
        return;
    const std::string directory = searchDirectory();
    if (directory.empty())
        return;
    // Set before the open, so path() still names a library that failed to load; a name refused
    // above leaves it empty.
    path_ = directory + "/" + (localeName.empty() ? std::string() : localeName + "/") + name;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
    // library's symbols out of the lookups of libraries loaded afterwards.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
        return;
    loadString_ = reinterpret_cast<LoadString>(dlsym(handle_, "pixmereResLoadString"));
    // A library without the export is closed at once, so a kept handle_ implies a usable
    // loadString_.
    if (loadString_ == nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

bool ZqRxResourceInstance::tryLoadString(int id, ZqString& text) const
{
    text.clear();
    if (loadString_ == nullptr || id < 0)
        return false;
    // Grow the buffer until the string fits with room to spare.
    std::vector<char16_t> buffer(256);
    for (;;) {
        const int n = loadString_(static_cast<unsigned>(id), buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0)
            return false;
        // A cut string fills the buffer to size - 1, so 255 units in a buffer of 256 may be
        // incomplete and are read again with 512.
        if (size_t(n) < buffer.size() - 1) {
            text = std::u16string_view(buffer.data(), size_t(n));
            return true;
        }
        // At 1048576 units the text is taken as it is, which bounds the loop.
        if (buffer.size() >= (1u << 20)) {
            text = std::u16string_view(buffer.data(), size_t(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}
