// The built-in codec registry: build order and positions, the patented-encoding
// level, delayed creation, unloading, the API-version objects and the forwarding of
// resource settings. Codec doubles stand in for the format codecs through the
// registry's factory table.
#include <gtest/gtest.h>

#include <array>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_api_versions.h"
#include "codec/format_codec_library.h"
#include "codec/resource_finder.h"
#include "runtime/exceptions.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"
#include "support/codec_doubles.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"

using Library = ImgoFormatCodecLibrary;
using Id = ImgoFormatCodecLibrary::AvailableFormats;
using Imgo::FormatCodecApiVersionInterface;
using Imgo::ImageFormatCodec;

namespace {

// What the codecs made through the factories did, in order.
struct Events {
    std::vector<int> created;  // format ids
    std::vector<int> levels;   // the level each was made with
    int destroyed = 0;
    // Serials start at 1 and tell two codecs apart even if the second is allocated at the address
    // of a deleted first one, where comparing pointers would fail.
    int serial = 0;
};
// The factories are plain function pointers that receive just the level, so they cannot carry a
// pointer to the running test. The record therefore has to be global, and SetUp clears it.
Events g_events;

// Claims every file by content, so the session's lookup shows which codec is asked first.
class RegistryCodec : public ImgoTest::CodecDouble {
public:
    // The events are logged by the constructor itself, so a factory that throws before making a
    // codec leaves no trace in created or levels.
    RegistryCodec(int id, int level) : id(id), level(level), serial(++g_events.serial)
    {
        g_events.created.push_back(id);
        g_events.levels.push_back(level);
    }
    ~RegistryCodec() override { ++g_events.destroyed; }
    FormatDecodability isDecodableFile(const Imgo::FileSpecifier&, Imgo::FindFileInterface*) override
    {
        return Decodable;
    }

    const int id;
    const int level;
    const int serial;
};

// A factory gets the level but not the format id, so the id is baked in as a template argument,
// giving one function per format.
template <int N>
ImageFormatCodec* makeCodec(int level)
{
    return new RegistryCodec(N, level);
}

// The index pack unfolds to makeCodec<0>, makeCodec<1> and so on. The array is thus indexed by
// format id, which is not the same as the position in build order.
template <std::size_t... N>
constexpr std::array<Imgo::BuiltInCodecs::Factory, sizeof...(N)> factoriesFor(std::index_sequence<N...>)
{
    return {&makeCodec<int(N)>...};
}
constexpr auto kDoubles = factoriesFor(std::make_index_sequence<Library::kNumFormats>());

// This gives null both for a null codec and for one that is not a double, so tests check the
// result before using it.
const RegistryCodec* asDouble(ImageFormatCodec* codec)
{
    return dynamic_cast<const RegistryCodec*>(codec);
}

// The build order, position 0 first.
const std::vector<Id> kOrder = {Id::Bmp,      Id::Tiff, Id::Cals, Id::Geospot, Id::Ig4,     Id::Pict,
                                Id::Rlc,      Id::Targa, Id::Png, Id::Jfif,    Id::Pcx,     Id::Flic,
                                Id::Gif,      Id::QBTiff, Id::AAIGrid, Id::BAIGrid, Id::DDS, Id::Dem,
                                Id::Doq,      Id::Dted, Id::Ecw,  Id::EXR,     Id::FAST,    Id::HDR,
                                Id::Jpeg2000, Id::NITF, Id::Psd,  Id::MrSid};

// The events hold plain ints, so the enumerators are converted to make the two vectors comparable.
std::vector<int> ids(const std::vector<Id>& order)
{
    return std::vector<int>(order.begin(), order.end());
}

// The registry is process-wide: every test starts and ends with it unbuilt, at the
// default level and with the module's own factories.
class FormatCodecLibraryTest : public ::testing::Test {
protected:
    // Unloading comes first, so a table left built cannot carry over into the test. The events are
    // cleared last, because destroying doubles during the unload would otherwise count in
    // destroyed.
    void SetUp() override
    {
        Library::unloadFormatCodec(-1);
        // The two flags together give the level passed to the factories: true, true is 2; true,
        // false is 1; false, false is 0.
        Library::setPatentedEncodingSupportEnabled(true, true);
        for (int id = 0; id < Library::kNumFormats; ++id)
            saved_[std::size_t(id)] = Imgo::BuiltInCodecs::factory(Id(id));
        g_events = Events();
    }
    void TearDown() override
    {
        // The table is emptied before the factories are put back, so the next build starts from
        // the module's own factories and no double stays behind in an entry.
        Library::unloadFormatCodec(-1);
        Library::setPatentedEncodingSupportEnabled(true, true);
        for (int id = 0; id < Library::kNumFormats; ++id)
            Imgo::BuiltInCodecs::setFactory(Id(id), saved_[std::size_t(id)]);
    }
    // This is called by the tests that need it and not by SetUp, because other tests look at the
    // module's own factories.
    void installDoubles()
    {
        for (int id = 0; id < Library::kNumFormats; ++id)
            Imgo::BuiltInCodecs::setFactory(Id(id), kDoubles[std::size_t(id)]);
    }

private:
    // Indexed by format id, like the factory table it is copied from.
    std::array<Imgo::BuiltInCodecs::Factory, Library::kNumFormats> saved_{};
};

}  // namespace

