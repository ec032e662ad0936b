// ImgoFormatCodecLibrary: the built-in codec table. One explicit list says which
// class each format id makes and in which order the table is built. It names every
// format's codec, so it sits above src/codecs/<format>/; the codec framework below
// declares the class (codec/format_codec_library.h) and never includes a codec.
#include "codec/format_codec_library.h"

#include <mutex>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/image_format_codec.h"
#include "codec/resource_finder.h"
#include "codecs/aaigrid/aaigrid_codec.h"
#include "codecs/baigrid/baigrid_codec.h"
#include "codecs/bmp/bmp_codec.h"
#include "codecs/cals/cals_codec.h"
#include "codecs/dds/dds_codec.h"
#include "codecs/dem/dem_codec.h"
#include "codecs/doq/doq_codec.h"
#include "codecs/dted/dted_codec.h"
#include "codecs/ecw/ecw_codec.h"
#include "codecs/exr/exr_codec.h"
#include "codecs/fast/fast_codec.h"
#include "codecs/flic/flic_codec.h"
#include "codecs/geospot/geospot_codec.h"
#include "codecs/gif/gif_codec.h"
#include "codecs/hdr/hdr_codec.h"
#include "codecs/ig4/ig4_codec.h"
#include "codecs/jfif/jfif_codec.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/mrsid/mrsid_codec.h"
#include "codecs/nitf/nitf_codec.h"
#include "codecs/pcx/pcx_codec.h"
#include "codecs/pict/pict_codec.h"
#include "codecs/png/png_codec.h"
#include "codecs/psd/psd_codec.h"
#include "codecs/qbtiff/qbtiff_codec.h"
#include "codecs/rlc/rlc_codec.h"
#include "codecs/targa/targa_codec.h"
#include "codecs/tiff/tiff_codec.h"
#include "runtime/exceptions.h"

using Imgo::FormatCodecApiVersionInterface;
using Imgo::ImageFormatCodec;
using Id = ImgoFormatCodecLibrary::AvailableFormats;
using Factory = Imgo::BuiltInCodecs::Factory;

