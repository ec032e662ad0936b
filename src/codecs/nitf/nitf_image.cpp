/*
 * Turns one image subheader into pixel layout numbers and a table that says where each block of
 * each band starts. The constructor runs parse, which walks the subheader with a cursor, derives
 * the strides and then calls layBlocks; that either computes the offsets, reads them from a mask
 * table through readMaskTable, or finds them by scanning the data in scanJpegBlocks. The strides
 * must exist before the table is filled, because the computed offsets are built from them. Offsets
 * and strides share one unit, bits when bitUnits is set and bytes otherwise. The const methods at
 * the end answer from this stored state and read no more of the file.
 */
#include "codecs/nitf/nitf_image.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/nitf/nitf_fields.h"
#include "codecs/nitf/nitf_file.h"

using NitfFields::Reader;
using NitfFields::equalsNoCase;

// Holds three tables of 256 bytes, zeroed so that indexes past lutEntries give 0.
NITFBandInfo::NITFBandInfo() : lut(768, 0) {}
NITFBandInfo::~NITFBandInfo() = default;

namespace {

// A fixed-width text field, its position counted in bytes from the start of the subheader.
struct FieldAt {
    const char* name;
    int at;
    int width;
};

constexpr FieldAt kFields210[] = {
    {"NITF_IID1", 2, 10},     {"NITF_IDATIM", 12, 14},  {"NITF_TGTID", 26, 17},   {"NITF_IID2", 43, 80},
    {"NITF_ISCLAS", 123, 1},  {"NITF_ISCLSY", 124, 2},  {"NITF_ISCODE", 126, 11}, {"NITF_ISCTLH", 137, 2},
    {"NITF_ISREL", 139, 20},  {"NITF_ISDCTP", 159, 2},  {"NITF_ISDCDT", 161, 8},  {"NITF_ISDCXM", 169, 4},
    {"NITF_ISDG", 173, 1},    {"NITF_ISDGDT", 174, 8},  {"NITF_ISCLTX", 182, 43}, {"NITF_ISCATP", 225, 1},
    {"NITF_ISCAUT", 226, 40}, {"NITF_ISCRSN", 266, 1},  {"NITF_ISSRDT", 267, 8},  {"NITF_ISCTLN", 275, 15},
    {"NITF_ISORCE", 291, 42}, {"NITF_PVTYPE", 349, 3},  {"NITF_IREP", 352, 8},    {"NITF_ICAT", 360, 8},
    {"NITF_ABPP", 368, 2},    {"NITF_PJUST", 370, 1},
};

// Offsets from ISORCE on move by the ISDEVT shift.
constexpr FieldAt kFields200[] = {
    {"NITF_IID1", 2, 10},       {"NITF_IDATIM", 12, 14},  {"NITF_TGTID", 26, 17},   {"NITF_ITITLE", 43, 80},
    {"NITF_ISCLAS", 123, 1},    {"NITF_ISCODE", 124, 40}, {"NITF_ISCTLH", 164, 40}, {"NITF_ISREL", 204, 40},
    {"NITF_ISCAUT", 244, 20},   {"NITF_ISCTRLN", 264, 20}, {"NITF_ISDWNG", 284, 6}, {"NITF_ISORCE", 291, 42},
    {"NITF_PVTYPE", 349, 3},    {"NITF_IREP", 352, 8},    {"NITF_ICAT", 360, 8},    {"NITF_ABPP", 368, 2},
    {"NITF_PJUST", 370, 1},
};

// The position in this table and the next is the stored code, and other code compares against the
// numbers: pvtype 4 is "C", irep 1 is "RGB" and irep 8 is "YCbCr601". Inserting or reordering
// entries changes those meanings.
constexpr const char* kPvtypes[] = {"INT", "B", "SI", "R", "C"};
// The field holds 8 characters, so the no-display code is spelled "NODISPLY" in files.
constexpr const char* kIreps[] = {"MONO", "RGB", "RGB/LUT", "MULTI", "NODISPLY", "NVECTOR", "POLAR", "VPH",
                                  "YCbCr601"};
// A category that is not listed here makes parse reject the whole segment.
constexpr const char* kIcats[] = {"VIS", "SL",  "TI",  "FL",   "RD",  "EO",   "OP",   "HR",   "HS",      "CP",
                                  "BP",  "SAR", "SARIQ", "IR", "MAP", "MS",   "FP",   "MRI",  "XRAY",    "CAT",
                                  "VD",  "PAT", "LEG", "DTEM", "MATR", "LOCG", "BARO", "CURRENT", "DEPTH", "WIND"};

// Gives the index of the first matching name, or -1, which parse treats as a failure for each of
// its three tables.
template <std::size_t N>
int codeOf(const std::string& text, const char* const (&names)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (equalsNoCase(text, names[i]))
            return int(i);
    return -1;
}

// Raises a bit count to a whole number of bytes: 108 becomes 112, and 112 stays 112.
std::int64_t roundUpTo8(std::int64_t v)
{
    return (v + 7) / 8 * 8;
}

}  // namespace

