// The resource library and its string table: every resource id that the codecs
// and the framework use has a text, extension texts pass each codec's extension
// test, and property names are distinct within a codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "codec/resource_finder.h"
#include "codec/resource_table.h"
#include "runtime/text_encoding.h"

namespace {

using Ids = std::vector<unsigned>;

// Both ends are included when the step lands on the last id: range(6104, 6120, 2) gives the nine
// even ids from 6104 to 6120. A first id above the last gives an empty list, and the step must not
// be zero.
Ids range(unsigned first, unsigned last, unsigned step = 1)
{
    Ids out;
    for (unsigned id = first; id <= last; id += step)
        out.push_back(id);
    return out;
}

// Appends the parts in the order given, without sorting or removing duplicates. A braced list such
// as {108, 109} converts to Ids, so single ids and ranges can be mixed.
Ids join(std::initializer_list<Ids> parts)
{
    Ids out;
    for (const Ids& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What the codecs use, written down from their definitions rather than from
// the table: every id they load, the extension ids with the letters their
// extension test accepts (after an optional '.', the first three characters),
// and the ids of property names.
struct CodecTexts {
    // Only labels failure messages; no lookup depends on it.
    const char* codec;
    // Must contain the ids listed under extensions and propertyNames too, which
    // EveryUsedIdHasAText checks.
    Ids ids;
    Ids extensions;
    std::vector<std::string> letters;  // empty: the codec matches no extension
    // Names that one codec's properties may carry together, so their texts must differ when case
    // is ignored.
    Ids propertyNames;
};

// Built on the first call and shared by the tests afterwards. The list and the table have to
// change together, since a listed id without a text fails and so does a text whose id is not
// listed. BMP, for example, lists 101 to 106, 108 and 109, and a text for 107 would be reported as
// unused.
const std::vector<CodecTexts>& codecs()
{
    static const std::vector<CodecTexts> all = {
        {"BMP", join({range(101, 106), {108, 109}}), {101, 102, 103}, {"bmp", "dib"}, {106, 108}},
        {"CALS", range(1100, 1119), {1100, 1101, 1102, 1103, 1104, 1118}, {"cal", "gp4"}, {1106, 1119}},
        {"ECW", range(2100, 2105), {2102}, {"ecw"}, {2104}},
        {"FLIC", range(3100, 3104), {3103, 3104}, {"flc"}, {}},
        {"SPOT", range(4100, 4113), {4103, 4112, 4113}, {"bil", "bip", "bsq"}, {4104, 4106, 4108, 4110}},
        {"GIF", range(5100, 5105), {5103}, {"gif"}, {5104}},
        {"IG4", range(6100, 6121), {6103}, {"ig4"}, range(6104, 6120, 2)},
        {"JFIF", range(7100, 7112), {7103, 7112}, {"jpg"}, {7104, 7106, 7108, 7110}},
        {"PCX", range(8100, 8104), {8100}, {"pcx"}, {8103}},
        {"MrSID", join({range(9100, 9103), {9106, 9107}}), {9103}, {"sid"}, {9106}},
        {"PICT", range(10100, 10104), {10103, 10104}, {"pct"}, {}},
        {"PNG", join({range(11100, 11108), range(11111, 11186)}), {11102}, {"png"},
         join({{11103, 11105, 11107}, range(11111, 11133, 2), {11135, 11137}, range(11139, 11157, 2),
               range(11159, 11165, 2), {11167, 11169, 11171, 11173}, range(11175, 11183, 2), {11185}})},
        {"RLC", range(12100, 12123), {12103}, {"rlc"}, range(12104, 12122, 2)},
        {"Targa", range(13100, 13105), {13103}, {"tga"}, {13104}},
        {"TIFF",
         join({range(14100, 14120), range(14123, 14183), range(14194, 14197), range(14199, 14202),
               range(14204, 14215), range(14217, 14220)}),
         {14103, 14104}, {"tif"},
         join({{14105}, range(14107, 14119, 2), {14123, 14125, 14127, 14129, 14131, 14133, 14135, 14137, 14139},
               {14141, 14143, 14145}, range(14147, 14161, 2),
               {14171, 14175, 14177, 14180, 14182, 14194, 14196, 14199, 14201, 14204},
               {14206, 14208, 14210, 14212, 14214, 14217, 14219}})},
        {"USGS DOQ",
         join({range(16100, 16107), range(16115, 16126), range(16131, 16160), {16163, 16165, 16167, 16169},
               range(16171, 16188)}),
         range(16103, 16107), {"doq"},
         join({range(16115, 16125, 2), range(16131, 16159, 2), {16163, 16165, 16167, 16169},
               range(16171, 16187, 2)})},
        {"JPEG 2000", join({range(17100, 17103), range(17110, 17118), range(17121, 17128), range(17130, 17131)}),
         {17102, 17103}, {"jp2"}, {17111, 17113, 17117, 17118, 17121, 17123, 17125, 17127, 17130}},
        {"USGS DEM",
         join({range(19100, 19105), range(19110, 19114), range(19120, 19123), range(19150, 19153),
               range(19160, 19166), range(19170, 19173), range(19200, 19202), {19204}, range(19206, 19251),
               range(19300, 19317)}),
         {19103}, {"dem"},
         join({{19104}, range(19111, 19114), range(19121, 19123), range(19151, 19153), range(19161, 19166),
               range(19170, 19173), {19200, 19202, 19204}, range(19206, 19250, 2), range(19300, 19316, 2)})},
        {"DTED", join({range(20100, 20136), range(20139, 20192)}), {20103, 20104, 20105}, {"dt0", "dt1", "dt2"},
         join({range(20106, 20124, 2), range(20126, 20129), {20131, 20133, 20135, 20139, 20141},
               range(20143, 20189, 2), {20191}})},
        {"Arc/Info ASCII grid", range(21100, 21112), {21100, 21101}, {"asc"}, {21104, 21106, 21108, 21111}},
        {"Arc/Info binary grid", range(22100, 22123), {22100}, {"adf"},
         {22103, 22105, 22107, 22110, 22112, 22114, 22116, 22118, 22120, 22122}},
        // QBTiff is found by content only: its extension test accepts nothing.
        {"QBTiff",
         join({range(23100, 23120), range(23123, 23141), range(23143, 23183), range(23194, 23197),
               range(23201, 23202), range(23204, 23220), {23232}}),
         {23103, 23104}, {},
         join({{23105}, range(23107, 23119, 2), {23123, 23125, 23127, 23129, 23131, 23133, 23135, 23137, 23139},
               {23141, 23143, 23145}, range(23147, 23161, 2),
               {23171, 23175, 23177, 23180, 23182, 23194, 23196, 23201, 23204},
               {23206, 23208, 23210, 23212, 23214, 23217, 23219}})},
        {"NITF", join({range(24100, 24165), range(24168, 24171), range(24184, 24214), range(24242, 24263)}),
         {24103}, {"ntf"},
         join({range(24104, 24164, 2), {24168, 24170}, range(24185, 24214), range(24242, 24262, 2)})},
        {"Landsat FAST", join({range(25100, 25228), range(25230, 25247)}), {25103}, {"fst"},
         join({{25104, 25106, 25108}, range(25110, 25170, 2), range(25172, 25202, 2), range(25204, 25208),
               range(25210, 25213), range(25215, 25218), range(25220, 25228), {25230, 25232, 25235},
               range(25237, 25246)})},
        {"OpenEXR", {26100, 26102, 26103, 26110, 26111, 26112}, {26100}, {"exr"}, {26111}},
        {"Photoshop PSD", {27100, 27102, 27103, 27104}, {27100}, {"psd"}, {}},
        {"DDS", join({{28100}, range(28102, 28106)}), {28100}, {"dds"}, {28105}},
        {"Radiance HDR", range(29100, 29106), {29100, 29101}, {"hdr"}, {29105}},
        // Side-file correlations (every frame's set may hold them) and the
        // datum and coordinate-system texts of the correlations.
        {"coordinate systems", join({range(15110, 15122), range(15300, 15306), range(15400, 15537)}), {}, {},
         {15117, 15119, 15121}},
    };
    return all;
}

// PropertyNamesAreDistinctWithinACodec adds these to each codec's names, so a new property name
// must not repeat one of their texts.
const Ids kSideFileCorrelationNames = {15117, 15119, 15121};

// The parameter is unsigned char because tolower is undefined for negative values, which the bytes
// of non-ASCII UTF-8 characters can be where char is signed.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A file that cannot be opened gives an empty string and no error here. Binary mode keeps line
// endings as they are stored.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Opens the library once for the whole suite and reaches it only through three exported functions.
// The pointers are static because the suite-wide set-up runs without a test object.
class ResourceLibraryTest : public ::testing::Test {
protected:
    using LoadString = int (*)(unsigned, char16_t*, int);
    using Count = int (*)();
    using IdAt = unsigned (*)(int);

    static void SetUpTestSuite()
    {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are fetched by
        // name through dlsym.
        handle_ = ::dlopen(PIXMERE_RESOURCE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << ::dlerror();
        // The casts are not checked against the library: the aliases above must match the exported
        // functions' signatures, or the calls are undefined.
        load_ = reinterpret_cast<LoadString>(::dlsym(handle_, "pixmereResLoadString"));
        count_ = reinterpret_cast<Count>(::dlsym(handle_, "pixmereResStringCount"));
        idAt_ = reinterpret_cast<IdAt>(::dlsym(handle_, "pixmereResStringId"));
        ASSERT_TRUE(load_ && count_ && idAt_);
    }
    static void TearDownTestSuite()
    {
        // The handle is null when dlopen failed, and then there is nothing to close.
        if (handle_)
            ::dlclose(handle_);
        handle_ = nullptr;
    }

    // The library's string of id, loaded with the resource buffer rules.
    static std::u16string text(unsigned id)
    {
        // 256 characters are only a first guess, and the loop below doubles the buffer until the
        // text fits.
        std::vector<char16_t> buffer(256);
        for (;;) {
            const int copied = load_(id, buffer.data(), int(buffer.size()));
            // Only a result below size less one proves that nothing was cut. 255 characters in a
            // buffer of 256 may be the whole text or its beginning, so the string is loaded again
            // from the start into 512. An id without a string copies 0 and returns an empty text
            // on the first pass.
            if (copied < int(buffer.size()) - 1)
                return std::u16string(buffer.data(), size_t(copied));
            buffer.resize(buffer.size() * 2);
        }
    }

    static void* handle_;
    static LoadString load_;
    static Count count_;
    static IdAt idAt_;
};

void* ResourceLibraryTest::handle_ = nullptr;
ResourceLibraryTest::LoadString ResourceLibraryTest::load_ = nullptr;
ResourceLibraryTest::Count ResourceLibraryTest::count_ = nullptr;
ResourceLibraryTest::IdAt ResourceLibraryTest::idAt_ = nullptr;

// Checks the table source first and then the library against it, entry by entry and in the same
// order, so a library built from an older table shows up here.
TEST_F(ResourceLibraryTest, TableIsWellFormedAndTheLibraryHoldsItVerbatim)
{
    const std::string source = readFile(PIXMERE_RESOURCE_TABLE);
    Imgo::ResourceTable table;
    std::vector<std::string> errors;
    // Errors are collected and reported one by one, so a single run names each bad line.
    EXPECT_TRUE(table.parse(source, &errors));
    for (const std::string& e : errors)
        ADD_FAILURE() << e;

    // Entries stay in ascending order in the file, for review.
    std::istringstream lines(source);
    std::string line;
    unsigned previous = 0;
    while (std::getline(lines, line)) {
        // Stricter than the parser: a comment has to start in the first column, because an
        // indented one would reach stoul, which throws when it finds no number.
        if (line.empty() || line[0] == '#')
            continue;
        // stoul stops at the first character that is not a digit, so the text after the id does
        // not matter.
        const unsigned id = unsigned(std::stoul(line));
        // Starting from 0 and asking for strictly greater ids refuses duplicates as well as ids
        // out of order.
        EXPECT_GT(id, previous) << line;
        previous = id;
    }

    // Has to be fatal, because the loop uses the library's count to index the parsed entries.
    ASSERT_EQ(count_(), int(table.entries().size()));
    for (int i = 0; i < count_(); ++i) {
        const auto& entry = table.entries()[size_t(i)];
        ASSERT_EQ(idAt_(i), entry.id);
        EXPECT_EQ(text(entry.id), entry.text) << entry.id;
    }
    // An index outside the table gives 0, which cannot be mistaken for an entry because the parser
    // refuses 0 as an id.
    EXPECT_EQ(idAt_(-1), 0u);
    EXPECT_EQ(idAt_(count_()), 0u);
}

// Calls the library directly, without the growing buffer of text(), so that the cut itself is
// visible: "tif" needs four places with its terminator, and a buffer of three leaves "ti".
TEST_F(ResourceLibraryTest, LoadStringFollowsTheBufferRules)
{
    char16_t buffer[8];
    EXPECT_EQ(load_(14103, buffer, 8), 3);
    EXPECT_EQ(std::u16string(buffer), u"tif");
    EXPECT_EQ(load_(14103, buffer, 3), 2) << "cut to the buffer less its terminator";
    EXPECT_EQ(std::u16string(buffer), u"ti");
    // Id 1 has no text. The terminator must still be written, or the "ti" of the call before would
    // remain.
    EXPECT_EQ(load_(1, buffer, 8), 0);
    EXPECT_EQ(buffer[0], u'\0');
}

// Compares the list and the table in both directions. The set gathers the ids of all codecs first,
// since the table is shared and an entry counts as used if one codec lists it.
TEST_F(ResourceLibraryTest, EveryUsedIdHasAText)
{
    std::set<unsigned> used;
    for (const CodecTexts& c : codecs()) {
        for (unsigned id : c.ids) {
            used.insert(id);
            // text() is empty both for a missing id and for an entry without text, so either one
            // fails here.
            EXPECT_FALSE(text(id).empty()) << c.codec << " " << id;
        }
        // Catches slips within the list itself: an id named as an extension or a property name but
        // left out of ids would otherwise escape the check above.
        for (unsigned id : c.extensions)
            EXPECT_NE(std::find(c.ids.begin(), c.ids.end(), id), c.ids.end()) << c.codec << " " << id;
        for (unsigned id : c.propertyNames)
            EXPECT_NE(std::find(c.ids.begin(), c.ids.end(), id), c.ids.end()) << c.codec << " " << id;
    }
    // And the table holds nothing else (a stray id is usually a typing error).
    for (int i = 0; i < count_(); ++i)
        EXPECT_TRUE(used.count(idAt_(i))) << "unused id " << idAt_(i);
}

TEST_F(ResourceLibraryTest, ExtensionTextsPassTheCodecsExtensionTests)
{
    for (const CodecTexts& c : codecs()) {
        for (unsigned id : c.extensions) {
            const std::string extension = Imgo::utf16ToUtf8(text(id));
            EXPECT_EQ(extension, lower(extension)) << c.codec << " " << id;
            // The text has to be one bare extension, without a dot, blanks, a wildcard or a
            // separator between several.
            EXPECT_EQ(extension.find_first_of(". \t*;,:"), std::string::npos) << c.codec << " " << extension;
            // QBTiff stops here, but its extension texts have already gone through the two checks
            // above.
            if (c.letters.empty())
                continue;
            // Only the first three characters count, so "tiff" would match "tif". A text shorter
            // than that compares unequal to these three-letter entries.
            const bool matches = std::any_of(c.letters.begin(), c.letters.end(),
                                             [&](const std::string& l) { return extension.compare(0, 3, l) == 0; });
            EXPECT_TRUE(matches) << c.codec << " extension " << id << " \"" << extension << "\"";
        }
    }
}

TEST_F(ResourceLibraryTest, PropertyNamesAreDistinctWithinACodec)
{
    // The map is new for each codec, so two codecs may use the same property name.
    for (const CodecTexts& c : codecs()) {
        std::map<std::string, unsigned> seen;
        Ids names = c.propertyNames;
        // The "coordinate systems" entry lists these ids already. Adding them a second time would
        // make each one clash with itself.
        for (unsigned id : kSideFileCorrelationNames)
            if (std::find(names.begin(), names.end(), id) == names.end())
                names.push_back(id);
        for (unsigned id : names) {
            // Compared in lower case, so names that differ only in the case of their letters count
            // as the same.
            const std::string name = lower(Imgo::utf16ToUtf8(text(id)));
            EXPECT_FALSE(name.empty()) << c.codec << " " << id;
            // When the name is already present, emplace leaves the map unchanged and returns the
            // existing entry, so at->second is the earlier id that the message reports.
            const auto [at, inserted] = seen.emplace(name, id);
            EXPECT_TRUE(inserted) << c.codec << ": " << id << " and " << at->second << " are both \"" << name << "\"";
        }
    }
}

TEST_F(ResourceLibraryTest, ZoneTextsCarryANumericInsert)
{
    // "%1!u!" is the insert syntax of Windows message strings: the first argument, printed as an
    // unsigned number. A text without it would have no place for the zone number.
    for (unsigned id : range(15302, 15306)) {
        const std::string zone = Imgo::utf16ToUtf8(text(id));
        EXPECT_NE(zone.find("%1!u!"), std::string::npos) << id << " " << zone;
    }
}

// The resource-file fallback reads the same table and gives the same texts.
TEST_F(ResourceLibraryTest, TheTableServesAsResourceFile)
{
    // A registered provider would be asked alone and the file never read, so it has to be cleared
    // first.
    ImgoResourceFinder::registerPropertyStringProvider(nullptr);
    ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(PIXMERE_RESOURCE_TABLE).c_str());
    for (const CodecTexts& c : codecs()) {
        for (unsigned id : c.ids) {
            Imgo::StringBuffer out;
            ASSERT_TRUE(ImgoResourceFinder::formatLoadString(id, out)) << id;
            // The true answer proves little, since an id without a string gives true as well. The
            // comparison with the library's text is the real check.
            EXPECT_EQ(Imgo::toUtf16(out), text(id)) << id;
        }
    }
    // The path is shared by the whole process and this fixture does not reset it, so it is cleared
    // here for the tests that run later.
    ImgoResourceFinder::setResourceFilePath(nullptr);
}

}  // namespace
