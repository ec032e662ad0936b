// FormatCodecResourceCorrelation: reading and writing ".res" resource files, kind 1 (a
// scrambled 208-byte correlation record behind a record directory) and kind 2 (a tag
// directory of insertion point, scale and colour).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "codec/side_file_correlations.h"
#include "codec/side_file_io.h"
#include "runtime/text_encoding.h"

using Imgo::FileSpecifier;
using Imgo::ImagePixel;

namespace {

constexpr unsigned int kNameText = 15117;
constexpr unsigned int kDescriptionText = 15118;

constexpr unsigned char kMagic[20] = {'O', 'X', 'T', ' ', 'R', 'E', 'S', 'O', 'U', 'R',
                                      'C', 'E', ' ', 'F', 'I', 'L', 'E', 0x0D, 0x1A, 0x0D};
constexpr int kHeaderSize = 40;
constexpr int kEntrySize = 16;
constexpr int kRecordSize = 208;
constexpr int kCorrelationTag = 258;
constexpr int kKind2Entries = 8;

// The record's scramble: bytes move by kScrambleOffset places, bits turn by kScrambleBits.
constexpr int kScrambleOffset = 91;
constexpr int kScrambleBits = 3;

// Layout of the correlation record for byte-order conversion.
constexpr const char* kRecordLayout = "ssss(2d2ddssssssl144c)";

std::uint16_t get16(const unsigned char* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t get32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

double getDouble(const unsigned char* p)
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void put16(unsigned char* p, unsigned value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void putDouble(unsigned char* p, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

bool readAt(int fd, long long offset, unsigned char* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, off_t(offset + (long long)got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

void scramble(unsigned char* record)
{
    unsigned char moved[kRecordSize];
    for (int i = 0; i < kRecordSize; ++i)
        moved[(i + kScrambleOffset) % kRecordSize] = record[i];
    for (int i = 0; i < kRecordSize; ++i)
        record[i] = static_cast<unsigned char>((moved[i] >> kScrambleBits) | (moved[i] << (8 - kScrambleBits)));
}

void unscramble(unsigned char* record)
{
    unsigned char turned[kRecordSize];
    for (int i = 0; i < kRecordSize; ++i)
        turned[i] = static_cast<unsigned char>((record[i] << kScrambleBits) | (record[i] >> (8 - kScrambleBits)));
    for (int i = 0; i < kRecordSize; ++i)
        record[i] = turned[(i + kScrambleOffset) % kRecordSize];
}

// Walks one layout text (up to its closing parenthesis when nested) over the record,
// reversing every 16-, 32- and 64-bit value. Stops at the record's end.
void swapAlong(const char*& layout, unsigned char* record, std::size_t size, std::size_t& pos, int depth)
{
    while (*layout != '\0') {
        int count = 0;
        bool counted = false;
        while (*layout >= '0' && *layout <= '9') {
            count = count * 10 + (*layout - '0');
            if (count > 100000)
                return;
            counted = true;
            ++layout;
        }
        if (!counted)
            count = 1;
        const char item = *layout;
        if (item == '\0')
            return;
        ++layout;
        std::size_t width = 0;
        switch (item) {
        case 'c':
            pos = pos + std::size_t(count) > size ? size : pos + std::size_t(count);
            continue;
        case 's': width = 2; break;
        case 'l': width = 4; break;
        case 'd': width = 8; break;
        case '(': {
            if (depth > 4)
                return;
            const char* groupStart = layout;
            for (int i = 0; i < count; ++i) {
                layout = groupStart;
                swapAlong(layout, record, size, pos, depth + 1);
            }
            if (*layout == ')')
                ++layout;
            continue;
        }
        case ')':
            if (depth > 0) {
                --layout;
                return;
            }
            return;
        default:
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (pos + width > size)
                return;
            for (std::size_t a = pos, b = pos + width - 1; a < b; ++a, --b)
                std::swap(record[a], record[b]);
            pos += width;
        }
    }
}

void swapRecord(unsigned char* record)
{
    const char* layout = kRecordLayout;
    std::size_t pos = 0;
    swapAlong(layout, record, kRecordSize, pos, 0);
}

bool closeTo(double a, double b)
{
    return std::fabs(a - b) < 1e-12;
}

}  // namespace

void scrambleResourceRecord(unsigned char* record)
{
    scramble(record);
}

void unscrambleResourceRecord(unsigned char* record)
{
    unscramble(record);
}

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const Imgo::ImageFormatCodec& codec,
                                                               const FileSpecifier& image,
                                                               Imgo::FindFileInterface* finder)
    : SideFileCorrelation(kNameText, kDescriptionText, &codec, finder)
{
    color_.setToZero();
    setOrientation(Imgo::ColumnsLeftRight);
    locateByExtension(image, u".res");
}

FormatCodecResourceCorrelation::FormatCodecResourceCorrelation(const FileSpecifier& image)
    : SideFileCorrelation(kNameText, kDescriptionText, nullptr, nullptr)
{
    color_.setToZero();
    nameForWriting(image, u".res");
}

FormatCodecResourceCorrelation* FormatCodecResourceCorrelation::clone() const
{
    return new FormatCodecResourceCorrelation(*this);
}

bool FormatCodecResourceCorrelation::getColor(ImagePixel& pixel) const
{
    pixel = color_;
    return isValid();
}

bool FormatCodecResourceCorrelation::setColor(ImagePixel pixel)
{
    const int bits = imageBitsPerPixel();
    const bool fits = bits == 1 ? pixel.pixelType == Imgo::DataModelAttributes::PixelBitonal ||
                                      pixel.pixelType == Imgo::DataModelAttributes::PixelPalette
                                : bits >= 8 && pixel.pixelType == Imgo::DataModelAttributes::PixelRgba8Order1;
    if (!fits)
        return false;
    color_ = pixel;
    return true;
}

void FormatCodecResourceCorrelation::readCorrelation()
{
    if (!isValid())
        return;
    setValid(false);
    const std::string name = Imgo::toFileName(sideFile().string());
    if (name.empty())
        return;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    unsigned char header[kHeaderSize];
    bool valid = false;
    if (readAt(fd, 0, header, sizeof header) && std::memcmp(header, kMagic, sizeof kMagic) == 0) {
        switch (get16(header + 28)) {
        case 1: valid = readKind1(fd); break;
        case 2: valid = readKind2(fd); break;
        default: break;
        }
    }
    ::close(fd);
    setValid(valid);
}

bool FormatCodecResourceCorrelation::readKind1(int fd)
{
    unsigned char header[kHeaderSize];
    if (!readAt(fd, 0, header, sizeof header))
        return false;
    const int count = get16(header + 30);
    const long long directory = get32(header + 32);
    bool applied = false;
    for (int i = 0; i < count; ++i) {
        unsigned char entry[kEntrySize];
        if (!readAt(fd, directory + (long long)i * kEntrySize, entry, sizeof entry))
            return applied;
        if (get16(entry) != kCorrelationTag)
            continue;
        unsigned char record[kRecordSize];
        if (!readAt(fd, get32(entry + 8), record, sizeof record))
            return applied;
        unscramble(record);
        if (!(entry[4] == 'I' && entry[5] == 'I'))
            swapRecord(record);
        const double x = getDouble(record + 8);
        const double y = getDouble(record + 16);
        const double scale = getDouble(record + 24);
        const double pixelsPerUnit = getDouble(record + 32);
        const double degrees = getDouble(record + 40);
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(scale) || !std::isfinite(pixelsPerUnit) ||
            !std::isfinite(degrees))
            continue;
        int quarterTurns = static_cast<std::int16_t>(get16(record + 52));
        if (orientation() != Imgo::ColumnsLeftRight)
            quarterTurns = 0;

        color_ = ImagePixel(Imgo::DataModelAttributes::PixelPalette);
        color_.setToZero();
        color_.value[0] = record[56];
        const double resolution = pixelsPerUnit != 0.0 ? 1.0 / pixelsPerUnit : 1.0;
        FormatCodecCorrelation::setResolution(Imgo::Vector2d{resolution, resolution});
        FormatCodecCorrelation::setResolutionUnits(Unitless);
        const double rotation = degrees * std::numbers::pi / 180.0 + quarterTurns * std::numbers::pi / 2.0;
        FormatCodecCorrelation::setScale(Imgo::Vector2d{scale, scale});
        FormatCodecCorrelation::setRotation(rotation);
        // The insertion point stays the lower-left corner of the turned image.
        Imgo::Point3d insertion(x, y, 0.0);
        const double width = imageColumns() * resolution * scale;
        const double height = imageRows() * resolution * scale;
        if (closeTo(rotation, std::numbers::pi / 2)) {
            insertion.x += height;
        } else if (closeTo(rotation, std::numbers::pi)) {
            insertion.x += width;
            insertion.y += height;
        } else if (closeTo(rotation, 3 * std::numbers::pi / 2)) {
            insertion.y += width;
        }
        FormatCodecCorrelation::setInsertionPoint(insertion);
        applied = true;
    }
    return applied;
}

bool FormatCodecResourceCorrelation::readKind2(int fd)
{
    unsigned char header[kHeaderSize];
    if (!readAt(fd, 0, header, sizeof header))
        return false;
    const long long directory = get32(header + 32);
    unsigned char count[2];
    unsigned char entries[kKind2Entries * 12];
    if (!readAt(fd, directory, count, sizeof count) || get16(count) != kKind2Entries ||
        !readAt(fd, directory + 2, entries, sizeof entries))
        return false;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        unsigned char bytes[8];
        if (!readAt(fd, get32(entries + 12 * i + 8), bytes, sizeof bytes))
            return false;
        values[i] = getDouble(bytes);
        if (!std::isfinite(values[i]))
            return false;
    }
    FormatCodecCorrelation::setRotation(0.0);
    FormatCodecCorrelation::setInsertionPoint(Imgo::Point3d(values[0], values[1], 0.0));
    FormatCodecCorrelation::setScale(Imgo::Vector2d{values[2], values[3]});
    color_ = ImagePixel(Imgo::DataModelAttributes::PixelRgba8Order1);
    color_.setToZero();
    for (int i = 0; i < 3; ++i)
        color_.value[i] = entries[12 * (5 + i) + 8];
    // A flag above 0 marks the colour as the transparent one (alpha 0), as written.
    color_.value[3] = get32(entries + 12 * 4 + 8) > 0 ? 0 : 255;
    return true;
}

void FormatCodecResourceCorrelation::writeCorrelation()
{
    const int bits = imageBitsPerPixel();
    if (bits < 1)
        SideFiles::throwSideFileError("Write file error");
    Imgo::Point3d insertion;
    getInsertionPoint(insertion);
    Imgo::Vector2d scale;
    getScale(scale);
    if (bits == 1) {
        Imgo::Vector2d resolution;
        getResolution(resolution);
        if (resolution.x == 0.0) {
            resolution.x = 1.0;
            FormatCodecCorrelation::setResolution(resolution);
        }
        unsigned char file[kHeaderSize + kEntrySize + kRecordSize] = {};
        std::memcpy(file, kMagic, sizeof kMagic);
        file[26] = 'I';
        file[27] = 'I';
        put16(file + 28, 1);
        put16(file + 30, 1);
        put32(file + 32, kHeaderSize);
        put32(file + 36, kEntrySize);
        unsigned char* entry = file + kHeaderSize;
        put16(entry, kCorrelationTag);
        entry[4] = 'I';
        entry[5] = 'I';
        put16(entry + 6, 1);
        put32(entry + 8, kHeaderSize + kEntrySize);
        put32(entry + 12, kRecordSize);
        unsigned char* record = entry + kEntrySize;
        record[0] = 'I';
        record[1] = 'I';
        put16(record + 4, unsigned(imageRows()));
        put16(record + 6, unsigned(imageColumns()));
        putDouble(record + 8, insertion.x);
        putDouble(record + 16, insertion.y);
        putDouble(record + 24, scale.x);
        putDouble(record + 32, 1.0 / resolution.x);
        putDouble(record + 40, 0.0);
        put16(record + 48, 0xFFFF);
        put16(record + 54, 1);
        put16(record + 56, color_.value[0]);
        scramble(record);
        SideFiles::writeFileAtomically(sideFile(), file, sizeof file);
        return;
    }
    unsigned char file[174] = {};
    std::memcpy(file, kMagic, sizeof kMagic);
    file[26] = 'I';
    file[27] = 'I';
    put16(file + 28, 2);
    put32(file + 32, 44);
    put16(file + 44, kKind2Entries);
    struct Entry {
        unsigned tag, type, value;
    };
    const Entry entries[kKind2Entries] = {
        {286, 12, 142},
        {287, 12, 150},
        {326, 12, 158},
        {327, 12, 166},
        {328, 4, color_.value[3] == 0 ? 1u : 0u},
        {329, 1, color_.value[0]},
        {330, 1, color_.value[1]},
        {331, 1, color_.value[2]},
    };
    for (int i = 0; i < kKind2Entries; ++i) {
        unsigned char* e = file + 46 + 12 * i;
        put16(e, entries[i].tag);
        put16(e + 2, entries[i].type);
        put32(e + 4, 1);
        put32(e + 8, entries[i].value);
    }
    putDouble(file + 142, insertion.x);
    putDouble(file + 150, insertion.y);
    putDouble(file + 158, scale.x);
    putDouble(file + 166, scale.y);
    SideFiles::writeFileAtomically(sideFile(), file, sizeof file);
}
