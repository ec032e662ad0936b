// The services object: start-up of the toolkit (session, resource library, built-in
// codecs), the cached filter and extension texts, teardown, and the exported entry points.
#include "host/host_services_imp.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "codec/format_codec_library.h"
#include "codec/image_format_codec.h"
#include "deved/deved.h"
#include "kernel/posix_runtime.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"
#include "zqdb/zq_resource_instance.h"

namespace PAL = Norvik::Plenvo::PAL;

NuHostImageAppServicesImp* gpNuHostImageAppServices = nullptr;

namespace {

constexpr char16_t kPagingFileModel[] = u"imgo.%%%%-%%%%-%%%%-%%%%.tmp";
constexpr char16_t kResourceLibraryName[] = u"PixmereRes.dll";

NuHostImageAppServicesEx* g_extension = nullptr;

// Guards creation and deletion of the services object; re-entrant, since plug-ins
// may ask for the services while they load. Constant-initialised and trivially
// destructible, so it serves whenever the module's destructor runs.
constinit std::recursive_mutex g_servicesLock;

std::recursive_mutex& servicesLock()
{
    return g_servicesLock;
}

// The resource library instance, on the host heap. It outlives the services object
// (a new start-up replaces it) and goes when the module's statics do.
struct ResourceLibrary {
    ZqRxResourceInstance* instance = nullptr;

    ~ResourceLibrary() { release(); }

    void release()
    {
        if (instance == nullptr)
            return;
        instance->~ZqRxResourceInstance();
        zqHeapFree(nullptr, instance);
        instance = nullptr;
    }

    // Replaces the instance by one for locale (none: the folder without locale).
    bool load(const ZqLocale* locale)
    {
        release();
        void* memory = zqHeapAlloc(nullptr, sizeof(ZqRxResourceInstance));
        if (memory == nullptr)
            return false;
        try {
            instance = locale != nullptr ? new (memory) ZqRxResourceInstance(*locale, kResourceLibraryName)
                                         : new (memory) ZqRxResourceInstance(kResourceLibraryName);
        } catch (...) {
            zqHeapFree(nullptr, memory);
            return false;
        }
        return instance->isLoaded();
    }
};

ResourceLibrary& resourceLibrary()
{
    static ResourceLibrary library;
    return library;
}

// Without its resource library the toolkit still starts, but without format names and
// with the codecs that need their texts missing: the host's diagnostics hear of it once.
void reportMissingResources(const std::vector<std::string>& searched)
{
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    std::string paths;
    for (const std::string& path : searched)
        paths += (paths.empty() ? "" : ", ") + path;
    if (paths.empty())
        paths = "(no folder of the library was found)";
    std::fprintf(stderr, "Pixmere: the resource library was not found (searched %s); format names and texts are missing.\n",
                 paths.c_str());
}

// A text's UTF-16 characters when it holds any: more than one byte, and more than
// a terminator (a two-byte empty text would add an empty name or extension).
bool readText(const Imgo::StringBuffer& text, std::u16string& out)
{
    if (text.data() == nullptr || text.numDataBytes() <= 1)
        return false;
    out = Imgo::toUtf16(text);
    return !out.empty();
}

// One codec's entry of the filter string: its name, ':' and its extensions joined
// by ','; nothing for a codec without a name.
std::u16string filterEntry(const Imgo::ImageFormatCodec& codec)
{
    std::u16string entry;
    Imgo::StringBuffer name;
    codec.getFormatName(name);
    std::u16string text;
    if (!readText(name, text))
        return entry;
    entry = text;
    entry += u':';
    bool first = true;
    const int extensions = codec.getNumExtensions();
    for (int i = 0; i < extensions; ++i) {
        Imgo::StringBuffer extension;
        codec.getExtensionText(i, extension);
        if (!readText(extension, text))
            continue;
        if (!first)
            entry += u',';
        entry += text;
        first = false;
    }
    return entry;
}

// Runs the teardown when the process exits. Made at the first start-up, after the
// tables the teardown uses, so it runs before they are destroyed; the library's
// destructor finds nothing left to do then. On an unload the destructor runs first.
struct ExitTeardown {
    ~ExitTeardown() { Imgo::HostModule::processDetach(); }
};

void createServices()
{
    NuHostImageAppServicesImp* services = nullptr;
    try {
        services = new NuHostImageAppServicesImp;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return;
    } catch (const std::exception&) {
        return;
    }
    gpNuHostImageAppServices = services;
    // After publishing: a plug-in that asks for the services while it loads gets
    // this object, not a second start-up.
    services->loadPluginCodecs();
    static ExitTeardown exitTeardown;
}

}  // namespace

// ---- start-up and teardown ----

