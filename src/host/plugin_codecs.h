// Where the plug-in codec list is kept (PixmereRegistryInfo) and the checks that a
// listed library passes before it is loaded.
#pragma once

#include <string>

#include "deved/deved.h"

// The registry key that lists the plug-in libraries: HKEY_LOCAL_MACHINE with
// "SOFTWARE\Norvik\Plenvo\V12.4\Pixmere", or, when the host's UserData library is
// already loaded and reports the product's registry root, that root without its
// last component followed by "\Pixmere".
class PixmereRegistryInfo {
public:
    PixmereRegistryInfo();
    virtual ~PixmereRegistryInfo() = default;

    ZqRegKey rootKey() const { return root_; }
    const std::u16string& subkey() const { return subkey_; }

private:
    ZqRegKey root_;
    std::u16string subkey_;
};

namespace Imgo::PluginCodecs {

inline constexpr char16_t kDefaultSubkey[] = u"SOFTWARE\\Norvik\\Plenvo\\V12.4\\Pixmere";
// The host library that may report the product root, by its Linux name; it is
// only looked up among the libraries already loaded, never loaded.
inline constexpr char kUserDataLibrary[] = "UserData.so";
// unsigned int zqudGetMachineProductRegistryRootKey(char16_t* buffer, unsigned long size),
// by its C++ export name.
inline constexpr char kUserDataRootFunction[] = "_Z36zqudGetMachineProductRegistryRootKeyPDsm";
inline constexpr unsigned long kUserDataRootChars = 1024;
// The buffers of one registry value read.
inline constexpr unsigned long kValueNameChars = 2048;
inline constexpr unsigned long kValueDataBytes = 2048;

// The subkey for a reported product root: the text before its last '\' (none:
// the empty text) followed by "\Pixmere".
std::u16string subkeyForProductRoot(const std::u16string& root);

// The library path held in a value's data: UTF-16 units up to the first zero or
// the end of the data (dataSize bytes), whichever comes first.
std::u16string pathFromValueData(const unsigned char* data, unsigned long dataSize);

// Whether a listed path may be loaded: absolute, an existing regular file, and not
// writable by other users. Everything else is refused and the next value tried.
bool isLoadablePluginPath(const std::string& utf8Path);

}  // namespace Imgo::PluginCodecs
