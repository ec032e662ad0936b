// The platform-library stand-in: unique paths, locales and the registry store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "deved/deved.h"
#include "runtime/text_encoding.h"

namespace PAL = Norvik::Plenvo::PAL;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable. The old text is copied into old_ before the change,
    // because setenv and unsetenv may invalidate the pointer that getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // had_ tells a variable that was set to an empty text from one that was not set; the first is
    // put back as empty, the second is removed again.
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Builds a path without creating anything. The process id at the end keeps test processes running
// side by side apart, as in "pixmere-registry.ini.1234".
std::filesystem::path tempFile(const std::string& name)
{
    return std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()));
}

}  // namespace

TEST(DevedTest, UniquePathReplacesEveryPercent)
{
    std::error_code ec;
    const std::u16string dir = PAL::FileSystem::temp_directory_path(ec);
    EXPECT_FALSE(ec);
    const std::u16string model = dir + u"/imgo.%%%%-%%%%-%%%%-%%%%.tmp";
    const std::u16string a = PAL::FileSystem::unique_path(model, ec);
    const std::u16string b = PAL::FileSystem::unique_path(model, ec);
    EXPECT_EQ(a.size(), model.size());
    EXPECT_EQ(a.find(u'%'), std::u16string::npos);
    EXPECT_NE(a, b);
    // The 6 counts the characters of "/imgo.", so this compares the part of the result before the
    // first replaced sign.
    EXPECT_EQ(a.substr(0, dir.size() + 6), dir + u"/imgo.");
    EXPECT_EQ(a.substr(a.size() - 4), u".tmp");
}

// A temporary folder whose name is not UTF-8 keeps its bytes: the paths made in it
// are looked up, and converted for opening, under those bytes.
TEST(DevedTest, TemporaryPathsKeepBytesThatAreNotUtf8)
{
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so a strict UTF-8 conversion could not carry
    // this name. The path is worked out before TMPDIR changes, which places the folder in the
    // usual temporary directory.
    const std::filesystem::path folder = tempFile("caf\xe9 \xff\xfe");
    std::filesystem::create_directory(folder);
    ScopedEnv tmpdir("TMPDIR", folder.c_str());
    std::error_code ec;
    const std::u16string dir = PAL::FileSystem::temp_directory_path(ec);
    EXPECT_FALSE(ec);
    std::string bytes;
    ASSERT_TRUE(PAL::UnicodeConvert::wideCharToUtf8(dir.c_str(), bytes));
    EXPECT_EQ(bytes, folder.string());

    // With no '%' to vary, a name that exists is never answered as free.
    std::ofstream(folder / "taken");
    PAL::FileSystem::unique_path(dir + u"/taken", ec);
    EXPECT_EQ(ec, std::make_error_code(std::errc::file_exists));
    // The same ec still holds file_exists from the call before, so this also shows that a success
    // clears it.
    PAL::FileSystem::unique_path(dir + u"/free", ec);
    EXPECT_FALSE(ec);
    std::filesystem::remove_all(folder);
}

TEST(DevedTest, ProductLocale)
{
    // PIXMERE_LOCALE wins when set. Otherwise LANG is used with its encoding or modifier cut off
    // and '_' turned into '-', so "pt_BR@euro" gives "pt-BR"; "C" or no LANG at all falls back to
    // "en-US".
    struct Case {
        const char* pixmere;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"fr-FR", "de_DE.UTF-8", "fr-FR"},
        {nullptr, "de_DE.UTF-8", "de-DE"},
        {nullptr, "pt_BR@euro", "pt-BR"},
        {nullptr, "C", "en-US"},
        {nullptr, nullptr, "en-US"},
    };
    for (const Case& c : cases) {
        // Both variables are set or unset in each round, so the locale of the machine running the
        // test cannot decide a case.
        ScopedEnv a("PIXMERE_LOCALE", c.pixmere);
        ScopedEnv b("LANG", c.lang);
        EXPECT_EQ(PAL::Locale::getProductLocale().name(), c.expected);
    }
    EXPECT_EQ(PAL::Locale::getProductDefaultLocale().name(), "en-US");
}

TEST(DevedTest, RegistryStoreEnumeratesValuesInFileOrder)
{
    const auto path = tempFile("pixmere-registry.ini");
    {
        // The inner block closes the stream, so the text is on disk before the store is opened. It
        // mixes "name = value" with "name=value" and puts a foreign section first, which must not
        // add to the values counted below.
        std::ofstream out(path);
        out << "; plug-ins\n[Other\\Key]\nx = 1\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Plenvo\\V12.4\\Pixmere]\n"
               "first = /opt/a.so\nsecond=/opt/\xc3\xa9.so\n";
    }
    ScopedEnv env("PIXMERE_REGISTRY", path.c_str());

    ZqRegKey key = nullptr;
    // The key is asked for in lower case with forward slashes although the file has mixed case and
    // backslashes, so the match must ignore both differences.
    ASSERT_EQ(zqRegOpenKeyEx(ZQ_HKEY_LOCAL_MACHINE, u"software/norvik/plenvo/v12.4/pixmere", 0, 0x20019, &key, true),
              kZqRegSuccess);
    char16_t name[2048];
    unsigned char data[2048];
    // nameLength and dataSize carry the room available into the call, and dataSize comes back as
    // the size used, so both are set again before the next call.
    unsigned long nameLength = 2048, dataSize = 2048, type = 0;
    ASSERT_EQ(zqRegEnumValue(key, 0, name, &nameLength, nullptr, &type, data, &dataSize), kZqRegSuccess);
    EXPECT_EQ(std::u16string(name), u"first");
    // The size is in bytes and includes the terminator: "/opt/a.so" has 9 characters, so (9 + 1) *
    // 2 = 20.
    EXPECT_EQ(dataSize, (std::u16string(u"/opt/a.so").size() + 1) * 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"/opt/a.so");

    nameLength = 2048;
    dataSize = 2048;
    ASSERT_EQ(zqRegEnumValue(key, 1, name, &nameLength, nullptr, &type, data, &dataSize), kZqRegSuccess);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"/opt/\u00e9.so");

    // Data larger than the buffer is refused.
    nameLength = 2048;
    dataSize = 4;
    EXPECT_EQ(zqRegEnumValue(key, 0, name, &nameLength, nullptr, &type, data, &dataSize), kZqRegMoreData);

    nameLength = 2048;
    dataSize = 2048;
    // The section holds two values, at indexes 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(zqRegEnumValue(key, 2, name, &nameLength, nullptr, &type, data, &dataSize), kZqRegNoMoreItems);
    EXPECT_EQ(zqRegCloseKey(key), kZqRegSuccess);

    EXPECT_EQ(zqRegOpenKeyEx(ZQ_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Missing", 0, 0x20019, &key, true), kZqRegFileNotFound);
    EXPECT_EQ(key, nullptr);
    // PIXMERE_REGISTRY still names this path after the removal, which sets up the case of a store
    // that cannot be found.
    std::filesystem::remove(path);

    EXPECT_EQ(zqRegOpenKeyEx(ZQ_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvik\\Plenvo\\V12.4\\Pixmere", 0, 0x20019, &key,
                             true),
              kZqRegFileNotFound);  // no store at all
}
