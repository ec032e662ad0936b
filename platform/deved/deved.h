// Stand-in for the host's platform library on Linux: temporary directory, unique
// paths, UTF-8 conversion, product locales, heap, and a read-only registry store.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include "zqdb/zq_string.h"

namespace Norvik::Plenvo::PAL {

namespace FileSystem {
// The temporary directory: $TMPDIR when set, else /tmp (UTF-16 path).
std::u16string temp_directory_path(std::error_code& error);
// The model with each '%' replaced by a random hex digit, chosen so that no file
// of that name exists at the time of the call.
std::u16string unique_path(const std::u16string& model, std::error_code& error);
}  // namespace FileSystem

namespace UnicodeConvert {
// UTF-16 text (zero-terminated) to UTF-8, as a file name (Imgo::utf16ToFileName);
// false for a null text.
bool wideCharToUtf8(const char16_t* text, std::string& out);
}  // namespace UnicodeConvert

namespace Locale {
// The product locale: $PIXMERE_LOCALE, else $LANG mapped to the form "en-US",
// else the default product locale.
const ZqLocale& getProductLocale();
// The default product locale, "en-US".
const ZqLocale& getProductDefaultLocale();
// The mapping used for $LANG ("de_DE.UTF-8" -> "de-DE"; "C", "POSIX" or empty -> "").
std::string localeFromLangVariable(const std::string& lang);
}  // namespace Locale

}  // namespace Norvik::Plenvo::PAL

// Host heap: the heap handle is ignored (null is the process heap).
void* zqHeapAlloc(void* heap, std::size_t bytes);
void zqHeapFree(void* heap, void* block);

// Registry store. Keys are opened by path under a root; values are enumerated in
// file order. Results follow the registry's codes: 0 success, 2 key not found,
// 6 bad handle, 234 buffer too small, 259 no more values.
using ZqRegKey = struct ZqRegKeyHandle*;
extern ZqRegKey const ZQ_HKEY_LOCAL_MACHINE;
inline constexpr long kZqRegSuccess = 0;
inline constexpr long kZqRegFileNotFound = 2;
inline constexpr long kZqRegInvalidHandle = 6;
inline constexpr long kZqRegMoreData = 234;
inline constexpr long kZqRegNoMoreItems = 259;
inline constexpr unsigned long kZqRegSz = 1;  // value type: UTF-16 text

long zqRegOpenKeyEx(ZqRegKey root, const char16_t* subkey, unsigned long options, unsigned long access,
                    ZqRegKey* key, bool readOnly);
// Reads value `index`: its name into `name` (capacity *nameLength characters; on
// success *nameLength is the name's length without terminator) and its data, a
// zero-terminated UTF-16 text, into `data` (capacity *dataSize bytes; on success
// *dataSize is the byte count with the terminator).
long zqRegEnumValue(ZqRegKey key, unsigned long index, char16_t* name, unsigned long* nameLength, void* reserved,
                    unsigned long* type, unsigned char* data, unsigned long* dataSize);
long zqRegCloseKey(ZqRegKey key);

// Where the store lives: $PIXMERE_REGISTRY, else $XDG_CONFIG_HOME/pixmere/registry.ini,
// else ~/.config/pixmere/registry.ini.
std::string zqRegistryStorePath();