TEST_F(FormatCodecLibraryTest, BuildCreatesEveryCodecOnceInBuildOrder)
{
    installDoubles();
    // Asking for the number is what builds the table, so this call comes before the lookups.
    EXPECT_EQ(Library::numberOfCodecs(), 28);
    EXPECT_EQ(g_events.created, ids(kOrder));
    // The set folds the 28 recorded levels into one value: every codec was made with level 2, the
    // fixture's setting.
    EXPECT_EQ(std::set<int>(g_events.levels.begin(), g_events.levels.end()), std::set<int>{2});

    for (int position = 0; position < 28; ++position) {
        const Id id = kOrder[std::size_t(position)];
        const RegistryCodec* codec = asDouble(Library::loadFormatCodec(position));
        ASSERT_NE(codec, nullptr) << position;
        EXPECT_EQ(codec->id, id);
        // Looking up by id and by position must lead to the same object, not to two codecs of the
        // same format.
        EXPECT_EQ(Library::getFormatCodec(id), Library::loadFormatCodec(position));
        EXPECT_EQ(Library::getFormatPosition(id), position);
        EXPECT_EQ(Library::getFormatCodecApiVersion(position), Library::findFormatCodecApiVersion(id));
    }
    EXPECT_EQ(Library::getFormatPosition(Id::Png), 8);
    EXPECT_EQ(Library::getFormatPosition(Id::MrSid), 27);
    // Positions run from 0 to 27, so 28 is the first one past the end. Both ends answer null.
    EXPECT_EQ(Library::loadFormatCodec(28), nullptr);
    EXPECT_EQ(Library::loadFormatCodec(-1), nullptr);
    EXPECT_EQ(Library::getFormatCodecApiVersion(28), nullptr);

    // A built table is answered as it is; nothing more is made.
    EXPECT_EQ(Library::numberOfCodecs(), 28);
    EXPECT_EQ(Library::numberOfCodecsDelayedInit(), 28);
    EXPECT_EQ(g_events.created.size(), 28u);
}

TEST_F(FormatCodecLibraryTest, WithoutPatentedEncodingTheGifEntryIsLeftOut)
{
    installDoubles();
    // The level has to be set before the first build, because a built table does not follow later
    // changes.
    Library::setPatentedEncodingSupportEnabled(false, false);
    EXPECT_EQ(Library::numberOfCodecs(), 27);
    std::vector<Id> order = kOrder;
    // Gif stands at index 12 of kOrder, right after Flic at 11, so removing it moves QBTiff from
    // 13 to 12 and MrSid from 27 to 26.
    order.erase(order.begin() + 12);
    EXPECT_EQ(g_events.created, ids(order));
    EXPECT_EQ(asDouble(Library::getFormatCodec(Id::Tiff))->level, 0) << "TIFF is made with the level";

    EXPECT_EQ(Library::getFormatCodec(Id::Gif), nullptr);
    EXPECT_EQ(Library::getFormatPosition(Id::Gif), -1);
    EXPECT_EQ(Library::getFormatPosition(Id::Flic), 11);
    EXPECT_EQ(Library::getFormatPosition(Id::QBTiff), 12) << "every codec after Flic moves up one";
    EXPECT_EQ(Library::getFormatPosition(Id::MrSid), 26);
    // With 27 entries the last position is 26, so 27 is now out of range.
    EXPECT_EQ(Library::loadFormatCodec(27), nullptr);
    EXPECT_EQ(Library::createImageFormatCodec(Id::Gif), nullptr) << "even with a factory";
    EXPECT_EQ(Library::findFormatCodecApiVersion(Id::Gif), nullptr);

    // The level acts on what is made afterwards, not on the built table.
    Library::setPatentedEncodingSupportEnabled(true, false);
    EXPECT_EQ(Library::numberOfCodecs(), 27);
    EXPECT_EQ(Library::getFormatCodec(Id::Gif), nullptr);
    // Without this unload the table would stay at 27 entries. The rebuild reads the new level, 1,
    // and Gif returns to its place.
    Library::unloadFormatCodec(-1);
    EXPECT_EQ(Library::numberOfCodecs(), 28);
    EXPECT_EQ(asDouble(Library::getFormatCodec(Id::Gif))->level, 1);
    EXPECT_EQ(Library::getFormatPosition(Id::MrSid), 27);
}

