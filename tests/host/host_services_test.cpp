// The host-services object: one start-up per process, the filter and extension
// texts with their cache, registration, the progress callback, a start-up without
// session, and the resource library's locale order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "codec/resource_table.h"
#include "host/host_test_support.h"
#include "kernel/posix_runtime.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"
#include "support/imgo_test_support.h"

namespace {

using ImgoTest::NamedCodec;
using ImgoTest::wide;
using Id = ImgoFormatCodecLibrary::AvailableFormats;

// The int that a factory is called with plays no part here. The new codec counts itself in
// NamedCodec::live, which is how the tests see it made and deleted.
Imgo::ImageFormatCodec* makeBitmapDouble(int)
{
    return new NamedCodec(u"Bitmap", {u"bmp", u"dib"});
}

Imgo::ImageFormatCodec* makePortableDouble(int)
{
    return new NamedCodec(u"Portable", {u"png"});
}

// Reports API version 6.0, which registerFormatCodec() refuses; otherwise it is a plain
// NamedCodec, so the version alone causes the refusal.
class Major6Codec : public NamedCodec {
public:
    using NamedCodec::NamedCodec;
    void getApiVersionInfo(unsigned int& major, unsigned int& minor) const override
    {
        major = 6;
        minor = 0;
    }
};

// Keeps no count: the tests compare its address to see which callback is registered.
class CountingCallback : public Imgo::ProgressCallbackInterface {
public:
    bool progress(int, int) override { return true; }
};

// Two built-in codecs (BMP before PNG in build order) behind every start-up.
class HostServicesTest : public ImgoTest::HostFixture {
protected:
    void SetUp() override
    {
        // The base must go first: it sets the built-in factories to null, and replacedFactories
        // keeps the first value saved for an id. The calls below therefore do not overwrite the
        // original factories that TearDown() puts back.
        HostFixture::SetUp();
        setBuiltInCodec(Id::Bmp, &makeBitmapDouble);
        setBuiltInCodec(Id::Png, &makePortableDouble);
        setBuiltInCodec(Id::Tiff, nullptr);  // the doubles stand for BMP and PNG only
        setBuiltInCodec(Id::Targa, nullptr);
        setBuiltInCodec(Id::Pcx, nullptr);
    }

    // The cast is unchecked, so pass only Bmp or Png, whose factories here make a NamedCodec. The
    // tests use it to change a registered codec's texts behind the cache.
    static NamedCodec& builtIn(Id id)
    {
        return *static_cast<NamedCodec*>(ImgoFormatCodecLibrary::getFormatCodec(id));
    }
};

TEST_F(HostServicesTest, StartsOnceAndTearsDownOnUnload)
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(getNuHostImageAppServices(), services);
    EXPECT_EQ(static_cast<NuHostImageAppServices*>(gpNuHostImageAppServices), services);

    Imgo::IMGOSettingsInterface* session = zqimgoGetImgoSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session, Imgo::IMGOSession::instanceIfAny());
    EXPECT_EQ(session, gpNuHostImageAppServices->getImgoSession());
    EXPECT_EQ(session->numFormatCodecs(), 2);
    EXPECT_EQ(NamedCodec::live, 2);
    getNuHostImageAppServices();
    zqimgoGetImgoSession();
    EXPECT_EQ(session->numFormatCodecs(), 2) << "the built-in codecs are registered once";

    // The budget is a twentieth of the usable memory in kilobytes, in whole read-ahead units.
    const unsigned long long expected = Imgo::PosixRunTime::usableVirtualMemoryKB() / 20;
    // The cast to int needs the clamp at 2147483647. With 16000000 KB usable, the budget is
    // 800000.
    EXPECT_EQ(Imgo::HostModule::readAheadBudgetKilobytes(), int(std::min<unsigned long long>(expected, 2147483647)));
    // Integer division rounds down to a multiple of 16: a budget of 1000 gives 62 * 16 = 992.
    EXPECT_EQ(session->readAheadMemory(), Imgo::HostModule::readAheadBudgetKilobytes() / 16 * 16);
    EXPECT_EQ(session->fileRetentionMode(), 1);

    // From here the checks go through the globals and the live count, because the earlier services
    // and session pointers belong to the toolkit that was torn down.
    Imgo::HostModule::processDetach();
    EXPECT_EQ(gpNuHostImageAppServices, nullptr);
    EXPECT_EQ(Imgo::IMGOSession::instanceIfAny(), nullptr);
    EXPECT_EQ(NamedCodec::live, 0) << "the teardown unloads the built-in codecs";
    Imgo::HostModule::processDetach();  // nothing left: does nothing

    // A later start-up makes everything again.
    ASSERT_NE(getNuHostImageAppServices(), nullptr);
    ASSERT_NE(zqimgoGetImgoSession(), nullptr);
    EXPECT_EQ(zqimgoGetImgoSession()->numFormatCodecs(), 2);
    EXPECT_EQ(NamedCodec::live, 2);
}

