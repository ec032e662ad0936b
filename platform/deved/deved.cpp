// The Linux platform library stand-in: paths, locales, heap and registry store.
#include "deved/deved.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <forward_list>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "runtime/text_encoding.h"

namespace Norvik::Plenvo::PAL {

// The path is returned even when error is set, so a caller has to look at error and not at the
// text.
std::u16string FileSystem::temp_directory_path(std::error_code& error)
{
    error.clear();
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    struct stat st {};
    // stat follows symbolic links, so a link to a directory is accepted.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    // One trailing slash goes, so that a caller can append "/name": "/tmp/" becomes "/tmp". The
    // root "/" is kept by the length test.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return Imgo::fileNameToUtf16(path);
}

// Tries up to 100 names and creates none of them. When all are taken, error is set and the model
// comes back with its '%' signs still in it.
std::u16string FileSystem::unique_path(const std::u16string& model, std::error_code& error)
{
    error.clear();
    // One generator per thread needs no lock, and it has no destructor that would have to run when
    // the thread ends.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char16_t kHex[] = u"0123456789abcdef";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::u16string path = model;
        for (char16_t& c : path)
            if (c == u'%')
                c = kHex[generator() & 15];
        struct stat st {};
        // lstat looks at a link itself, so a dangling link counts as taken. Any failure of lstat
        // counts as a free name.
        if (::lstat(Imgo::utf16ToFileName(path).c_str(), &st) != 0)
            return path;
    }
    error = std::make_error_code(std::errc::file_exists);
    return model;
}

bool UnicodeConvert::wideCharToUtf8(const char16_t* text, std::string& out)
{
    if (text == nullptr)
        return false;
    // Its one caller hands the result to open(): the file-name form keeps every name.
    out = Imgo::utf16ToFileName(std::u16string_view(text));
    return true;
}

std::string Locale::localeFromLangVariable(const std::string& lang)
{
    // The cut comes before the test for "C", so "C.UTF-8" also gives an empty result.
    // "sr_RS@latin" gives "sr-RS".
    std::string base = lang.substr(0, lang.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX")
        return {};
    for (char& c : base)
        if (c == '_')
            c = '-';
    return base;
}

namespace {

// One object per locale name, kept as long as the module, so that an answered
// reference stays valid whatever other threads ask later. (A thread_local with a
// destructor would also keep the library from unloading until its thread ends.)
const ZqLocale& internLocale(const std::string& name)
{
    static std::mutex lock;
    // A forward_list does not move its nodes when one is added, so references handed out earlier
    // stay valid; a vector would break them.
    static std::forward_list<ZqLocale> known;
    // The lock spans both search and insertion, so two threads asking for the same new name get
    // the same object.
    std::lock_guard<std::mutex> guard(lock);
    for (const ZqLocale& locale : known)
        if (locale.name() == name)
            return locale;
    known.emplace_front(name);
    return known.front();
}

}  // namespace

const ZqLocale& Locale::getProductLocale()
{
    // Read afresh on each call: the host may change its environment before start-up.
    const char* explicitLocale = std::getenv("PIXMERE_LOCALE");
    // The value is used as it stands, without the mapping applied to LANG. An empty variable
    // counts as unset.
    if (explicitLocale && *explicitLocale)
        return internLocale(explicitLocale);
    const char* lang = std::getenv("LANG");
    const std::string mapped = localeFromLangVariable(lang ? lang : "");
    return mapped.empty() ? getProductDefaultLocale() : internLocale(mapped);
}

const ZqLocale& Locale::getProductDefaultLocale()
{
    // This object is separate from the interned ones: LANG set to "en_US.UTF-8" yields another
    // object named "en-US". Compare locales by name, not by address.
    static const ZqLocale locale("en-US");
    return locale;
}

}  // namespace Norvik::Plenvo::PAL

void* zqHeapAlloc(void*, std::size_t bytes)
{
    // malloc may answer a request for 0 bytes with null, which a caller would take for a lack of
    // memory.
    return std::malloc(bytes ? bytes : 1);
}

void zqHeapFree(void*, void* block)
{
    std::free(block);
}

// ---- registry store ----

struct ZqRegKeyHandle {
    // Marks the static root, which must not be deleted and has no values to enumerate.
    bool isRoot = false;
    std::vector<std::pair<std::u16string, std::u16string>> values;  // name, data
};

