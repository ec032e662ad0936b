// Plug-in codecs: the registry key that lists them, the checks on each listed path,
// and the loading, version check, registration and outcome report of each library.
#include "host/plugin_codecs.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include "codec/image_format_codec.h"
#include "host/host_services_imp.h"
#include "host/plugin_entry_points.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace Imgo::PluginCodecs {

std::u16string subkeyForProductRoot(const std::u16string& root)
{
    const size_t slash = root.rfind(u'\\');
    std::u16string subkey = slash == std::u16string::npos ? std::u16string() : root.substr(0, slash);
    subkey += u"\\Pixmere";
    return subkey;
}

std::u16string pathFromValueData(const unsigned char* data, unsigned long dataSize)
{
    std::u16string path;
    if (data == nullptr)
        return path;
    // The data need not hold a terminator: it ends at its size in any case.
    const unsigned long units = dataSize / sizeof(char16_t);
    for (unsigned long i = 0; i < units; ++i) {
        const char16_t unit = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit == 0)
            break;
        path.push_back(unit);
    }
    return path;
}

bool isLoadablePluginPath(const std::string& utf8Path)
{
    // No search path: a bare or relative name would load whatever the working
    // directory or the loader's search list holds.
    if (utf8Path.empty() || utf8Path.front() != '/')
        return false;
    struct stat st {};
    if (::stat(utf8Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & S_IWOTH) == 0;
}

}  // namespace Imgo::PluginCodecs

namespace {

using namespace Imgo::PluginCodecs;

// The root the host's UserData library reports, when that library is already in
// the process; empty otherwise. The answer is outside input: it is cut at the
// buffer's end and used only as a key path.
bool productRootFromUserData(std::u16string& root)
{
    void* library = dlopen(kUserDataLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    using RootFunction = unsigned int (*)(char16_t* buffer, unsigned long size);
    auto function = reinterpret_cast<RootFunction>(dlsym(library, kUserDataRootFunction));
    bool found = false;
    if (function != nullptr) {
        char16_t buffer[kUserDataRootChars] = {};
        if (function(buffer, kUserDataRootChars) != 0) {
            buffer[kUserDataRootChars - 1] = 0;
            root = buffer;
            found = true;
        }
    }
    dlclose(library);  // balances the lookup; the library stays as the host loaded it
    return found;
}

// Read access to the key, then the same with the 32-bit and the 64-bit view.
constexpr unsigned long kKeyAccess[] = {0x20019, 0x20219, 0x20119};

// The library's answer is not used, and nothing it throws gets further.
void tell(ExternalErrorEntryPoint errorEntry, int outcome)
{
    try {
        errorEntry(outcome);
    } catch (Imgo::IMGOException* e) {
        delete e;
    } catch (...) {
    }
}

// One library: loaded, asked for its codec, checked and registered, or freed.
// Answers true when its codec was registered.
bool loadPlugin(Imgo::IMGOSettingsInterface& session, const std::string& path)
{
    if (!isLoadablePluginPath(path))
        return false;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    auto codecEntry = reinterpret_cast<ExternalCodecEntryPoint>(dlsym(library, kExternalCodecEntryPointName));
    auto errorEntry = reinterpret_cast<ExternalErrorEntryPoint>(dlsym(library, kExternalErrorEntryPointName));
    if (codecEntry == nullptr || errorEntry == nullptr) {
        dlclose(library);
        return false;
    }
    Imgo::ImageFormatCodec* codec = nullptr;
    try {
        codec = codecEntry();
    } catch (Imgo::IMGOException* e) {
        delete e;
    } catch (...) {
    }
    if (codec == nullptr) {
        dlclose(library);
        return false;
    }

    unsigned int sessionMajor = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0, v6 = 0, v7 = 0;
    session.getVersion(sessionMajor, v2, v3, v4, v5, v6, v7);
    int outcome = Imgo::PluginOutcome::RegistrationRefused;
    try {
        unsigned int codecMajor = 0, codecMinor = 0;
        codec->getApiVersionInfo(codecMajor, codecMinor);
        if (codecMajor != sessionMajor)
            outcome = Imgo::PluginOutcome::ApiVersionMismatch;
        else if (session.registerFormatCodec(codec))
            outcome = Imgo::PluginOutcome::Registered;
    } catch (Imgo::IMGOException* e) {
        delete e;  // a codec that throws here is refused
    } catch (...) {
    }
    tell(errorEntry, outcome);
    // A registered codec's library stays loaded until the process ends.
    if (outcome == Imgo::PluginOutcome::Registered)
        return true;
    dlclose(library);
    return false;
}

}  // namespace

PixmereRegistryInfo::PixmereRegistryInfo() : root_(ZQ_HKEY_LOCAL_MACHINE), subkey_(kDefaultSubkey)
{
    std::u16string root;
    if (productRootFromUserData(root))
        subkey_ = subkeyForProductRoot(root);
}

int NuHostImageAppServicesFabric::loadPluginCodecs()
{
    if (pluginsLoaded_ || session_ == nullptr)
        return 0;
    int registered = 0;
    const PixmereRegistryInfo info;
    ZqRegKey key = nullptr;
    bool opened = false;
    for (const unsigned long access : kKeyAccess) {
        if (zqRegOpenKeyEx(info.rootKey(), info.subkey().c_str(), 0, access, &key, true) == kZqRegSuccess) {
            opened = true;
            break;
        }
    }
    if (opened) {
        for (unsigned long index = 0;; ++index) {
            char16_t name[kValueNameChars];
            unsigned char data[kValueDataBytes];
            unsigned long nameLength = kValueNameChars;
            unsigned long dataSize = kValueDataBytes;
            unsigned long type = 0;
            std::u16string path;
            // A failed read (no more values, or a name or data that does not fit) ends the list.
            if (zqRegEnumValue(key, index, name, &nameLength, nullptr, &type, data, &dataSize) == kZqRegSuccess)
                path = pathFromValueData(data, dataSize < kValueDataBytes ? dataSize : kValueDataBytes);
            if (path.empty())
                break;
            if (loadPlugin(*session_, Imgo::utf16ToFileName(path)))
                ++registered;
        }
        zqRegCloseKey(key);
    }
    pluginsLoaded_ = true;
    return registered;
}