TEST_F(FormatCodecLibraryTest, DelayedInitMakesEachCodecOnFirstLoad)
{
    installDoubles();
    // The delayed form lays out the entries and their ids without calling a factory, which is why
    // positions can be asked for straight away.
    EXPECT_EQ(Library::numberOfCodecsDelayedInit(), 28);
    EXPECT_TRUE(g_events.created.empty());
    EXPECT_EQ(Library::getFormatPosition(Id::Png), 8);

    ImageFormatCodec* bmp = Library::loadFormatCodec(0);
    ASSERT_NE(asDouble(bmp), nullptr);
    EXPECT_EQ(asDouble(bmp)->id, Id::Bmp);
    // The first load filled the entry; later loads by position or by id return that same codec.
    EXPECT_EQ(Library::loadFormatCodec(0), bmp);
    EXPECT_EQ(Library::getFormatCodec(Id::Bmp), bmp);
    EXPECT_EQ(g_events.created, std::vector<int>{Id::Bmp});

    // A lookup by id also fills an empty entry, so it can be the call that pays for making the
    // codec.
    EXPECT_EQ(asDouble(Library::getFormatCodec(Id::Png))->id, Id::Png);
    EXPECT_EQ(Library::numberOfCodecs(), 28) << "the table is built: nothing more is made";
    EXPECT_EQ(g_events.created, (std::vector<int>{Id::Bmp, Id::Png}));

    Library::setPatentedEncodingSupportEnabled(false, false);
    Library::unloadFormatCodec(-1);
    // The delayed layout leaves out Gif at level 0 just as the full build does.
    EXPECT_EQ(Library::numberOfCodecsDelayedInit(), 27);
}

TEST_F(FormatCodecLibraryTest, UnloadingEverythingReturnsTheTableToNotBuilt)
{
    installDoubles();
    Library::unloadFormatCodec(-1);  // harmless on a table that is not built
    ASSERT_EQ(Library::numberOfCodecs(), 28);
    Library::unloadFormatCodec(-1);
    EXPECT_EQ(g_events.destroyed, 28);

    // Loading by position does not build the table. After a full unload, callers must ask for the
    // number of codecs again before they load.
    EXPECT_EQ(Library::loadFormatCodec(0), nullptr);
    EXPECT_EQ(Library::getFormatCodec(Id::Bmp), nullptr);
    EXPECT_EQ(Library::getFormatCodecApiVersion(0), nullptr);
    // Not built, the first entry keeps the first id of the last build.
    EXPECT_EQ(Library::getFormatPosition(Id::Bmp), 0);
    EXPECT_EQ(Library::getFormatPosition(Id::Tiff), -1);
    // The lookups on the unbuilt table made no codecs; the count is still that of the first build.
    EXPECT_EQ(g_events.created.size(), 28u);

    EXPECT_EQ(Library::numberOfCodecs(), 28);
    EXPECT_EQ(g_events.created.size(), 56u) << "the next build makes new codecs";
    // The first build used the serials 1 to 28, so anything higher proves a newly made codec and
    // not a leftover.
    EXPECT_GT(asDouble(Library::loadFormatCodec(0))->serial, 28);
}