namespace {

// Keeps one process-wide table of image codecs, filled in a fixed order and guarded by a single
// recursive lock. The first count of codecs builds the table, either making the codecs at once or
// leaving empty entries that are filled when a codec is asked for. Callers then address entries by
// visible position or by format id; until the table is built, and after a full unload, those
// lookups find no codec. Factories and the patent level live in the same shared state, so changing
// them steers how later codecs are made and leaves instances already in the table alone.
constexpr int kNumFormats = ImgoFormatCodecLibrary::kNumFormats;

// What each format id makes, by id. A format whose codec the module does not hold
// yet has no factory: its entry and position exist and its codec is null.
struct BuiltInFormat {
    Factory factory;
    const FormatCodecApiVersionInterface* (*apiVersion)();
};

// Indexed directly by format id, so row n must belong to the id of value n. Ids are not positions:
// Bmp has id 3 here but stands at position 0, as it comes first in kBuildOrder. Only the TIFF row
// passes the level on to its codec.
constexpr BuiltInFormat kFormats[kNumFormats] = {
    {[](int) -> ImageFormatCodec* { return new JfifFormatCodec; }, &jfifApiVersion},  // 0 JfifFormatCodec
    {[](int) -> ImageFormatCodec* { return new PngFormatCodec; }, &pngApiVersion},  // 1 PngFormatCodec
    {[](int level) -> ImageFormatCodec* { return new TiffFormatCodec(level); }, &tiffApiVersion},  // 2 TiffFormatCodec(level)
    {[](int) -> ImageFormatCodec* { return new BmpFormatCodec; }, &bmpApiVersion},  // 3 BmpFormatCodec
    {[](int) -> ImageFormatCodec* { return new CalsFormatCodec; }, &calsApiVersion},  // 4 CalsFormatCodec
    {[](int) -> ImageFormatCodec* { return new GeospotFormatCodec; }, &geospotApiVersion},  // 5 GeospotFormatCodec
    {[](int) -> ImageFormatCodec* { return new Ig4FormatCodec; }, &ig4ApiVersion},  // 6 Ig4FormatCodec
    {[](int) -> ImageFormatCodec* { return new PictFormatCodec; }, &pictApiVersion},  // 7 PictFormatCodec
    {[](int) -> ImageFormatCodec* { return new RlcFormatCodec; }, &rlcApiVersion},  // 8 RlcFormatCodec
    {[](int) -> ImageFormatCodec* { return new TargaFormatCodec; }, &targaApiVersion},  // 9 TargaFormatCodec
    {[](int) -> ImageFormatCodec* { return new PcxFormatCodec; }, &pcxApiVersion},  // 10 PcxFormatCodec
    {[](int) -> ImageFormatCodec* { return new FlicFormatCodec; }, &FlicApiVersion},  // 11 FlicFormatCodec
    {[](int) -> ImageFormatCodec* { return new GifFormatCodec; }, &GifApiVersion},  // 12 GifFormatCodec
    {[](int) -> ImageFormatCodec* { return new QBTiffFormatCodec; }, &QBTiffApiVersion},  // 13 QBTiffFormatCodec
    {[](int) -> ImageFormatCodec* { return new AAIGridFormatCodec; }, &aaigridApiVersion},  // 14 AAIGridFormatCodec
    {[](int) -> ImageFormatCodec* { return new BAIGridFormatCodec; }, &baigridApiVersion},  // 15 BAIGridFormatCodec
    {[](int) -> ImageFormatCodec* { return new DDSFormatCodec; }, &ddsApiVersion},  // 16 DDSFormatCodec
    {[](int) -> ImageFormatCodec* { return new DemFormatCodec; }, &demApiVersion},  // 17 DemFormatCodec
    {[](int) -> ImageFormatCodec* { return new DoqFormatCodec; }, &doqApiVersion},  // 18 DoqFormatCodec
    {[](int) -> ImageFormatCodec* { return new DtedFormatCodec; }, &dtedApiVersion},  // 19 DtedFormatCodec
    {[](int) -> ImageFormatCodec* { return new EcwFormatCodec; }, &ecwApiVersion},  // 20 EcwFormatCodec
    {[](int) -> ImageFormatCodec* { return new EXRFormatCodec; }, &exrApiVersion},  // 21 EXRFormatCodec
    {[](int) -> ImageFormatCodec* { return new FASTFormatCodec; }, &fastApiVersion},  // 22 FASTFormatCodec
    {[](int) -> ImageFormatCodec* { return new HDRFormatCodec; }, &hdrApiVersion},  // 23 HDRFormatCodec
    {[](int) -> ImageFormatCodec* { return new Jpeg2000FormatCodec; }, &jpeg2000ApiVersion},  // 24 Jpeg2000FormatCodec
    {[](int) -> ImageFormatCodec* { return new NITFFormatCodec; }, &NITFApiVersion},  // 25 NITFFormatCodec
    {[](int) -> ImageFormatCodec* { return new PsdFormatCodec; }, &psdApiVersion},  // 26 PsdFormatCodec
    {[](int) -> ImageFormatCodec* { return new MrSidFormatCodec; }, &mrsidApiVersion},  // 27 MrSidFormatCodec
};

// The build order is also the order in which the session's lookup asks the codecs,
// so it decides which of two codecs claiming a file wins.
constexpr Id kBuildOrder[kNumFormats] = {
    Id::Bmp,  Id::Tiff,    Id::Cals,    Id::Geospot, Id::Ig4,  Id::Pict, Id::Rlc,
    Id::Targa, Id::Png,    Id::Jfif,    Id::Pcx,     Id::Flic, Id::Gif,  Id::QBTiff,
    Id::AAIGrid, Id::BAIGrid, Id::DDS,  Id::Dem,     Id::Doq,  Id::Dted, Id::Ecw,
    Id::EXR,  Id::FAST,    Id::HDR,     Id::Jpeg2000, Id::NITF, Id::Psd, Id::MrSid,
};

struct Entry {
    int id = -1;
    // Owned by the table and deleted in unloadFormatCodec. Null means not made yet, failed to be
    // made, or unloaded; the next load tries again.
    ImageFormatCodec* instance = nullptr;
    bool hidden = false;
};

// Process-wide. A recursive lock: codecs may ask the registry while it makes or
// deletes them.
struct LibraryState {
    // createImageFormatCodec takes the lock again while its callers in this file already hold it,
    // so a plain mutex would deadlock.
    std::recursive_mutex lock;
    Entry table[kNumFormats];
    int count = -1;  // -1: not built
    int hiddenCount = 0;
    // 0 leaves GIF out; whatever the value, it is handed to the factories.
    int level = 2;
    Factory factories[kNumFormats];

