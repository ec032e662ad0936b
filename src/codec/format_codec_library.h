// ImgoFormatCodecLibrary: the process-wide table of the codecs built into the
// module, with their ids, build order, delayed creation and unloading, and the
// settings that reach the codecs (patented-encoding level, resource texts).
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {
class FormatCodecApiVersionInterface;
class ImageFormatCodec;
class PropertyStringProviderInterface;
}  // namespace Imgo

// Positions count the table's entries in build order (no entry is ever hidden, so a
// position is the entry's index). The host builds the table at start-up and
// registers every codec it holds with the session; the registry never registers
// codecs itself. Codecs are deleted only by unloadFormatCodec, after the session.
class IMGO_API ImgoFormatCodecLibrary {
public:
    enum AvailableFormats : int {
        Jfif = 0,
        Png = 1,
        Tiff = 2,
        Bmp = 3,
        Cals = 4,
        Geospot = 5,
        Ig4 = 6,
        Pict = 7,
        Rlc = 8,
        Targa = 9,
        Pcx = 10,
        Flic = 11,
        Gif = 12,  // only when the patented-encoding level is not 0
        QBTiff = 13,
        AAIGrid = 14,
        BAIGrid = 15,
        DDS = 16,
        Dem = 17,
        Doq = 18,
        Dted = 19,
        Ecw = 20,
        EXR = 21,
        FAST = 22,
        HDR = 23,
        Jpeg2000 = 24,
        NITF = 25,
        Psd = 26,
        MrSid = 27,
    };
    static constexpr int kNumFormats = 28;

    // Builds the table with every codec created, when it is not built; answers its
    // number of entries (28, or 27 without GIF).
    static int numberOfCodecs();
    // Builds the table without creating codecs (they are made on first load), when
    // it is not built; answers its number of entries.
    static int numberOfCodecsDelayedInit();
    // The codec at a position, created now when it has none; null when the table is
    // not built, the position does not exist or the codec cannot be made.
    static Imgo::ImageFormatCodec* loadFormatCodec(int position);
    // The same by format id; null when no entry has that id.
    static Imgo::ImageFormatCodec* getFormatCodec(AvailableFormats id);
    // A new codec owned by the caller; null for ids outside 0 to 27, for GIF at level
    // 0, for a codec the module does not hold, and when it cannot be made.
    static Imgo::ImageFormatCodec* createImageFormatCodec(AvailableFormats id);
    // The position of the entry with that id, else -1. While the table is not built:
    // 0 when the first entry's stored id (-1 before the first build, the first id of
    // the last build afterwards) equals id, else -1.
    static int getFormatPosition(AvailableFormats id);
    // The API-version object of the codec at a position; null when the table is not
    // built or the position does not exist.
    static const Imgo::FormatCodecApiVersionInterface* getFormatCodecApiVersion(int position);
    // The object of the codec module's exported function; null outside 0 to 27 and
    // for GIF at level 0.
    static const Imgo::FormatCodecApiVersionInterface* findFormatCodecApiVersion(AvailableFormats id);
    // -1: deletes every codec and returns the table to not built (its ids stay).
    // A position of the built table: deletes that codec; the entry stays and the next
    // load creates a new one. Any other position does nothing.
    static void unloadFormatCodec(int position);
    // Level 0 (not enable), 1 (enable, not full) or 2 (both; the default). Acts on
    // codecs made afterwards and on the next build of the table.
    static void setPatentedEncodingSupportEnabled(bool enable, bool full);
    // Forwarded to ImgoResourceFinder.
    static void setResourceFileName(const Imgo::WideChar* path);
    static void registerPropertyStringProvider(const Imgo::PropertyStringProviderInterface* provider);
};

namespace Imgo::BuiltInCodecs {

// Makes the codec of one format; the argument is the patented-encoding level.
using Factory = ImageFormatCodec* (*)(int patentedLevel);

// The factory the registry calls for id: null while the module holds no codec of
// that format (its entry and position exist all the same).
Factory factory(ImgoFormatCodecLibrary::AvailableFormats id);
// Replaces the factory of id and answers the previous one (ids outside 0 to 27 are
// ignored and answer null). Not exported: the module's tests put doubles in.
Factory setFactory(ImgoFormatCodecLibrary::AvailableFormats id, Factory factory);
// The current patented-encoding level (0, 1 or 2).
int patentedEncodingLevel();

}  // namespace Imgo::BuiltInCodecs