TEST_F(FormatCodecLibraryTest, UnloadingOnePositionKeepsItsEntry)
{
    installDoubles();
    Library::unloadFormatCodec(3);  // not built: nothing
    ASSERT_EQ(Library::numberOfCodecs(), 28);
    const int tiffSerial = asDouble(Library::loadFormatCodec(1))->serial;

    // Unloading one position deletes the codec but leaves the entry and its id, so the other
    // positions do not shift.
    Library::unloadFormatCodec(1);
    EXPECT_EQ(g_events.destroyed, 1);
    // Loading an emptied entry makes the codec again, as on a first delayed load. Pointers to the
    // old codec must not be used after the unload.
    const RegistryCodec* again = asDouble(Library::loadFormatCodec(1));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, Id::Tiff);
    EXPECT_NE(again->serial, tiffSerial);
    EXPECT_EQ(Library::getFormatPosition(Id::Tiff), 1);

    // Only -1 means everything. Another negative number such as -2 is out of range and does
    // nothing, like 28 or 1000.
    for (const int outside : {28, -2, 1000}) {
        Library::unloadFormatCodec(outside);
        EXPECT_EQ(g_events.destroyed, 1) << outside;
    }
    Library::unloadFormatCodec(1);
    Library::unloadFormatCodec(1);  // an entry already empty
    // One codec was destroyed above and one by the first of these two calls. The second call finds
    // the entry empty and adds nothing.
    EXPECT_EQ(g_events.destroyed, 2);
}

TEST_F(FormatCodecLibraryTest, CreateImageFormatCodecMakesANewCodecForTheCaller)
{
    installDoubles();
    // Ids outside 0 to 27 are turned down before a factory is looked up by that index.
    for (const int outside : {28, -1, 1000})
        EXPECT_EQ(Library::createImageFormatCodec(Id(outside)), nullptr) << outside;

    // Each call makes a new codec that belongs to the caller, unlike those from loadFormatCodec,
    // which stay with the table. That is why both are deleted below.
    ImageFormatCodec* first = Library::createImageFormatCodec(Id::Png);
    ImageFormatCodec* second = Library::createImageFormatCodec(Id::Png);
    ASSERT_NE(asDouble(first), nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(Library::getFormatCodec(Id::Png), nullptr) << "not put in the table";
    delete first;
    delete second;
    EXPECT_EQ(g_events.destroyed, 2);
}

TEST_F(FormatCodecLibraryTest, FormatsTheModuleDoesNotHoldKeepTheirPositions)
{
    // The module's own factories: formats whose codec is not part of it answer null.
    for (int id = 0; id < Library::kNumFormats; ++id) {
        // Which formats have a factory is read from the table and not listed here, so the test
        // holds whichever codecs the module contains.
        if (Imgo::BuiltInCodecs::factory(Id(id)) == nullptr) {
            EXPECT_EQ(Library::createImageFormatCodec(Id(id)), nullptr) << id;
        }
    }
    EXPECT_EQ(Library::numberOfCodecs(), 28);
    for (int position = 0; position < 28; ++position) {
        const Id id = kOrder[std::size_t(position)];
        EXPECT_EQ(Library::getFormatPosition(id), position);
        // The version object does not depend on the codec: it is there even for an entry whose
        // codec cannot be made.
        EXPECT_NE(Library::getFormatCodecApiVersion(position), nullptr);
        if (Imgo::BuiltInCodecs::factory(id) == nullptr) {
            EXPECT_EQ(Library::loadFormatCodec(position), nullptr) << position;
        }
    }
}

TEST_F(FormatCodecLibraryTest, ACodecThatCannotBeMadeLeavesItsEntryEmpty)
{
    installDoubles();
    // One factory throws a standard exception by value, the next one throws a pointer to an
    // IMGOException. The build must survive both kinds, since a single handler type would not
    // catch the two.
    Imgo::BuiltInCodecs::setFactory(Id::Cals, [](int) -> ImageFormatCodec* { throw std::bad_alloc(); });
    Imgo::BuiltInCodecs::setFactory(Id::Pict, [](int) -> ImageFormatCodec* {
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("no memory for tables"));
    });
    EXPECT_EQ(Library::numberOfCodecs(), 28);
    EXPECT_EQ(Library::loadFormatCodec(2), nullptr);
    EXPECT_EQ(Library::loadFormatCodec(5), nullptr);
    // Geospot lies between the two failures, so this shows that the build went on after the first
    // one.
    EXPECT_EQ(asDouble(Library::loadFormatCodec(3))->id, Id::Geospot);
    EXPECT_EQ(Library::getFormatPosition(Id::Cals), 2);
    // Of 28 formats, two threw before making a codec, which leaves 26 recorded. The failed entries
    // still hold their positions, so the rest do not move up.
    EXPECT_EQ(g_events.created.size(), 26u);
}