TEST_F(HostServicesTest, FilterStringAndExtensionsAreCachedUntilARegistration)
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    EXPECT_EQ(wide(services->imageFilterString(false)), u"Bitmap:bmp,dib;Portable:png");
    EXPECT_EQ(wide(services->imageFileExtensions(false)), u"bmp;dib;png");

    // Without a registration the cached texts stand; rebuild asks the codecs again.
    builtIn(Id::Bmp).name = u"Renamed";
    builtIn(Id::Bmp).extensions = {u"rnm"};
    // The codec already answers the new texts, so the old ones here can come only from the cache.
    EXPECT_EQ(wide(services->imageFilterString(false)), u"Bitmap:bmp,dib;Portable:png");
    EXPECT_EQ(wide(services->imageFileExtensions(false)), u"bmp;dib;png");
    EXPECT_EQ(wide(services->imageFilterString(true)), u"Renamed:rnm;Portable:png");
    // The filter string and the extension list are cached apart: rebuilding the first has left the
    // second at its old text.
    EXPECT_EQ(wide(services->imageFileExtensions(false)), u"bmp;dib;png");
    EXPECT_EQ(wide(services->imageFileExtensions(true)), u"rnm;png");

    // A refused codec (API major 6) leaves the caches as they are.
    Major6Codec old(u"Old", {u"old"});
    // A marker: had the refused registration emptied the cache, the filter string would show Again
    // instead of Renamed.
    builtIn(Id::Bmp).name = u"Again";
    EXPECT_FALSE(services->registerFormatCodec(old));
    EXPECT_FALSE(services->formatCodecRegistered(old));
    EXPECT_EQ(wide(services->imageFilterString(false)), u"Renamed:rnm;Portable:png");
    EXPECT_EQ(wide(services->imageFileExtensions(false)), u"rnm;png");

    // A successful registration empties both caches.
    NamedCodec extra(u"Extra", {u"ext", u"ex2"});
    EXPECT_TRUE(services->registerFormatCodec(extra));
    EXPECT_TRUE(services->formatCodecRegistered(extra));
    // Again shows up only now, since this is the first rebuild of the filter string after the name
    // was changed.
    EXPECT_EQ(wide(services->imageFilterString(false)), u"Again:rnm;Portable:png;Extra:ext,ex2");
    EXPECT_EQ(wide(services->imageFileExtensions(false)), u"rnm;png;ext;ex2");
    Imgo::HostModule::processDetach();  // before the codecs go
}

TEST_F(HostServicesTest, NamelessCodecsAddOnlyTheirSeparator)
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    NamedCodec nameless(u"", {u"zzz"});
    NamedCodec bare(u"Bare", {});
    NamedCodec emptyExtension(u"Some", {u"", u"som"});
    ASSERT_TRUE(services->registerFormatCodec(nameless));
    ASSERT_TRUE(services->registerFormatCodec(bare));
    ASSERT_TRUE(services->registerFormatCodec(emptyExtension));
    // Entries are joined by semicolons. The nameless codec leaves an empty entry, hence the two in
    // a row, Bare keeps its colon with nothing after it, and the empty extension of Some is
    // skipped.
    EXPECT_EQ(wide(services->imageFilterString(false)), u"Bitmap:bmp,dib;Portable:png;;Bare:;Some:som");
    EXPECT_EQ(wide(services->imageFileExtensions(false)), u"bmp;dib;png;som");
    // The three codecs are locals and are gone before TearDown() runs, so the session they are
    // registered with has to end first.
    Imgo::HostModule::processDetach();
}

TEST_F(HostServicesTest, CodecsAreNeverWithdrawn)
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    NamedCodec& bitmap = builtIn(Id::Bmp);
    ASSERT_TRUE(services->formatCodecRegistered(bitmap));
    // Both calls answer false and change nothing: the codec stays registered and the count stays
    // 2.
    EXPECT_FALSE(services->unRegisterFormatCodec(bitmap));
    EXPECT_FALSE(services->reRegisterFormatCodec(bitmap));
    EXPECT_TRUE(services->formatCodecRegistered(bitmap));
    EXPECT_EQ(zqimgoGetImgoSession()->numFormatCodecs(), 2);
    NamedCodec stranger(u"Stranger", {u"str"});
    EXPECT_FALSE(services->formatCodecRegistered(stranger));
}