    LibraryState()
    {
        for (int id = 0; id < kNumFormats; ++id)
            factories[id] = kFormats[id].factory;
    }

    bool built() const { return count >= 0; }

    // Index of the entry at a position (hidden entries are not counted), or -1.
    int indexOf(int position) const
    {
        if (!built() || position < 0)
            return -1;
        for (int i = 0; i < count; ++i) {
            if (table[i].hidden)
                continue;
            // Counts down over visible entries only. With entry 1 hidden, position 1 drops to 0 at
            // entry 0, entry 1 is skipped, and index 2 is returned.
            if (position-- == 0)
                return i;
        }
        return -1;
    }

    // Callers check built() first, since instances still in the entries would be overwritten
    // without being deleted.
    void build(bool createCodecs)
    {
        // Setting the count to 0 first makes built() true, so a codec constructor that asks for
        // the number of codecs does not start a second build inside this one.
        count = 0;
        hiddenCount = 0;
        for (const Id id : kBuildOrder) {
            // Leaving GIF out shifts what follows: QBTiff moves from position 13 to 12. The level
            // is read at build time, so a later change neither adds nor removes the entry.
            if (id == Id::Gif && level == 0)
                continue;
            Entry& entry = table[count];
            entry.id = id;
            entry.instance = createCodecs ? ImgoFormatCodecLibrary::createImageFormatCodec(id) : nullptr;
            entry.hidden = false;
            // Raised only after the entry is complete, so a codec under construction that asks the
            // registry sees finished entries alone.
            ++count;
        }
    }
};

LibraryState& state()
{
    // Made on the first call, which C++ guards against concurrent initialisation, so static
    // objects elsewhere can use the registry whatever their start-up order.
    static LibraryState s;
    return s;
}

bool validId(int id)
{
    return id >= 0 && id < kNumFormats;
}

}  // namespace

// Makes the codecs only if this call builds the table. After numberOfCodecsDelayedInit it just
// counts, and missing codecs stay unmade until loaded.
int ImgoFormatCodecLibrary::numberOfCodecs()
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.built())
        s.build(true);
    return s.count - s.hiddenCount;
}

int ImgoFormatCodecLibrary::numberOfCodecsDelayedInit()
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.built())
        s.build(false);
    return s.count - s.hiddenCount;
}

// Needs a table built by one of the two counting calls; before that every position gives null. The
// table keeps ownership of the returned codec, which is valid until unloadFormatCodec deletes it.
ImageFormatCodec* ImgoFormatCodecLibrary::loadFormatCodec(int position)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const int index = s.indexOf(position);
    if (index < 0)
        return nullptr;
    Entry& entry = s.table[index];
    if (entry.instance == nullptr)
        entry.instance = createImageFormatCodec(AvailableFormats(entry.id));
    return entry.instance;
}

// Searches by id and so also finds hidden entries, unlike loadFormatCodec. An unbuilt table has
// count -1, so the loop does not run and the result is null.
ImageFormatCodec* ImgoFormatCodecLibrary::getFormatCodec(AvailableFormats id)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    for (int i = 0; i < s.count; ++i) {
        Entry& entry = s.table[i];
        if (entry.id != id)
            continue;
        if (entry.instance == nullptr)
            entry.instance = createImageFormatCodec(id);
        return entry.instance;
    }
    return nullptr;
}