TEST_F(FormatCodecLibraryTest, RegisteredInBuildOrderTheFirstCodecWinsAFileBothClaim)
{
    installDoubles();
    // The session is a local of the test body and ends before TearDown unloads the registry, so it
    // does not outlive the codecs registered with it.
    ImgoTest::ScopedSession session;
    const int n = Library::numberOfCodecs();
    for (int position = 0; position < n; ++position)
        ASSERT_TRUE(session->registerFormatCodec(Library::loadFormatCodec(position)));
    // The doubles claim any file, so the answer depends on the order of registration alone. Bmp is
    // at position 0 and wins; registering in another order would change which codec opens a file.
    const ImageFormatCodec* found = nullptr;
    EXPECT_EQ(session->findFormatCodec(ImgoTest::pathSpecifier(session.directory().file("a.raw")), found),
              ImageFormatCodec::Decodable);
    EXPECT_EQ(found, Library::getFormatCodec(Id::Bmp));
}

namespace {

// One row ties a module's version function to its format id and to the class its object must have.
// The name is kept as text for failure messages.
struct ApiVersionCase {
    const char* function;
    Id id;
    const FormatCodecApiVersionInterface* (*get)();
    bool (*isItsClass)(const FormatCodecApiVersionInterface*);
};

// The macro derives the printed name and the function pointer from one argument, so they cannot
// drift apart. The lambda captures nothing and therefore converts to the plain function pointer
// the struct holds.
#define IMGO_API_CASE(function, id, klass)                                                     \
    ApiVersionCase                                                                             \
    {                                                                                          \
        #function, Id::id, &function,                                                          \
            [](const FormatCodecApiVersionInterface* v) { return dynamic_cast<const klass*>(v) != nullptr; } \
    }

// Rows may stand in any order, because lookups go by the id in the row and not by its index. A new
// format needs a row here, or the size check in the test below stops compilation.
const ApiVersionCase kApiVersions[] = {
    IMGO_API_CASE(jfifApiVersion, Jfif, JfifFormatCodecApiVersion),
    IMGO_API_CASE(pngApiVersion, Png, PngFormatCodecApiVersion),
    IMGO_API_CASE(tiffApiVersion, Tiff, TiffFormatCodecApiVersion),
    IMGO_API_CASE(bmpApiVersion, Bmp, BmpFormatCodecApiVersion),
    IMGO_API_CASE(calsApiVersion, Cals, CalsFormatCodecApiVersion),
    IMGO_API_CASE(geospotApiVersion, Geospot, GeospotFormatCodecApiVersion),
    IMGO_API_CASE(ig4ApiVersion, Ig4, Ig4FormatCodecApiVersion),
    IMGO_API_CASE(pictApiVersion, Pict, PictFormatCodecApiVersion),
    IMGO_API_CASE(rlcApiVersion, Rlc, RlcFormatCodecApiVersion),
    IMGO_API_CASE(targaApiVersion, Targa, TargaFormatCodecApiVersion),
    IMGO_API_CASE(pcxApiVersion, Pcx, PcxFormatCodecApiVersion),
    IMGO_API_CASE(FlicApiVersion, Flic, FlicFormatCodecApiVersion),
    IMGO_API_CASE(GifApiVersion, Gif, GifFormatCodecApiVersion),
    IMGO_API_CASE(QBTiffApiVersion, QBTiff, QBTiffFormatCodecApiVersion),
    IMGO_API_CASE(aaigridApiVersion, AAIGrid, AAIGridFormatCodecApiVersion),
    IMGO_API_CASE(baigridApiVersion, BAIGrid, BAIGridFormatCodecApiVersion),
    IMGO_API_CASE(ddsApiVersion, DDS, DDSFormatCodecApiVersion),
    IMGO_API_CASE(demApiVersion, Dem, DemFormatCodecApiVersion),
    IMGO_API_CASE(doqApiVersion, Doq, DoqFormatCodecApiVersion),
    IMGO_API_CASE(dtedApiVersion, Dted, DtedFormatCodecApiVersion),
    IMGO_API_CASE(ecwApiVersion, Ecw, EcwFormatCodecApiVersion),
    IMGO_API_CASE(exrApiVersion, EXR, EXRFormatCodecApiVersion),
    IMGO_API_CASE(fastApiVersion, FAST, FASTFormatCodecApiVersion),
    IMGO_API_CASE(hdrApiVersion, HDR, HDRFormatCodecApiVersion),
    IMGO_API_CASE(jpeg2000ApiVersion, Jpeg2000, Jpeg2000FormatCodecApiVersion),
    IMGO_API_CASE(NITFApiVersion, NITF, NITFFormatCodecApiVersion),
    IMGO_API_CASE(psdApiVersion, Psd, PsdFormatCodecApiVersion),
    IMGO_API_CASE(mrsidApiVersion, MrSid, MrSidFormatCodecApiVersion),
};

#undef IMGO_API_CASE

}  // namespace