NuHostImageAppServicesImp::NuHostImageAppServicesImp()
{
    try {
        startUp();
    } catch (...) {
        tearDown();
        throw;
    }
}

NuHostImageAppServicesImp::~NuHostImageAppServicesImp()
{
    tearDown();
}

const Imgo::WideChar* NuHostImageAppServicesImp::imageFileExtensions(bool rebuild)
{
    return NuHostImageAppServicesFabric::imageFileExtensions(rebuild);
}

void NuHostImageAppServicesFabric::startUp()
{
    const int budget = Imgo::HostModule::readAheadBudgetKilobytes();
    resourceLibrary().release();
    createSession(budget);
    if (!sessionCreated_)
        createSession(budget);  // a name that clashed, or a passing failure: once more
    if (session_ != nullptr && !codecsRegistered_)
        registerBuiltInCodecs();
}

void NuHostImageAppServicesFabric::createSession(int readAheadKilobytes)
{
    if (sessionCreated_)
        return;
    Imgo::IMGOSession* session = Imgo::IMGOSession::instanceIfAny();
    if (session == nullptr) {
        std::error_code error;  // the platform's answer is not examined: a bad path fails below
        std::u16string model = PAL::FileSystem::temp_directory_path(error);
        if (!model.empty() && model.back() != u'/')
            model += u'/';
        model += kPagingFileModel;
        const std::u16string path = PAL::FileSystem::unique_path(model, error);
        std::string utf8;
        if (!PAL::UnicodeConvert::wideCharToUtf8(path.c_str(), utf8))
            return;
        const Imgo::StringBuffer text(int(utf8.size() + 1), reinterpret_cast<const unsigned char*>(utf8.c_str()),
                                      Imgo::StringBuffer::Utf8);
        session = newIMGOSession(Imgo::FileSpecifier(text, Imgo::FileSpecifier::FilePath), 0);
        if (session == nullptr)
            return;
    }
    session_ = session;
    session->setReadAheadMemory(readAheadKilobytes);
    session->setFileRetentionMode(1);

    // The resource library for the product locale, else the default locale, else
    // the one without locale; the provider only when one of them loaded.
    ResourceLibrary& library = resourceLibrary();
    if (library.instance == nullptr) {
        std::vector<std::string> searched;
        const auto tried = [&](bool loaded) {
            if (!loaded && library.instance != nullptr && !library.instance->path().empty() &&
                std::find(searched.begin(), searched.end(), library.instance->path()) == searched.end())
                searched.push_back(library.instance->path());
            return loaded;
        };
        bool loaded = tried(library.load(&PAL::Locale::getProductLocale()));
        if (!loaded)
            loaded = tried(library.load(&PAL::Locale::getProductDefaultLocale()));
        if (!loaded)
            loaded = tried(library.load(nullptr));
        if (loaded)
            ImgoFormatCodecLibrary::registerPropertyStringProvider(this);
        else
            reportMissingResources(searched);
    }
    sessionCreated_ = true;
}

void NuHostImageAppServicesFabric::registerBuiltInCodecs()
{
    const int count = ImgoFormatCodecLibrary::numberOfCodecs();
    for (int position = 0; position < count; ++position)
        if (Imgo::ImageFormatCodec* codec = ImgoFormatCodecLibrary::loadFormatCodec(position))
            session_->registerFormatCodec(codec);
    codecsRegistered_ = true;
}

void NuHostImageAppServicesFabric::tearDown()
{
    ImgoFormatCodecLibrary::registerPropertyStringProvider(nullptr);
    if (sessionCreated_) {
        deleteIMGOSession();
        session_ = nullptr;
        sessionCreated_ = false;
    }
    if (codecsRegistered_) {
        // The table stays built; its entries are made again on the next load.
        const int count = ImgoFormatCodecLibrary::numberOfCodecs();
        for (int position = 0; position < count; ++position)
            ImgoFormatCodecLibrary::unloadFormatCodec(position);
        codecsRegistered_ = false;
    }
    filterText_.clear();
    extensionsText_.clear();
}

// ---- the host's operations ----

const Imgo::WideChar* NuHostImageAppServicesFabric::imageFilterString(bool rebuild)
{
    if (!rebuild && !filterText_.isEmpty())
        return filterText_.c_str();
    std::u16string text;
    if (session_ != nullptr) {
        const int count = session_->numFormatCodecs();
        for (int i = 0; i < count; ++i) {
            const Imgo::ImageFormatCodec* codec = session_->formatCodec(i);
            if (codec == nullptr)
                continue;
            std::u16string entry;
            try {
                entry = filterEntry(*codec);
            } catch (Imgo::IMGOException* e) {
                delete e;  // a codec whose texts fail adds an empty entry
            }
            if (!text.empty())
                text += u';';
            text += entry;
        }
    }
    filterText_ = text;
    return filterText_.c_str();
}

