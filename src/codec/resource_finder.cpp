// ImgoResourceFinder: provider first, else the string table read from the
// resource file, with the load-string buffer rules (256 characters, doubling).
#include "codec/resource_finder.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "codec/resource_table.h"
#include "runtime/text_encoding.h"

namespace {

// Resource files larger than this are not string tables.
constexpr std::streamoff kMaxResourceFileBytes = std::streamoff(64) << 20;

struct FinderState {
    std::atomic<const Imgo::PropertyStringProviderInterface*> provider{nullptr};
    std::mutex lock;  // guards path and table (the table is loaded lazily)
    std::u16string path;
    std::unique_ptr<Imgo::ResourceTable> table;
};

FinderState& state()
{
    static FinderState s;
    return s;
}

thread_local int g_loadsOfLastLookup = 0;

std::unique_ptr<Imgo::ResourceTable> loadTable(const std::u16string& path)
{
    std::ifstream file(Imgo::utf16ToFileName(path), std::ios::binary);
    if (!file)
        return nullptr;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxResourceFileBytes)
        return nullptr;
    file.seekg(0, std::ios::beg);
    std::string text(static_cast<size_t>(size), '\0');
    if (!file.read(text.data(), size))
        return nullptr;
    auto table = std::make_unique<Imgo::ResourceTable>();
    table->parse(text);  // malformed lines are skipped; the rest serves
    return table;
}

}  // namespace

int Imgo::ResourceFinderDiagnostics::loadsOfLastLookup()
{
    return g_loadsOfLastLookup;
}

void ImgoResourceFinder::registerPropertyStringProvider(const Imgo::PropertyStringProviderInterface* provider)
{
    state().provider.store(provider, std::memory_order_release);
}

void ImgoResourceFinder::setResourceFilePath(const Imgo::WideChar* path)
{
    FinderState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.table.reset();
    s.path.clear();
    if (path == nullptr)
        return;
    size_t length = 0;
    while (length < size_t(kMaxPathChars) && path[length] != 0)
        ++length;
    if (length < size_t(kMaxPathChars))
        s.path.assign(path, length);
}

bool ImgoResourceFinder::formatLoadString(unsigned int id, Imgo::StringBuffer& text)
{
    FinderState& s = state();
    g_loadsOfLastLookup = 0;
    if (const Imgo::PropertyStringProviderInterface* provider = s.provider.load(std::memory_order_acquire)) {
        std::u16string path;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            path = s.path;
        }
        return provider->getString(Imgo::makeStringBuffer(path), id, text);
    }

    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.table && !s.path.empty())
        s.table = loadTable(s.path);
    if (!s.table) {
        static const unsigned char zero = 0;
        text.set(1, &zero, Imgo::StringBuffer::Ascii);
        return false;
    }

    // The load-string rule: a string that fills the buffer may have been cut,
    // so it is loaded again into one twice the size.
    int size = 256;
    for (;;) {
        std::unique_ptr<char16_t[]> buffer(new char16_t[static_cast<size_t>(size)]);
        const int copied = s.table->loadString(id, buffer.get(), size);
        ++g_loadsOfLastLookup;
        if (copied >= size - 1) {
            size *= 2;
            continue;
        }
        text.set(Imgo::makeStringBuffer(std::u16string_view(buffer.get(), static_cast<size_t>(copied))));
        return true;
    }
}