TEST_F(FormatCodecLibraryTest, EveryModuleAnswersItsOwnApiVersionObjectOfSevenZero)
{
    // The row count must match the number of formats at compile time. Together with the distinct
    // set below, this shows up a format that is missing while another is listed twice.
    static_assert(std::size(kApiVersions) == Library::kNumFormats);
    ImgoTest::ScopedSession session;
    std::set<const FormatCodecApiVersionInterface*> distinct;
    for (const ApiVersionCase& c : kApiVersions) {
        const FormatCodecApiVersionInterface* version = c.get();
        ASSERT_NE(version, nullptr) << c.function;
        EXPECT_EQ(version->majorVersion(), 7) << c.function;
        EXPECT_EQ(version->minorVersion(), 0) << c.function;
        EXPECT_TRUE(c.isItsClass(version)) << c.function;
        EXPECT_EQ(c.get(), version) << c.function << ": one static object";
        EXPECT_EQ(Library::findFormatCodecApiVersion(c.id), version) << c.function;
        EXPECT_TRUE(session->isCompatibleCodecApi(version)) << c.function;
        distinct.insert(version);
    }
    // Two modules sharing one object would make the set smaller than the table, even if the
    // version numbers were right.
    EXPECT_EQ(distinct.size(), std::size(kApiVersions));
    // Ids one past the end and below zero give null, as they do when creating a codec.
    EXPECT_EQ(Library::findFormatCodecApiVersion(Id(28)), nullptr);
    EXPECT_EQ(Library::findFormatCodecApiVersion(Id(-1)), nullptr);
    Library::setPatentedEncodingSupportEnabled(true, false);
    // Level 1 is enough for Gif's version to be found, while level 0 hides it. No table has been
    // built here, so the lookup works from the id and the level alone.
    EXPECT_EQ(Library::findFormatCodecApiVersion(Id::Gif), GifApiVersion());
}

namespace {

class FixedProvider : public Imgo::PropertyStringProviderInterface {
public:
    // The text is made from the id, so id 11100 gives "text 11100". That cannot be confused with
    // the entry in the resource table.
    bool getString(const Imgo::StringBuffer&, unsigned int id, Imgo::StringBuffer& text) const override
    {
        text = Imgo::makeStringBuffer(Imgo::utf8ToUtf16("text " + std::to_string(id)));
        return true;
    }
};

}  // namespace

TEST_F(FormatCodecLibraryTest, ResourceSettingsGoToTheResourceFinder)
{
    Imgo::StringBuffer text;
    // This first lookup runs with no provider registered, so the text has to come from the table
    // file.
    Library::setResourceFileName(Imgo::utf8ToUtf16(PIXMERE_RESOURCE_TABLE).c_str());
    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(11100, text));
    EXPECT_EQ(ImgoTest::text(text), "Portable Network Graphics (PNG)");

    const FixedProvider provider;
    // The table file is still set at this point, so the changed text shows that a registered
    // provider is asked ahead of it.
    Library::registerPropertyStringProvider(&provider);
    EXPECT_TRUE(ImgoResourceFinder::formatLoadString(11100, text));
    EXPECT_EQ(ImgoTest::text(text), "text 11100");
    // The provider is a local of this test, so it is withdrawn before it goes out of scope.
    Library::registerPropertyStringProvider(nullptr);

    // TearDown does not touch the resource settings, so the test clears them itself. With neither
    // a file nor a provider, the lookup answers false.
    Library::setResourceFileName(nullptr);
    EXPECT_FALSE(ImgoResourceFinder::formatLoadString(11100, text));
}