TEST_F(HostServicesTest, ProgressCallbackNullRestoresTheDefault)
{
    NuHostImageAppServices* services = getNuHostImageAppServices();
    Imgo::IMGOSession* session = Imgo::IMGOSession::instance();
    CountingCallback callback;
    Imgo::ProgressCallbackInterface* defaultCallback = services->registerProgressCallback(&callback);
    ASSERT_NE(defaultCallback, nullptr);
    EXPECT_NE(defaultCallback, &callback);
    EXPECT_EQ(session->progressCallback(), &callback);
    // Null brings back the default, so the session no longer holds the address of the local
    // callback when the test ends.
    EXPECT_EQ(services->registerProgressCallback(nullptr), &callback);
    EXPECT_EQ(session->progressCallback(), defaultCallback);
    // False although progressCallback() is not null: the default does not count as a registered
    // one.
    EXPECT_FALSE(session->hasProgressCallback());
}

TEST_F(HostServicesTest, WithoutASessionNothingStarts)
{
    // The temporary directory does not exist, so both attempts to make the paging file fail.
    ImgoTest::ScopedEnv missing("TMPDIR", scratch.file("missing"));
    // The listed plug-in is one that would load and write to the log, so an empty log below shows
    // that start-up stopped before the plug-ins.
    writePluginRegistry({PIXMERE_TEST_PLUGIN_ACCEPTED});

    NuHostImageAppServices* services = getNuHostImageAppServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(getNuHostImageAppServices(), services);
    EXPECT_EQ(zqimgoGetImgoSession(), nullptr);
    EXPECT_EQ(Imgo::IMGOSession::instanceIfAny(), nullptr);
    EXPECT_FALSE(gpNuHostImageAppServices->sessionCreated());
    EXPECT_FALSE(gpNuHostImageAppServices->codecsRegistered());
    EXPECT_EQ(NamedCodec::live, 0) << "no built-in codec is made";
    EXPECT_TRUE(pluginLog().empty()) << "no plug-in is loaded";

    // Without codecs the texts are empty but not null; wide() would turn a null into a marker
    // text, and the comparison would fail.
    EXPECT_EQ(wide(services->imageFilterString(false)), u"");
    EXPECT_EQ(wide(services->imageFilterString(true)), u"");
    EXPECT_EQ(wide(services->imageFileExtensions(true)), u"");
    NamedCodec codec(u"Codec", {u"cdc"});
    EXPECT_FALSE(services->registerFormatCodec(codec));
    EXPECT_FALSE(services->formatCodecRegistered(codec));
    CountingCallback callback;
    // No session means no default callback to hand back, so the answer is null, unlike after a
    // normal start-up.
    EXPECT_EQ(services->registerProgressCallback(&callback), nullptr);

    Imgo::HostModule::processDetach();
    EXPECT_EQ(gpNuHostImageAppServices, nullptr);
}

TEST_F(HostServicesTest, ExtensionObjectIsStoredAndAnswered)
{
    NuHostImageAppServicesEx extension;
    setNuHostImageAppServicesEx(&extension);
    EXPECT_EQ(getNuHostImageAppServicesEx(), &extension);
    // Cleared before the local extension goes, so that its address does not stay behind.
    setNuHostImageAppServicesEx(nullptr);
    EXPECT_EQ(getNuHostImageAppServicesEx(), nullptr);
}

// ---- the resource library ----

Imgo::ImageFormatCodec* makeBitmapTextCodec(int)
{
    // These ids must match the ones in filterOfTheBuiltTable(), which builds the expected string
    // by hand.
    return new ImgoTest::ResourceTextCodec(104, {101, 102});
}

Imgo::ImageFormatCodec* makePngTextCodec(int)
{
    return new ImgoTest::ResourceTextCodec(11100, {11102});
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The filter string the build's own string table gives these two codecs.
std::u16string filterOfTheBuiltTable()
{
    Imgo::ResourceTable table;
    table.parse(readFile(PIXMERE_RESOURCE_TABLE));
    // An id that is not in the table becomes a marker text, so the comparison fails readably
    // instead of reading through a null pointer.
    auto text = [&](unsigned id) { return table.find(id) ? *table.find(id) : std::u16string(u"<missing>"); };
    return text(104) + u":" + text(101) + u"," + text(102) + u";" + text(11100) + u":" + text(11102);
}

class ResourceLibraryTest : public ImgoTest::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        setBuiltInCodec(Id::Bmp, &makeBitmapTextCodec);
        setBuiltInCodec(Id::Png, &makePngTextCodec);
        setBuiltInCodec(Id::Tiff, nullptr);
        setBuiltInCodec(Id::Targa, nullptr);
        setBuiltInCodec(Id::Pcx, nullptr);
    }

    // Puts a copy of a library at <resources>/<folder>/PixmereRes.so ("" for no locale folder).
    void install(const std::string& library, const std::string& folder) const
    {
        // An empty folder adds nothing but a separator, so the library lands in resources itself.
        const std::filesystem::path target = std::filesystem::path(resources) / folder;
        std::filesystem::create_directories(target);
        std::filesystem::copy_file(library, target / "PixmereRes.so");
    }

    // The base's scratch member is built before this initialiser runs. Only the path is made here;
    // the directory appears when a test creates it.
    std::string resources = scratch.file("resources");
};