// A failed parse leaves the object partly filled with valid still at its default, so check valid
// before using any other member.
NITFImageHeader::NITFImageHeader(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream,
                                 int index)
    : segmentIndex(index)
{
    if (parse(fileHeader, stream))
        valid = true;
}

// The name-value list is a raw owned array, so it has to be released by hand, also after a parse
// that stopped halfway.
NITFImageHeader::~NITFImageHeader()
{
    destroyList(fields);
}

// Reads fixed positions up to byte 371 and then follows the cursor p, because optional parts make
// later positions vary. Reads are done in groups with r.ok tested after each group, before a value
// is used as an index or a size.
bool NITFImageHeader::parse(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream)
{
    if (segmentIndex < 0 || std::size_t(segmentIndex) >= fileHeader.segments.size())
        return false;
    const NITFSegmentInfo& row = fileHeader.segments[std::size_t(segmentIndex)];
    // The length comes from the file, so it is held against the file size before it sizes the
    // buffer.
    if (row.kind != NITFSegmentInfo::Image || row.headerLength > fileHeader.fileSize)
        return false;
    buffer.resize(std::size_t(row.headerLength));
    if (!readAtOffset(stream, std::int64_t(row.headerStart), row.headerLength, buffer.data()))
        return false;
    const unsigned char* b = buffer.data();
    const std::size_t size = buffer.size();
    Reader r{b, size};
    const bool v200 = std::strcmp(fileHeader.version, "NITF02.00") == 0;
    const bool v210 = std::strcmp(fileHeader.version, "NITF02.10") == 0;
    // In a 2.00 file the text "999998" at 284 announces an extra 40-byte field at 290, which
    // pushes everything after it along by 40: the row count is then read at 373 instead of 333. In
    // other cases d is 0.
    const std::size_t d = v200 && r.raw(284, 6) == "999998" ? 40 : 0;
    if (!r.ok)
        return false;
    if (v210) {
        for (const FieldAt& f : kFields210)
            if (!extractField(fields, b, size, std::size_t(f.at), std::size_t(f.width), f.name))
                return false;
    } else if (v200) {
        // Only entries at 291 or later move with d, so NITF_ISDWNG stays at 284 while NITF_PVTYPE
        // goes from 349 to 389.
        for (const FieldAt& f : kFields200)
            if (!extractField(fields, b, size, std::size_t(f.at) + (f.at >= 291 ? d : 0), std::size_t(f.width),
                              f.name))
                return false;
        if (d != 0 && !extractField(fields, b, size, 290, 40, "NITF_ISDEVT"))
            return false;
    }

    rows = int(r.number(333 + d, 8));
    columns = int(r.number(341 + d, 8));
    if (rows <= 0 || columns < 1)
        return false;
    pvtype = codeOf(r.trimmed(349 + d, 3), kPvtypes);
    irepText = r.trimmed(352 + d, 8);
    irep = codeOf(irepText, kIreps);
    icat = codeOf(r.trimmed(360 + d, 8), kIcats);
    actualBitsPerPixel = int(r.number(368 + d, 2));
    if (!r.ok || pvtype < 0 || irep < 0 || icat < 0)
        return false;

    // The first byte after the one-character field at 370, and the start of the variable part;
    // from here each read must advance p by exactly the width it consumed.
    std::size_t p = 371 + d;
    const std::string icordsText = r.raw(p, 1);
    if (!r.ok)
        return false;
    switch (icordsText[0]) {
    case ' ': icords = 0; break;
    case 'U': icords = 1; break;
    case 'G': icords = 2; break;
    case 'C': icords = 3; break;
    // The same letter means no coordinates in 2.00 but a real coordinate system in 2.10. The
    // choice also decides whether the 60 corner characters below are present, so a wrong code
    // would misplace every later field.
    case 'N': icords = v200 ? 0 : 4; break;
    case 'S': icords = 5; break;
    case 'D': icords = 6; break;
    default: return false;
    }
    ++p;
    if (icords != 0) {
        hasIgeolo = true;
        igeolo = r.raw(p, 60);
        p += 60;
    }
    commentCount = int(r.number(p, 1));
    p += 1;
    if (commentCount < 0)
        return false;
    // All comments stay in one string, 80 characters apiece; the one-digit count limits it to 720.
    comments = r.raw(p, std::size_t(commentCount) * 80);
    p += std::size_t(commentCount) * 80;
    ic = r.raw(p, 2);
    p += 2;
    if (!r.ok)
        return false;
    // A compression rate field exists only when the code does not begin with N, so "NC" and "NM"
    // go straight on to the band count.
    if (ic[0] != 'N') {
        comrat = r.raw(p, 4);
        p += 4;
    }
    // A single digit 0 means the real count follows in five digits: "0" then "00012" gives 12
    // bands.
    std::int64_t nbands = r.number(p, 1);
    p += 1;
    if (nbands == 0) {
        nbands = r.number(p, 5);
        p += 5;
    }
    // Each band takes at least 13 subheader bytes, which bounds the band array.
    if (!r.ok || nbands < 1 || std::uint64_t(nbands) * 13 > size)
        return false;
    bandCount = int(nbands);
    // These presets win over the band tags read below, since the loop only fills an index that is
    // still negative.
    if (irep == 1 && bandCount == 3)
        red = 0, green = 1, blue = 2;
    if (irep == 8 && bandCount == 3)
        luma = 0, chromaBlue = 1, chromaRed = 2;
    bands.resize(std::size_t(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        NITFBandInfo& band = bands[std::size_t(i)];
        band.irepBand = r.trimmed(p, 2);
        p += 2;
        const std::string& tag = band.irepBand;
        if (equalsNoCase(tag, "R")) {
            // The first band carrying a tag keeps it; a later duplicate is ignored.
            if (red < 0) red = i;
        } else if (equalsNoCase(tag, "G")) {
            if (green < 0) green = i;
        } else if (equalsNoCase(tag, "B")) {
            if (blue < 0) blue = i;
        } else if (equalsNoCase(tag, "Y")) {
            if (luma < 0) luma = i;
        } else if (equalsNoCase(tag, "Cb")) {
            if (chromaBlue < 0) chromaBlue = i;
        } else if (equalsNoCase(tag, "Cr")) {
            if (chromaRed < 0) chromaRed = i;
        }
        band.subCategory = r.trimmed(p, 6);
        p += 6 + 1 + 3;  // IFC and IMFLT passed over
        band.luts = int(r.number(p, 1));
        p += 1;
        if (!r.ok)
            return false;
        // The entry count and the tables are present only when the band declares one to three
        // tables.
        if (band.luts >= 1 && band.luts <= 3) {
            band.lutEntries = int(r.number(p, 5));
            p += 5;
            // A table holds 256 entries.
            if (band.lutEntries < 0 || band.lutEntries > 256)
                return false;
            const std::size_t n = std::size_t(band.lutEntries);
            // Absolute position in the file, whereas p itself counts from the start of the
            // subheader.
            band.lutOffset = row.headerStart + p;
            if (!r.fits(p, n * std::size_t(band.luts)))
                return false;
            // Three tables fill the slots at 0, 256 and 512. With one or two, the first table is
            // copied into all three slots, so a lookup can use the same three slots whatever the
            // file holds.
            if (band.luts == 3) {
                for (int t = 0; t < 3; ++t)
                    std::memcpy(band.lut.data() + 256 * t, b + p + n * std::size_t(t), n);
            } else {
                for (int t = 0; t < 3; ++t)
                    std::memcpy(band.lut.data() + 256 * t, b + p, n);
            }
            // Steps over every stored table, including a second one that was not copied.
            p += n * std::size_t(band.luts);
        }
    }
    p += 1;  // ISYNC
    const std::string mode = r.raw(p, 1);
    p += 1;
    if (!r.ok)
        return false;
    imodeChar = mode[0];
    const char* kModes = "SBPR";
    // strchr also matches the terminating null of its string, so a null mode byte has to be
    // refused first or it would yield index 4.
    const char* at = imodeChar == '\0' ? nullptr : std::strchr(kModes, imodeChar);
    if (at == nullptr)
        return false;
    // The index in "SBPR" becomes the mode: S 0, B 1, P 2, R 3. The layout switch below and
    // isSupported rely on this order.
    imode = int(at - kModes);
    blocksPerRow = int(r.number(p, 4));
    blocksPerColumn = int(r.number(p + 4, 4));
    pixelsPerBlockH = int(r.number(p + 8, 4));
    pixelsPerBlockV = int(r.number(p + 12, 4));
    bitsPerPixel = int(r.number(p + 16, 2));
    p += 18;
    // A zero count of significant bits falls back to the stored bits per pixel.
    if (actualBitsPerPixel == 0)
        actualBitsPerPixel = bitsPerPixel;
    displayLevel = int(r.number(p, 3));
    attachmentLevel = int(r.number(p + 3, 3));
    locationRow = int(r.number(p + 6, 5));
    locationColumn = int(r.number(p + 11, 5));
    p += 16;
    // The block sizes must be at least 1 before the next test divides by them. That test rounds
    // up: 1000 columns in blocks of 256 need exactly 4 blocks per row.
    if (!r.ok || actualBitsPerPixel < 1 || blocksPerRow < 1 || blocksPerColumn < 1 || pixelsPerBlockH < 1 ||
        pixelsPerBlockV < 1 || bitsPerPixel < 1 || displayLevel < 1)
        return false;
    // The blocks must cover the image exactly: no block column lies past the row.
    if (std::int64_t(blocksPerRow) != (std::int64_t(columns) + pixelsPerBlockH - 1) / pixelsPerBlockH ||
        std::int64_t(blocksPerColumn) != (std::int64_t(rows) + pixelsPerBlockV - 1) / pixelsPerBlockV)
        return false;
    const std::string imag = r.raw(p, 4);
    p += 4;
    if (!r.ok)
        return false;
    // A leading slash marks a reciprocal: "/2" gives 0.5 while "2.0" gives 2. A zero after the
    // slash gives 0 instead of a division by zero.
    if (imag[0] == '/') {
        const double v = std::atof(imag.substr(1).c_str());
        magnification = v != 0.0 ? 1.0 / v : 0.0;
    } else {
        magnification = std::atof(imag.c_str());
    }

    const std::int64_t udidl = r.number(p, 5);
    p += 5;
    if (!r.ok)
        return false;
    if (udidl != 0) {
        // The declared length includes the three overflow digits, so a nonzero length below 3 is
        // malformed; 103 leaves 100 bytes of records.
        if (udidl < 3 || !r.fits(p, std::size_t(udidl)))
            return false;
        userOverflow = int(r.number(p, 3));
        // Points into buffer, so buffer must not be resized or replaced while this range is in
        // use.
        userTres = b + p + 3;
        userTreLength = udidl - 3;
        p += std::size_t(udidl);
    }
    const std::int64_t ixshdl = r.number(p, 5);
    p += 5;
    if (!r.ok)
        return false;
    if (ixshdl != 0) {
        if (ixshdl < 3 || !r.fits(p, std::size_t(ixshdl)))
            return false;
        extendedOverflow = int(r.number(p, 3));
        extendedTres = b + p + 3;
        extendedTreLength = ixshdl - 3;
    }

    // Layout, in bytes, or in bits when a pixel is not a whole number of bytes.
    bitUnits = bitsPerPixel % 8 != 0;
    // A 16-bit pixel has size 2 in bytes, a 12-bit pixel has size 12 in bits.
    wordSize = bitUnits ? bitsPerPixel : bitsPerPixel / 8;
    // Only bit layouts need rounding, and only at the block step, so that each block begins on a
    // byte boundary while its lines stay packed.
    const auto round = [&](std::int64_t v) { return bitUnits ? roundUpTo8(v) : v; };
    const std::int64_t h = pixelsPerBlockH, v = pixelsPerBlockV;
    // Mode 0 stores one band's blocks after another's, mode 1 keeps whole band planes inside a
    // block, mode 2 interleaves bands by pixel and the last one by line. With 8-bit pixels, 256 by
    // 256 blocks and 3 bands, mode 1 gives a line of 256, a band offset of 65536 and a block step
    // of 196608.
    switch (imode) {
    case 0:
        pixelOffset = wordSize;
        lineOffset = wordSize * h;
        blockOffsetStep = round(lineOffset * v);
        bandOffset = blockOffsetStep * blocksPerRow * blocksPerColumn;
        break;
    case 1:
        pixelOffset = wordSize;
        lineOffset = wordSize * h;
        bandOffset = lineOffset * v;
        blockOffsetStep = round(bandOffset * bandCount);
        break;
    case 2:
        pixelOffset = wordSize * bandCount;
        lineOffset = pixelOffset * h;
        bandOffset = wordSize;
        blockOffsetStep = round(lineOffset * v);
        break;
    default:
        pixelOffset = wordSize;
        bandOffset = wordSize * h;
        lineOffset = bandOffset * bandCount;
        blockOffsetStep = round(lineOffset * v);
        break;
    }
    return layBlocks(fileHeader, stream, row.dataStart, row.dataLength);
}

// Picks the way to fill blockOffsets from the compression code. The table runs by band, then block
// row, then block column, the order that blockOffset expects.
bool NITFImageHeader::layBlocks(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream,
                                std::uint64_t start, std::int64_t dataLength)
{
    const std::uint64_t entries = std::uint64_t(bandCount) * std::uint64_t(blocksPerColumn) * std::uint64_t(blocksPerRow);
    // The table is sized in 64 bits and capped; each block holds at least one bit of data.
    if (entries > kMaxBlocks || entries > std::uint64_t(dataLength) * 8 + 8)
        return false;
    // Entries start as missing, so a block that no branch below places is reported as absent.
    blockOffsets.assign(std::size_t(entries), kMissing);
    const std::uint64_t blocks = std::uint64_t(blocksPerRow) * std::uint64_t(blocksPerColumn);
    const std::uint64_t unit = bitUnits ? 8 : 1;
    if (ic == "C4") {
        // The blocks have a fixed size of 6144 bytes and lie one after another from the located
        // position, so block 2 starts 12288 bytes in. Without that location the entries stay
        // missing.
        if (const NITFLocation* location = fileHeader.findLocation(140)) {
            const std::uint64_t first = location->offset;
            for (std::uint64_t k = 0; k < blocks && k < entries; ++k)
                blockOffsets[std::size_t(k)] = first + 6144 * k;
        }
    } else if (ic[0] == 'M' || ic[1] == 'M') {
        return readMaskTable(fileHeader, stream, start);
    } else if (ic[1] == '3' && bitsPerPixel == 8) {
        // Compressed blocks vary in length, so their starts can only be found by searching the
        // data.
        scanJpegBlocks(stream, start, dataLength);
    } else if (ic[1] == '8' && bitsPerPixel == 8) {
        // One codestream covers the whole image, so only the first entry is set.
        blockOffsets[0] = start;
    } else {
        // Positions follow from the strides alone. With 4 blocks per row, a block step of 196608
        // and a band offset of 65536, band 1 of block row 1, column 2 lies 6 * 196608 + 65536 =
        // 1245184 past the start.
        for (int band = 0; band < bandCount; ++band)
            for (int r = 0; r < blocksPerColumn; ++r)
                for (int c = 0; c < blocksPerRow; ++c)
                    blockOffsets[std::size_t((std::uint64_t(band) * blocksPerColumn + r) * blocksPerRow + c)] =
                        start * unit + std::uint64_t((std::int64_t(r) * blocksPerRow + c) * blockOffsetStep +
                                                     std::int64_t(band) * bandOffset);
    }
    return true;
}

// Reads the mask header, an optional pad value and then the table of block offsets, which follow
// each other in the file; at moves past each part in turn. Blocks the table marks as absent keep
// the value kMissing.
bool NITFImageHeader::readMaskTable(const NITFFileHeader& fileHeader, Imgo::SeekableDataStreamInterface& stream,
                                    std::uint64_t start)
{
    unsigned char head[10];
    if (!readAtOffset(stream, std::int64_t(start), 10, head))
        return false;
    const std::uint64_t imdatoff = NitfFields::bigEndian32(head);
    const int bmrlnth = NitfFields::bigEndian16(head + 4);
    const int tpxcdlnth = NitfFields::bigEndian16(head + 8);
    std::int64_t at = std::int64_t(start) + 10;
    if (tpxcdlnth >= 1 && tpxcdlnth <= 64) {
        // The pad length is in bits and takes whole bytes: 12 bits occupy 2.
        const int bytes = (tpxcdlnth + 7) / 8;
        unsigned char pad[8] = {};
        if (!readAtOffset(stream, at, bytes, pad))
            return false;
        at += bytes;
        // A pad value of another width is still stepped over, so the table is found, but it is not
        // recorded.
        if (bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8) {
            padBits = tpxcdlnth;
            for (int i = 0; i < bytes; ++i)
                padValue[i] = pad[bytes - 1 - i];  // host order (little-endian)
        }
    }
    const std::uint64_t unit = bitUnits ? 8 : 1;
    // Table offsets count from here and not from the segment start, because the mask data itself
    // comes first.
    const std::uint64_t base = start + imdatoff;
    const std::uint64_t blocks = std::uint64_t(blocksPerRow) * std::uint64_t(blocksPerColumn);
    if (bmrlnth == 4) {
        // With perBand set there is a record for every band of every block. Otherwise there is one
        // per block, and the band's position inside the block is added from bandOffset.
        const bool perBand = std::strcmp(fileHeader.version, "NITF02.00") == 0 || imode == 0;
        const std::uint64_t n = perBand ? blockOffsets.size() : blocks;
        // Holds the table size against the file size before memory is taken for it.
        if (std::int64_t(n * 4) > fileHeader.fileSize)
            return false;
        std::vector<unsigned char> table(std::size_t(n * 4));
        if (!readAtOffset(stream, at, std::int64_t(n * 4), table.data()))
            return false;
        for (std::uint64_t k = 0; k < n; ++k) {
            const std::uint32_t offset = NitfFields::bigEndian32(table.data() + 4 * k);
            // All ones marks a block that is not stored.
            if (offset == 0xFFFFFFFFu)
                continue;
            // With start 1000, a data offset of 50 and a record of 200 the block is at byte 1250,
            // or at bit 10000 when bitUnits is set.
            const std::uint64_t first = (base + offset) * unit;
            if (perBand) {
                blockOffsets[std::size_t(k)] = first;
            } else {
                for (int band = 0; band < bandCount; ++band)
                    blockOffsets[std::size_t(std::uint64_t(band) * blocks + k)] =
                        first + std::uint64_t(std::int64_t(band) * bandOffset);
            }
        }
    } else if (ic == "M4") {
        // Without a record table the blocks are taken as all present and packed 6144 bytes apart.
        for (std::size_t k = 0; k < blockOffsets.size(); ++k)
            blockOffsets[k] = (base + 6144 * std::uint64_t(k)) * unit;
    } else if (ic == "NM") {
        for (std::size_t k = 0; k < blockOffsets.size(); ++k)
            blockOffsets[k] = base * unit + std::uint64_t(k) * std::uint64_t(blockOffsetStep);
    }
    return true;
}

// Records the position of each FF D8 pair, the JPEG start-of-image marker, in file order. In
// entropy-coded data an FF byte is followed by 00 or a restart marker, so compressed pixels do not
// imitate it.
void NITFImageHeader::scanJpegBlocks(Imgo::SeekableDataStreamInterface& stream, std::uint64_t start,
                                     std::int64_t dataLength)
{
    // In mode 2 one JPEG stream holds all bands of a block, so only the first band's entries are
    // filled; other modes expect one stream per entry.
    const std::uint64_t wanted =
        imode == 2 ? std::uint64_t(blocksPerRow) * blocksPerColumn : std::uint64_t(blockOffsets.size());
    // Chunks of 64 KiB go past the stream's buffer straight to the file, and memchr finds
    // the marker bytes: every open scans the whole segment.
    constexpr std::int64_t kChunk = 64 * 1024;
    std::vector<unsigned char> chunk(static_cast<std::size_t>(kChunk));
    std::size_t found = 0;
    // Carries a trailing FF over to the next chunk. If FF is byte 65535 and D8 byte 65536, the
    // second chunk records the start at 65536 - 1.
    bool lastWasFF = false;
    // The markers are searched within the segment's data only.
    for (std::int64_t chunkStart = 0; chunkStart < dataLength && found < wanted && found < blockOffsets.size();
         chunkStart += kChunk) {
        const std::int64_t wantedBytes = std::min<std::int64_t>(kChunk, dataLength - chunkStart);
        const std::int64_t at = std::int64_t(start) + chunkStart;
        if (stream.seek64(at, 0) != at)
            break;
        // A file cut short still has its blocks found up to its end.
        std::int64_t n = 0;
        // A read may deliver less than asked, so it repeats until the chunk is full or nothing
        // more comes; the next chunk's position assumes that this one was complete.
        while (n < wantedBytes) {
            int got = 0;
            stream.read(int(wantedBytes - n), chunk.data() + n, got);
            if (got <= 0)
                break;
            n += got;
        }
        if (n == 0)
            break;
        const unsigned char* data = chunk.data();
        // A pair that spans two chunks.
        if (lastWasFF && data[0] == 0xD8)
            blockOffsets[found++] = start + std::uint64_t(chunkStart - 1);
        std::int64_t i = 0;
        while (found < wanted && found < blockOffsets.size()) {
            const void* next = std::memchr(data + i, 0xFF, std::size_t(n - i));
            if (next == nullptr)
                break;
            i = static_cast<const unsigned char*>(next) - data;
            // An FF in the last byte has no successor here and is left to the test at the start of
            // the next chunk.
            if (i + 1 < n && data[i + 1] == 0xD8)
                blockOffsets[found++] = start + std::uint64_t(chunkStart + i);
            // Keeps i below n, so the next memchr has at least one byte to search.
            if (++i >= n)
                break;
        }
        lastWasFF = data[n - 1] == 0xFF;
        // A short chunk means the data has ended.
        if (n < wantedBytes)
            break;
    }
}

// Gives kMissing both for a block outside the grid and for one the file does not store; callers
// cannot tell the two apart. The result is in bits when bitUnits is set.
std::uint64_t NITFImageHeader::blockOffset(int band, int blockRow, int blockColumn) const
{
    if (band < 0 || band >= bandCount || blockRow < 0 || blockRow >= blocksPerColumn || blockColumn < 0 ||
        blockColumn >= blocksPerRow)
        return kMissing;
    // With 3 block rows of 4 blocks, band 1, row 2, column 1 is entry (1 * 3 + 2) * 4 + 1 = 21.
    const std::size_t i = std::size_t((std::uint64_t(band) * blocksPerColumn + blockRow) * blocksPerRow + blockColumn);
    return i < blockOffsets.size() ? blockOffsets[i] : kMissing;
}

// True when three 8-bit bands form one colour picture, either RGB or YCbCr601, with every
// component assigned to a band.
bool NITFImageHeader::isComposite() const
{
    return bandCount == 3 && bitsPerPixel == 8 &&
           ((red >= 0 && green >= 0 && blue >= 0 && irep == 1) ||
            (luma >= 0 && chromaBlue >= 0 && chromaRed >= 0 && irep == 8));
}

bool NITFImageHeader::isJ2K() const
{
    return ic == "C8" && bitsPerPixel == 8;
}

// Tells whether the pixel type, compression, depth and mode form a combination accepted here. The
// length test comes first because both characters of ic are indexed below.
bool NITFImageHeader::isSupported() const
{
    if (!valid || pvtype == 4 || ic.size() != 2)
        return false;
    if (ic[0] == 'N') {
        const int b = bitsPerPixel;
        return b == 1 || b == 8 || b == 12 || b == 16 || b == 32 || b == 64;
    }
    // Looking at the second character alone accepts both the plain and the masked form, such as
    // "C3" and "M3".
    if (ic[1] == '3')
        return bitsPerPixel == 8 && imode != 3;
    if (ic[1] == '4')
        return bitsPerPixel == 8 && bandCount == 1 && imode == 1;
    // Any other compression code is accepted only if it is 8-bit "C8".
    return isJ2K();
}