const Imgo::WideChar* NuHostImageAppServicesFabric::imageFileExtensions(bool rebuild)
{
    if (!rebuild && !extensionsText_.isEmpty())
        return extensionsText_.c_str();
    std::u16string filter = imageFilterString(false);
    filter += u';';
    std::u16string result;
    size_t from = 0;
    for (;;) {
        const size_t colon = filter.find(u':', from);
        if (colon == std::u16string::npos)
            break;
        const size_t end = filter.find(u';', colon + 1);  // found: the text ends with one
        std::u16string list = filter.substr(colon + 1, end - colon - 1);
        for (char16_t& c : list)
            if (c == u',')
                c = u';';
        // A codec without extensions adds nothing rather than an empty extension.
        if (!list.empty()) {
            if (!result.empty())
                result += u';';
            result += list;
        }
        from = end;
    }
    extensionsText_ = result;
    return extensionsText_.c_str();
}

bool NuHostImageAppServicesFabric::registerFormatCodec(Imgo::ImageFormatCodec& codec)
{
    if (session_ == nullptr || !session_->registerFormatCodec(&codec))
        return false;
    filterText_.clear();
    extensionsText_.clear();
    return true;
}

bool NuHostImageAppServicesFabric::formatCodecRegistered(Imgo::ImageFormatCodec& codec)
{
    if (session_ == nullptr)
        return false;
    const int count = session_->numFormatCodecs();
    for (int i = 0; i < count; ++i)
        if (session_->formatCodec(i) == &codec)
            return true;
    return false;
}

bool NuHostImageAppServicesFabric::unRegisterFormatCodec(Imgo::ImageFormatCodec&)
{
    return false;
}

bool NuHostImageAppServicesFabric::reRegisterFormatCodec(Imgo::ImageFormatCodec&)
{
    return false;
}

Imgo::ProgressCallbackInterface* NuHostImageAppServicesFabric::registerProgressCallback(
    Imgo::ProgressCallbackInterface* callback)
{
    return session_ != nullptr ? session_->setProgressCallback(callback) : nullptr;
}

bool NuHostImageAppServicesFabric::getString(const Imgo::StringBuffer&, unsigned int id,
                                             Imgo::StringBuffer& text) const
{
    const ZqRxResourceInstance* instance = resourceLibrary().instance;
    if (instance == nullptr || id > unsigned(INT_MAX))
        return false;
    ZqString string;
    if (!instance->tryLoadString(int(id), string) || string.isEmpty())
        return false;
    const Imgo::StringBuffer wide = Imgo::makeStringBuffer(string.str());
    text.set(wide.numDataBytes(), wide.data(), Imgo::StringBuffer::TwoByte);
    return true;
}

// ---- module ----

int Imgo::HostModule::readAheadBudgetKilobytes()
{
    const unsigned long long bytes = Imgo::PosixRunTime::usableVirtualMemoryKB() * 1024ull;
    const unsigned long long budget = bytes / 20480;
    return budget > (unsigned long long)INT_MAX ? INT_MAX : int(budget);
}

void Imgo::HostModule::processAttach()
{
    // The tables that the teardown touches are made now, before anything the
    // host does, so that they are destroyed after any teardown.
    resourceLibrary();
    ImgoResourceFinder::registerPropertyStringProvider(nullptr);
    ImgoFormatCodecLibrary::getFormatPosition(ImgoFormatCodecLibrary::Jfif);
}

void Imgo::HostModule::processDetach()
{
    std::lock_guard<std::recursive_mutex> guard(servicesLock());
    if (gpNuHostImageAppServices == nullptr)
        return;
    delete gpNuHostImageAppServices;
    gpNuHostImageAppServices = nullptr;
}

// ---- exported entry points ----

NuHostImageAppServices* getNuHostImageAppServices()
{
    std::lock_guard<std::recursive_mutex> guard(servicesLock());
    if (gpNuHostImageAppServices == nullptr)
        createServices();
    return gpNuHostImageAppServices;
}

Imgo::IMGOSettingsInterface* zqimgoGetImgoSession()
{
    std::lock_guard<std::recursive_mutex> guard(servicesLock());
    getNuHostImageAppServices();
    return gpNuHostImageAppServices != nullptr ? gpNuHostImageAppServices->getImgoSession() : nullptr;
}

void setNuHostImageAppServicesEx(NuHostImageAppServicesEx* extension)
{
    g_extension = extension;
}

NuHostImageAppServicesEx* getNuHostImageAppServicesEx()
{
    return g_extension;
}
