// The constants table of the grid and imagery codecs and the answers derived from it:
// version records, extension letters and texts, features and the recognition guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/codec_api_versions.h"
#include "codec/grid_codec_skeleton.h"
#include "runtime/string_buffer.h"
#include "runtime/text_encoding.h"

namespace {

namespace Grid = Imgo::GridCodec;

// Compares a table of codec constants, and the functions that answer from it, with values written
// out by hand, so a changed table entry fails here. Each test picks an entry by its Which value
// and passes it on; no codec object or file is needed. This helper collects the five output
// arguments of libVersionInfo in one vector. They start at 9, a number that no expected record
// contains, so an output left unwritten would show.
std::vector<unsigned int> version(const Grid::Constants& c)
{
    unsigned int v[5] = {9, 9, 9, 9, 9};
    Grid::libVersionInfo(c, v[0], v[1], v[2], v[3], v[4]);
    return std::vector<unsigned int>(v, v + 5);
}

TEST(GridCodecSkeleton, VersionRecordsGiveTheFiveNumbersAfterTheApiVersion)
{
    const struct {
        Grid::Which which;
        std::vector<unsigned int> numbers;
        int registryId;
    } kCases[] = {
        {Grid::AAIGrid, {1, 0, 117, 0, 5}, 14}, {Grid::BAIGrid, {1, 0, 117, 0, 5}, 15},
        {Grid::Dem, {1, 0, 117, 0, 5}, 17},     {Grid::Doq, {1, 1, 117, 0, 5}, 18},
        {Grid::Dted, {1, 0, 117, 0, 5}, 19},    {Grid::Geospot, {1, 0, 117, 0, 5}, 5},
        {Grid::Ecw, {1, 0, 117, 0, 5}, 20},     {Grid::Jpeg2000, {1, 0, 117, 0, 5}, 24},
        {Grid::FAST, {1, 0, 117, 0, 5}, 22},    {Grid::NITF, {1, 0, 117, 0, 5}, 25},
        {Grid::MrSid, {2, 0, 117, 0, 5}, 27},
    };
    for (const auto& k : kCases) {
        const Grid::Constants& c = Grid::constants(k.which);
        EXPECT_EQ(version(c), k.numbers) << c.className;
        EXPECT_EQ(c.registryId, k.registryId) << c.className;
        // The record names its class and the build marker.
        const std::string record = c.versionRecord;
        // rfind with position 0 can match only at the very start, which makes this a test for the
        // prefix.
        EXPECT_EQ(record.rfind(std::string(",7,0,"), 0), 0u) << record;
        // The commas on both sides make the name match as a whole field and not as part of a
        // longer one.
        EXPECT_NE(record.find(std::string(",") + c.className + ","), std::string::npos) << record;
    }
    EXPECT_EQ(std::string(Grid::constants(Grid::NITF).versionRecord).substr(
                  std::string(Grid::constants(Grid::NITF).versionRecord).rfind(',') + 1),
              "IMGOXTHEBUILD");
    // A record read from left to right: 7,0 is the API version, 2,0,117,0,5 are the five numbers
    // libVersionInfo gives, then come the class name and the build marker.
    EXPECT_EQ(std::string(Grid::constants(Grid::MrSid).versionRecord),
              ",7,0,2,0,117,0,5,MrSidFormatCodec,IMGOTHEBUILD");
}

TEST(GridCodecSkeleton, ExtensionsMatchThreeLowerCaseLettersAfterAnOptionalDot)
{
    // After one optional dot only three characters are compared, so "ascx" and "ascii" match
    // "asc". In "..asc" just the first dot is skipped, and ".as" does not match. Upper case is
    // refused, and an entry may accept several extensions, as Dted and Geospot do.
    const struct {
        Grid::Which which;
        std::vector<const char*> match;
        std::vector<const char*> refuse;
    } kCases[] = {
        {Grid::AAIGrid, {"asc", ".asc", "ascx", "ascii"}, {"ASC", "as", ".as", "", "..asc"}},
        {Grid::BAIGrid, {"adf", ".adf"}, {"ADF", "ad"}},
        {Grid::Dted, {"dt0", "dt1", ".dt2"}, {"dt3", "dt", "DT1"}},
        {Grid::Geospot, {"bil", "bip", ".bsq"}, {"bis", "BIL", "bi"}},
        {Grid::Doq, {"doq"}, {"dog"}},
        {Grid::Jpeg2000, {"jp2"}, {"jpg", "j2k"}},
        {Grid::MrSid, {"sid"}, {"si"}},
    };
    for (const auto& k : kCases) {
        const Grid::Constants& c = Grid::constants(k.which);
        for (const char* e : k.match)
            EXPECT_TRUE(Grid::isExtensionMatch(c, e)) << c.className << " " << e;
        for (const char* e : k.refuse)
            EXPECT_FALSE(Grid::isExtensionMatch(c, e)) << c.className << " " << e;
        // Null has to be refused without being read.
        EXPECT_FALSE(Grid::isExtensionMatch(c, nullptr)) << c.className;
    }
}

TEST(GridCodecSkeleton, FeaturesAndCapabilitiesFollowTheTable)
{
    using C = Imgo::ImageFormatCodec;
    const struct {
        Grid::Which which;
        std::vector<int> features;
        C::CodecCapability capability;
        Grid::FileNameRule fileName;
    } kCases[] = {
        {Grid::AAIGrid, {2}, C::Reads, Grid::NeverValid},
        {Grid::Dem, {0, 2, 3, 5}, C::ReadsAndWrites, Grid::CreatableFile},
        {Grid::NITF, {0, 1, 2, 3, 4}, C::Reads, Grid::OwnFileNameTest},
        {Grid::Geospot, {0}, C::Reads, Grid::CreatableFile},
        {Grid::Jpeg2000, {0, 1}, C::ReadsAndWrites, Grid::CreatableFile},
        {Grid::MrSid, {1}, C::Reads, Grid::NeverValid},
    };
    for (const auto& k : kCases) {
        const Grid::Constants& c = Grid::constants(k.which);
        // Runs past both ends of the listed features, so values outside the table must answer
        // false as well.
        for (int f = -1; f <= 7; ++f) {
            const bool expected = std::find(k.features.begin(), k.features.end(), f) != k.features.end();
            EXPECT_EQ(Grid::isFeature(c, C::FormatFeature(f)), expected) << c.className << " " << f;
        }
        EXPECT_EQ(c.capability, k.capability) << c.className;
        EXPECT_EQ(c.fileName, k.fileName) << c.className;
        EXPECT_EQ(c.frameType, C::IndependentFrames) << c.className;
    }
    // None of them reads caller's streams.
    for (int which = 0; which < Grid::kCount; ++which)
        EXPECT_FALSE(Grid::isFeature(Grid::constants(Grid::Which(which)), C::DataStreams)) << which;
}

TEST(GridCodecSkeleton, IndexesWithoutAnExtensionTextLeaveTheTextAlone)
{
    // Geospot matches three extensions, bil, bip and bsq, so index 3 is one past the last, and -1
    // lies before the first.
    const struct {
        Grid::Which which;
        int index;
    } kCases[] = {{Grid::Geospot, 3}, {Grid::Geospot, -1}, {Grid::NITF, 1}, {Grid::Doq, -1}};
    for (const auto& k : kCases) {
        // Given a known text first, because a false answer alone would not show whether the output
        // was changed.
        Imgo::StringBuffer text = Imgo::makeStringBuffer(u"kept");
        EXPECT_FALSE(Grid::extensionText(Grid::constants(k.which), k.index, text)) << k.which << " " << k.index;
        EXPECT_EQ(Imgo::toUtf8(text), "kept");
    }
}

TEST(GridCodecSkeleton, OnlyNonEmptyPlainPathsPassTheGuard)
{
    const auto path = [](const char16_t* text, Imgo::FileSpecifier::Type type) {
        return Imgo::FileSpecifier(Imgo::makeStringBuffer(text), type);
    };
    // True means refused. The path itself is a good one, and the reference type is enough to turn
    // it down.
    EXPECT_TRUE(Grid::refusedBeforeRecognition(path(u"/tmp/a.asc", Imgo::FileSpecifier::FileReference)));
    EXPECT_TRUE(Grid::refusedBeforeRecognition(path(u"", Imgo::FileSpecifier::FilePath)));
    EXPECT_TRUE(Grid::refusedBeforeRecognition(Imgo::FileSpecifier()));
    // The test does not create this file: the guard judges the type and the text of the specifier,
    // and does not ask for an existing file.
    EXPECT_FALSE(Grid::refusedBeforeRecognition(path(u"/tmp/a.asc", Imgo::FileSpecifier::FilePath)));
}

}  // namespace