// Makes a fresh codec on each call and does not store it; build, loadFormatCodec and
// getFormatCodec put theirs in the table. Works without a built table.
ImageFormatCodec* ImgoFormatCodecLibrary::createImageFormatCodec(AvailableFormats id)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!validId(id) || (id == Gif && s.level == 0) || s.factories[id] == nullptr)
        return nullptr;
    // A codec that cannot be made leaves its entry empty; the table is built all the same.
    try {
        return s.factories[id](s.level);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (Imgo::IMGOException* e) {
        // IMGO exceptions are thrown as pointers, so the handler has to delete them. Exceptions of
        // other types pass through to the caller.
        delete e;
        return nullptr;
    }
}

// The reverse of indexOf: counts the visible entries ahead of the format. In a built table a
// hidden or absent format gives -1.
int ImgoFormatCodecLibrary::getFormatPosition(AvailableFormats id)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!s.built())
        return s.table[0].id == id ? 0 : -1;
    int position = 0;
    for (int i = 0; i < s.count; ++i) {
        if (s.table[i].hidden)
            continue;
        if (s.table[i].id == id)
            return position;
        ++position;
    }
    return -1;
}

const FormatCodecApiVersionInterface* ImgoFormatCodecLibrary::getFormatCodecApiVersion(int position)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const int index = s.indexOf(position);
    if (index < 0)
        return nullptr;
    return findFormatCodecApiVersion(AvailableFormats(s.table[index].id));
}

const FormatCodecApiVersionInterface* ImgoFormatCodecLibrary::findFormatCodecApiVersion(AvailableFormats id)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!validId(id) || (id == Gif && s.level <= 0))
        return nullptr;
    // Read from the constant table, so a factory replaced through setFactory does not change the
    // reported version, and no codec has to be made.
    return kFormats[id].apiVersion();
}

// -1 empties the whole table. Another value unloads a single codec, whose entry keeps its position
// so that the codec can be made again.
void ImgoFormatCodecLibrary::unloadFormatCodec(int position)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (position == -1) {
        for (Entry& entry : s.table) {
            // The pointer is cleared before the delete, so a codec that asks the registry from its
            // destructor cannot be handed itself.
            ImageFormatCodec* codec = entry.instance;
            entry.instance = nullptr;
            delete codec;
        }
        // Marks the table as unbuilt; the next counting call builds it afresh with the level and
        // factories then in force.
        s.count = -1;
        return;
    }
    const int index = s.indexOf(position);
    if (index < 0)
        return;
    ImageFormatCodec* codec = s.table[index].instance;
    s.table[index].instance = nullptr;
    delete codec;
}

void ImgoFormatCodecLibrary::setPatentedEncodingSupportEnabled(bool enable, bool full)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // full counts only when enable is true: (true, true) gives 2, (true, false) gives 1 and
    // (false, true) gives 0.
    s.level = !enable ? 0 : (full ? 2 : 1);
}

void ImgoFormatCodecLibrary::setResourceFileName(const Imgo::WideChar* path)
{
    ImgoResourceFinder::setResourceFilePath(path);
}

void ImgoFormatCodecLibrary::registerPropertyStringProvider(const Imgo::PropertyStringProviderInterface* provider)
{
    ImgoResourceFinder::registerPropertyStringProvider(provider);
}

namespace Imgo::BuiltInCodecs {

Factory factory(ImgoFormatCodecLibrary::AvailableFormats id)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return validId(id) ? s.factories[id] : nullptr;
}

// Returns the replaced factory so that a caller can put it back. Codecs already made stay; with a
// null factory createImageFormatCodec returns null for the id. An invalid id changes nothing and
// also returns null.
Factory setFactory(ImgoFormatCodecLibrary::AvailableFormats id, Factory factory)
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!validId(id))
        return nullptr;
    const Factory previous = s.factories[id];
    s.factories[id] = factory;
    return previous;
}

int patentedEncodingLevel()
{
    LibraryState& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.level;
}

}  // namespace Imgo::BuiltInCodecs
