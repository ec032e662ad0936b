// Plug-in codecs loaded at start-up from the registry: what each kind of library is
// told and whether it stays, the paths that are refused, the value-size limits, and
// the product root that the host's UserData library reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/host_test_support.h"
#include "host/plugin_codecs.h"

namespace {

using ImgoTest::wide;
using Lines = std::vector<std::string>;

const std::u16string kPluginEntry = u"Test Plug-in:tpl,tp2";

class PluginCodecsTest : public ImgoTest::HostFixture {
protected:
    // No built-in codec: the filter text then holds the plug-ins alone.
    void SetUp() override
    {
        HostFixture::SetUp();
        for (int id = 0; id < 28; ++id)
            setBuiltInCodec(Id(id), nullptr);
    }

    // Starts the toolkit with these plug-in values and answers the filter string.
    std::u16string startWith(const std::vector<std::string>& paths)
    {
        writePluginRegistry(paths);
        return wide(getNuHostImageAppServices()->imageFilterString(false));
    }

    // The log without the lines of libraries that were already loaded before: the
    // accepted plug-in stays loaded once an earlier test loaded it.
    Lines pluginLogWithoutLoads() const
    {
        Lines lines = pluginLog();
        lines.erase(std::remove(lines.begin(), lines.end(), "accepted load"), lines.end());
        return lines;
    }