TEST_F(ResourceLibraryTest, ProductLocaleThenDefaultLocaleThenNone)
{
    const std::u16string builtTexts = filterOfTheBuiltTable();
    const std::u16string markedTexts = u"Marked Bitmap:mbmp;Marked PNG:mpng";
    struct Case {
        const char* what;
        const char* locale;
        std::vector<std::pair<const char*, const char*>> installed;  // library, folder
        std::u16string filter;
    };
    // The first two cases mix the two libraries so that a wrong folder gives the wrong texts. In
    // the second, the marked library sits in de-DE and at the top, so the built texts can come
    // only from en-US.
    const Case cases[] = {
        {"the product locale's folder", "de-DE",
         {{PIXMERE_TEST_MARKED_RESOURCES, "de-DE"}, {PIXMERE_RESOURCE_LIBRARY, "en-US"}},
         markedTexts},
        {"the default locale's folder", "fr-FR",
         {{PIXMERE_TEST_MARKED_RESOURCES, "de-DE"}, {PIXMERE_RESOURCE_LIBRARY, "en-US"}, {PIXMERE_TEST_MARKED_RESOURCES, ""}},
         builtTexts},
        {"the folder without locale", "fr-FR", {{PIXMERE_TEST_MARKED_RESOURCES, ""}}, markedTexts},
        {"no library: no texts", "fr-FR", {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(resources);
        std::filesystem::create_directories(resources);
        for (const auto& [library, folder] : c.installed)
            install(library, folder);
        ZqRxResourceInstance::setSearchDirectory(resources);
        ImgoTest::ScopedEnv locale("PIXMERE_LOCALE", std::string(c.locale));

        NuHostImageAppServices* services = getNuHostImageAppServices();
        EXPECT_EQ(wide(services->imageFilterString(false)), c.filter);
        // Without this the next case would get the running services object and its cached filter
        // string, not a new search.
        Imgo::HostModule::processDetach();
    }
}

TEST_F(ResourceLibraryTest, StringsComeAsTwoByteTextWithTerminator)
{
    getNuHostImageAppServices();
    ASSERT_NE(gpNuHostImageAppServices, nullptr);
    const Imgo::PropertyStringProviderInterface& provider = *gpNuHostImageAppServices;

    Imgo::StringBuffer text;
    ASSERT_TRUE(provider.getString(Imgo::StringBuffer(), 11102, text));
    EXPECT_EQ(text.type(), Imgo::StringBuffer::TwoByte);
    // Three characters and a terminator at two bytes each: 8 bytes.
    EXPECT_EQ(text.numDataBytes(), int(2 * (std::u16string(u"png").size() + 1)));
    EXPECT_EQ(ImgoTest::text(text), "png");
    // The same through the codecs' lookup, which asks the registered provider.
    Imgo::StringBuffer viaFinder;
    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(11102, viaFinder));
    EXPECT_EQ(viaFinder, text);

    Imgo::StringBuffer untouched = Imgo::makeStringBuffer(u"keep");
    // A failed lookup must leave the caller's buffer alone, so it starts with a text that can be
    // checked afterwards. The second id has just the top bit set and would be negative as a 32-bit
    // signed int.
    EXPECT_FALSE(provider.getString(Imgo::StringBuffer(), 999999, untouched));
    EXPECT_FALSE(provider.getString(Imgo::StringBuffer(), 0x80000000u, untouched));
    EXPECT_EQ(ImgoTest::text(untouched), "keep");

    // After the teardown the codecs' texts no longer come from the provider.
    Imgo::HostModule::processDetach();
    Imgo::StringBuffer after;
    // Asked through the finder, since provider refers to the services object that the teardown
    // removed.
    EXPECT_FALSE(ImgoResourceFinder::formatLoadString(11102, after));
}

}  // namespace
