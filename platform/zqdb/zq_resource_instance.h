// ZqRxResourceInstance on Linux: loads the toolkit's resource library for a
// locale and answers its strings by id.
#pragma once

#include <string>

#include "zqdb/zq_string.h"

class ZqRxResourceInstance {
public:
    // The library `fileName` (a ".dll" name is mapped to ".so") in the folder of
    // the locale beside the toolkit's own library.
    ZqRxResourceInstance(const ZqLocale& locale, const char16_t* fileName);
    // The same without a locale folder.
    explicit ZqRxResourceInstance(const char16_t* fileName);
    ~ZqRxResourceInstance();
    ZqRxResourceInstance(const ZqRxResourceInstance&) = delete;
    ZqRxResourceInstance& operator=(const ZqRxResourceInstance&) = delete;

    bool isLoaded() const { return loadString_ != nullptr; }
    // The string of id; false (and an empty text) when there is none.
    bool tryLoadString(int id, ZqString& text) const;
    // The library's path as tried, for diagnostics.
    const std::string& path() const { return path_; }

    // Where resource folders are looked for; empty (the default) means the folder
    // of the toolkit's own library. For hosts that install the resources elsewhere.
    static void setSearchDirectory(const std::string& directory);
    static std::string searchDirectory();

private:
    void load(const std::string& localeName, const char16_t* fileName);

    using LoadString = int (*)(unsigned id, char16_t* buffer, int bufferChars);
    void* handle_ = nullptr;
    LoadString loadString_ = nullptr;
    std::string path_;
};