    void restart()
    {
        Imgo::HostModule::processDetach();
        clearPluginLog();
        std::filesystem::remove(registryPath);
    }
};

TEST_F(PluginCodecsTest, EachLibraryIsToldItsOutcome)
{
    struct Case {
        const char* path;
        Lines log;
        bool staysLoaded;
    };
    const Case cases[] = {
        // Without External_Error_EntryPoint: loaded, freed, never told (its codec is not asked for).
        {PIXMERE_TEST_PLUGIN_ONLY_CODEC_ENTRY, {"only_codec_entry load", "only_codec_entry unload"}, false},
        {PIXMERE_TEST_PLUGIN_NULL_CODEC, {"null_codec load", "null_codec codec", "null_codec unload"}, false},
        {PIXMERE_TEST_PLUGIN_API_MAJOR_6,
         {"api_major_6 load", "api_major_6 codec", "api_major_6 told 1", "api_major_6 unload"},
         false},
        {PIXMERE_TEST_PLUGIN_REFUSED, {"refused load", "refused codec", "refused told 3", "refused unload"}, false},
        {PIXMERE_TEST_PLUGIN_ACCEPTED, {"accepted codec", "accepted told 0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::u16string filter = startWith({c.path});
        EXPECT_EQ(pluginLogWithoutLoads(), c.log);
        EXPECT_EQ(ImgoTest::isLoadedLibrary(c.path), c.staysLoaded);
        EXPECT_EQ(filter, c.staysLoaded ? kPluginEntry : u"");
        EXPECT_EQ(gpNuHostImageAppServices->pluginsLoaded(), true);
        restart();
    }
}

TEST_F(PluginCodecsTest, PluginsFollowTheBuiltInCodecsInValueOrder)
{
    const std::u16string filter = startWith({PIXMERE_TEST_PLUGIN_API_MAJOR_6, PIXMERE_TEST_PLUGIN_ACCEPTED,
                                             PIXMERE_TEST_PLUGIN_NULL_CODEC});
    EXPECT_EQ(filter, kPluginEntry);
    EXPECT_EQ(pluginLogWithoutLoads(),
              (Lines{"api_major_6 load", "api_major_6 codec", "api_major_6 told 1", "api_major_6 unload",
                     "accepted codec", "accepted told 0", "null_codec load", "null_codec codec", "null_codec unload"}));
}

TEST_F(PluginCodecsTest, OnlyAbsolutePathsOfSafeFilesAreLoaded)
{
    namespace fs = std::filesystem;
    const fs::path plugin = PIXMERE_TEST_PLUGIN_API_MAJOR_6;
    const fs::path copy = scratch.file("copy.so");
    fs::copy_file(plugin, copy);
    fs::permissions(copy, fs::perms::others_write, fs::perm_options::add);
    fs::create_directory(scratch.file("directory.so"));

    // Relative names would be found through the working directory.
    struct WorkingDirectory {
        fs::path saved = fs::current_path();
        explicit WorkingDirectory(const fs::path& to) { fs::current_path(to); }
        ~WorkingDirectory() { fs::current_path(saved); }
    };
    std::optional<WorkingDirectory> inPluginFolder(std::in_place, plugin.parent_path());
    const std::u16string filter = startWith({
        plugin.filename().string(),
        "./" + plugin.filename().string(),
        "../" + plugin.parent_path().filename().string() + "/" + plugin.filename().string(),
        scratch.file("missing.so"),
        copy.string(),
        scratch.file("directory.so"),
        PIXMERE_TEST_PLUGIN_ACCEPTED,
    });
    inPluginFolder.reset();
    EXPECT_EQ(pluginLogWithoutLoads(), (Lines{"accepted codec", "accepted told 0"})) << "the refused ones are skipped";
    EXPECT_EQ(filter, kPluginEntry);
    EXPECT_FALSE(ImgoTest::isLoadedLibrary(copy.string()));

    // The same copy, once only its owner may write it, loads.
    restart();
    fs::permissions(copy, fs::perms::others_write, fs::perm_options::remove);
    startWith({copy.string()});
    EXPECT_EQ(pluginLog(), (Lines{"api_major_6 load", "api_major_6 codec", "api_major_6 told 1", "api_major_6 unload"}));
}

// The registry's bytes are the path's bytes, UTF-8 or not.
TEST_F(PluginCodecsTest, APathThatIsNotUtf8IsLoadedByItsBytes)
{
    namespace fs = std::filesystem;
    const std::string folder = scratch.file("caf\xe9 \xff\xfe");
    fs::create_directory(folder);
    const std::string copy = folder + "/plug-in \xe2\x82.so";
    fs::copy_file(PIXMERE_TEST_PLUGIN_API_MAJOR_6, copy);
    startWith({copy});
    EXPECT_EQ(pluginLog(), (Lines{"api_major_6 load", "api_major_6 codec", "api_major_6 told 1", "api_major_6 unload"}));
}

TEST_F(PluginCodecsTest, ListedPathsArePlainFilesNotWritableByOthers)
{
    namespace fs = std::filesystem;
    const std::string file = scratch.file("plain.so");
    std::ofstream(file) << "x";
    struct Case {
        std::string path;
        fs::perms mode;
        bool loadable;
    };
    const Case cases[] = {
        {"", fs::perms::none, false},
        {"plain.so", fs::perms::none, false},
        {"./plain.so", fs::perms::none, false},
        {scratch.file("missing.so"), fs::perms::none, false},
        {scratch.path(), fs::perms::none, false},
        {file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write, false},
        {file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
        {file, fs::perms::owner_all | fs::perms::group_write, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.mode != fs::perms::none)
            fs::permissions(file, c.mode);
        EXPECT_EQ(Imgo::PluginCodecs::isLoadablePluginPath(c.path), c.loadable);
    }
}

// A path to the accepted plug-in padded with "./" to exactly `units` characters.
std::string paddedPath(size_t units)
{
    const std::string plugin = PIXMERE_TEST_PLUGIN_ACCEPTED;
    const size_t slash = plugin.rfind('/');
    std::string padding;
    size_t extra = units - plugin.size();
    if (extra % 2 == 1) {
        padding = "/";
        --extra;
    }
    for (size_t i = 0; i < extra / 2; ++i)
        padding += "./";
    return plugin.substr(0, slash + 1) + padding + plugin.substr(slash + 1);
}

TEST_F(PluginCodecsTest, AValueLongerThanTheDataBufferEndsTheList)
{
    // 1023 characters and the terminator fill the 2048 bytes exactly.
    ASSERT_EQ(paddedPath(1023).size(), 1023u);
    EXPECT_EQ(startWith({paddedPath(1023)}), kPluginEntry);
    restart();
    // One more does not fit: the read fails, and the values after it are not looked at.
    EXPECT_EQ(startWith({paddedPath(1024), PIXMERE_TEST_PLUGIN_ACCEPTED}), u"");
    EXPECT_TRUE(pluginLogWithoutLoads().empty());
}

TEST(PluginValueData, EndsAtTheFirstZeroOrAtTheDataSize)
{
    using Imgo::PluginCodecs::pathFromValueData;
    // A full buffer without terminator: the path ends with the data, nothing past it is read.
    std::vector<unsigned char> full(2048);
    for (size_t i = 0; i < full.size(); i += 2) {
        full[i] = 'a';
        full[i + 1] = 0;
    }
    EXPECT_EQ(pathFromValueData(full.data(), 2048), std::u16string(1024, u'a'));
    EXPECT_EQ(pathFromValueData(full.data(), 2047), std::u16string(1023, u'a')) << "a half unit is dropped";
    EXPECT_EQ(pathFromValueData(full.data(), 0), u"");
    EXPECT_EQ(pathFromValueData(nullptr, 2048), u"");

    const unsigned char withZero[] = {'/', 0, 'x', 0, 0, 0, 'y', 0};
    EXPECT_EQ(pathFromValueData(withZero, sizeof withZero), u"/x");
    const unsigned char nonAscii[] = {0xE9, 0x00, 0x00, 0x4E};  // U+00E9, U+4E00
    EXPECT_EQ(pathFromValueData(nonAscii, sizeof nonAscii), u"\u00e9\u4e00");
}

TEST(PluginRegistryKey, ProductRootLosesItsLastComponent)
{
    using Imgo::PluginCodecs::subkeyForProductRoot;
    EXPECT_EQ(subkeyForProductRoot(u"Software\\A\\B\\C"), u"Software\\A\\B\\Pixmere");
    EXPECT_EQ(subkeyForProductRoot(u"Software\\A\\"), u"Software\\A\\Pixmere");
    EXPECT_EQ(subkeyForProductRoot(u"Root"), u"\\Pixmere");
    EXPECT_EQ(subkeyForProductRoot(u""), u"\\Pixmere");
}

// The host's UserData library, loaded by the test as the host would have loaded it.
class UserDataTest : public PluginCodecsTest {
protected:
    void TearDown() override
    {
        PluginCodecsTest::TearDown();
        if (userData != nullptr)
            dlclose(userData);
    }
    void loadUserData()
    {
        userData = dlopen(PIXMERE_TEST_USER_DATA, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(userData, nullptr) << dlerror();
    }
    void* userData = nullptr;
};

TEST_F(UserDataTest, RootIsUsedOnlyWhenTheLibraryIsAlreadyLoaded)
{
    ImgoTest::ScopedEnv root("PIXMERE_TEST_USERDATA_ROOT", std::string("Software\\A\\B\\C"));
    EXPECT_EQ(PixmereRegistryInfo().subkey(), Imgo::PluginCodecs::kDefaultSubkey);
    EXPECT_EQ(PixmereRegistryInfo().rootKey(), ZQ_HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(ImgoTest::isLoadedLibrary(PIXMERE_TEST_USER_DATA)) << "the lookup never loads it";

    loadUserData();
    EXPECT_EQ(PixmereRegistryInfo().subkey(), u"Software\\A\\B\\Pixmere");
    {
        ImgoTest::ScopedEnv none("PIXMERE_TEST_USERDATA_ROOT", std::nullopt);  // the library answers 0
        EXPECT_EQ(PixmereRegistryInfo().subkey(), Imgo::PluginCodecs::kDefaultSubkey);
    }
    {
        // An answer that fills the buffer without terminator is cut at its end.
        const std::string longRoot = "Software\\" + std::string(1200, 'x') + "\\Tail";
        ImgoTest::ScopedEnv unterminated("PIXMERE_TEST_USERDATA_ROOT", longRoot);
        EXPECT_EQ(PixmereRegistryInfo().subkey(), u"Software\\Pixmere");
    }
}

TEST_F(UserDataTest, PluginsAreReadFromTheProductKey)
{
    loadUserData();
    ImgoTest::ScopedEnv root("PIXMERE_TEST_USERDATA_ROOT", std::string("Software\\A\\B\\C"));
    writePluginRegistry({PIXMERE_TEST_PLUGIN_NULL_CODEC});  // the default key is not read
    writePluginRegistry({PIXMERE_TEST_PLUGIN_ACCEPTED}, "Software\\A\\B\\Pixmere");
    EXPECT_EQ(wide(getNuHostImageAppServices()->imageFilterString(false)), kPluginEntry);
    EXPECT_EQ(pluginLogWithoutLoads(), (Lines{"accepted codec", "accepted told 0"}));
}

}  // namespace