namespace {

ZqRegKeyHandle g_localMachine{true, {}};

std::string trim(const std::string& s)
{
    // The carriage return is in the set so that lines ending in CR LF read like the others.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Key paths compare without regard to case or to '/' versus '\', and without a
// leading root name.
std::string normaliseKey(std::string key)
{
    // Lower-casing comes first because the root name below is compared in lower case.
    // "HKEY_LOCAL_MACHINE/Software/Foo/" ends up as "software\foo".
    for (char& c : key) {
        if (c == '/')
            c = '\\';
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    static const std::string kRoot = "hkey_local_machine\\";
    if (key.compare(0, kRoot.size(), kRoot) == 0)
        key.erase(0, kRoot.size());
    while (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    while (!key.empty() && key.back() == '\\')
        key.pop_back();
    return key;
}

}  // namespace

ZqRegKey const ZQ_HKEY_LOCAL_MACHINE = &g_localMachine;

// An empty variable counts as unset and the next one is tried. With none left the result is empty,
// which zqRegOpenKeyEx reports as a key not found.
std::string zqRegistryStorePath()
{
    if (const char* explicitPath = std::getenv("PIXMERE_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/pixmere/registry.ini";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/pixmere/registry.ini";
    return {};
}

// Reads the whole store on each call and keeps the key's values in the handle, so later edits of
// the file show only after opening again. The caller releases the handle with zqRegCloseKey.
long zqRegOpenKeyEx(ZqRegKey root, const char16_t* subkey, unsigned long, unsigned long, ZqRegKey* key, bool)
{
    if (key == nullptr || root != ZQ_HKEY_LOCAL_MACHINE || subkey == nullptr)
        return kZqRegInvalidHandle;
    *key = nullptr;
    const std::string wanted = normaliseKey(Imgo::utf16ToUtf8(subkey));
    const std::string path = zqRegistryStorePath();
    if (path.empty())
        return kZqRegFileNotFound;
    std::ifstream in(path);
    if (!in)
        return kZqRegFileNotFound;

    auto handle = std::make_unique<ZqRegKeyHandle>();
    // Kept apart from the value count, so that a section without values still opens successfully.
    bool found = false;
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Both paths are normalised, so plain equality is enough. Should the same key head
            // several sections, their values are gathered in file order.
            inSection = normaliseKey(trim(line.substr(1, line.size() - 2))) == wanted;
            found = found || inSection;
            continue;
        }
        if (!inSection)
            continue;
        // Only the first '=' separates, so the data may contain more: "Path=/opt/a=b" gives "Path"
        // and "/opt/a=b".
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The data is mostly a plug-in's path: its bytes are kept as a file name's are.
        handle->values.emplace_back(Imgo::utf8ToUtf16(trim(line.substr(0, eq))),
                                    Imgo::fileNameToUtf16(trim(line.substr(eq + 1))));
    }
    if (!found)
        return kZqRegFileNotFound;
    *key = handle.release();
    return kZqRegSuccess;
}

long zqRegEnumValue(ZqRegKey key, unsigned long index, char16_t* name, unsigned long* nameLength, void*,
                    unsigned long* type, unsigned char* data, unsigned long* dataSize)
{
    if (key == nullptr || key->isRoot)
        return kZqRegInvalidHandle;
    if (index >= key->values.size())
        return kZqRegNoMoreItems;
    const auto& [valueName, valueData] = key->values[index];
    // The name is delivered before the data is checked. After a kZqRegMoreData for the data,
    // *nameLength already holds the name's length, so a caller must set it to its capacity again
    // before retrying.
    if (nameLength) {
        if (name == nullptr || *nameLength < valueName.size() + 1)
            return kZqRegMoreData;
        std::memcpy(name, valueName.c_str(), (valueName.size() + 1) * sizeof(char16_t));
        *nameLength = static_cast<unsigned long>(valueName.size());
    }
    if (type)
        *type = kZqRegSz;
    if (dataSize) {
        // The size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
        const unsigned long bytes = static_cast<unsigned long>((valueData.size() + 1) * sizeof(char16_t));
        // A null data pointer asks for the size only and succeeds; a buffer that is too small also
        // gets the size needed, but with kZqRegMoreData.
        if (data != nullptr && *dataSize < bytes) {
            *dataSize = bytes;
            return kZqRegMoreData;
        }
        if (data)
            std::memcpy(data, valueData.c_str(), bytes);
        *dataSize = bytes;
    }
    return kZqRegSuccess;
}

long zqRegCloseKey(ZqRegKey key)
{
    // The root is a static object, so deleting it would corrupt the heap.
    if (key == nullptr || key->isRoot)
        return kZqRegInvalidHandle;
    delete key;
    return kZqRegSuccess;
}
