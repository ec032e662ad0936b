// Helpers of the DEM tests: record A, B and C texts built field by field, whole files in
// the 1024-byte and the line-per-record forms, and a memory stream to read them from.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/data_stream.h"
#include "codecs/dem/dem_file.h"

namespace DemTest {

// Reads or writes a byte string; seeks with the toolkit's origin codes.
class MemoryStream final : public Imgo::SeekableDataStreamInterface {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& bytes() const { return bytes_; }
    void read(int count, unsigned char* buffer, int& got) override
    {
        if (count <= 0)
            return;
        if (mode_ != Read || position_ >= bytes_.size()) {
            got = -1;
            return;
        }
        const std::size_t n = std::min(bytes_.size() - position_, static_cast<std::size_t>(count));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        got = static_cast<int>(n);
    }
    bool write(int count, const unsigned char* buffer) override
    {
        if (mode_ != Write || count < 0)
            return false;
        if (bytes_.size() < position_ + static_cast<std::size_t>(count))
            bytes_.resize(position_ + static_cast<std::size_t>(count));
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
        position_ += static_cast<std::size_t>(count);
        return true;
    }
    bool open(int mode) override
    {
        mode_ = mode;
        position_ = 0;
        return mode == Read || mode == Write;
    }
    bool rewind() override
    {
        position_ = 0;
        return true;
    }
    void close() override { mode_ = 0; }
    int seek(int offset, int origin) override { return static_cast<int>(seek64(offset, origin)); }
    long long seek64(long long offset, int origin) override
    {
        const long long base = origin == FromStart ? 0
                               : origin == FromEnd ? static_cast<long long>(bytes_.size())
                                                   : static_cast<long long>(position_);
        if (base + offset < 0)
            return -1;
        position_ = static_cast<std::size_t>(base + offset);
        return static_cast<long long>(position_);
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
    int mode_ = 0;
};

inline std::unique_ptr<DEMDataSet> openBytes(const std::string& bytes)
{
    return std::make_unique<DEMDataSet>(std::make_unique<MemoryStream>(bytes));
}

// Writes text right-justified into bytes [first, first + width) (1-based first).
inline void put(std::string& record, int first, int width, const std::string& text)
{
    std::string field = text.size() >= static_cast<std::size_t>(width)
                            ? text.substr(0, static_cast<std::size_t>(width))
                            : std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
    record.replace(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(width), field);
}

inline std::string integer(long long value)
{
    return std::to_string(value);
}

// D24.15 in the form the USGS files use: "   0.123450000000000D+04".
inline std::string real(double value, int width = 24, int digits = 15)
{
    char text[64];
    std::snprintf(text, sizeof text, "%*.*E", width, digits, value);
    std::string out = text;
    std::replace(out.begin(), out.end(), 'E', 'D');
    return out;
}

struct Field {
    int first;
    int width;
    std::string text;
};

// Record A of a UTM metre grid of `profiles` profiles at 30 m, every field set as a
// production file sets it; `changes` then overwrite single fields.
inline std::string recordA(int profiles, const std::vector<Field>& changes = {}, double resolution = 30.0)
{
    std::string r(1024, ' ');
    put(r, 1, 40, "");
    r.replace(0, 14, "TEST QUAD DEM ");
    put(r, 145, 6, "1");     // level
    put(r, 151, 6, "1");     // pattern
    put(r, 157, 6, "1");     // UTM
    put(r, 163, 6, "13");    // zone
    for (int i = 0; i < 15; ++i)
        put(r, 169 + 24 * i, 24, real(0.0));
    put(r, 529, 6, "2");     // metres
    put(r, 535, 6, "2");     // metres
    put(r, 541, 6, "4");
    const double corners[8] = {500000, 4000000, 500000, 4003000, 503000, 4003000, 503000, 4000000};
    for (int i = 0; i < 8; ++i)
        put(r, 547 + 24 * i, 24, real(corners[i]));
    put(r, 739, 24, real(1000.0));
    put(r, 763, 24, real(2000.0));
    put(r, 787, 24, real(0.0));
    put(r, 811, 6, "0");
    put(r, 817, 12, real(resolution, 12, 6));
    put(r, 829, 12, real(resolution, 12, 6));
    put(r, 841, 12, real(1.0, 12, 6));
    put(r, 853, 6, "1");
    put(r, 859, 6, integer(profiles));
    put(r, 889, 2, "2");     // vertical datum NGVD 29
    put(r, 891, 2, "4");     // horizontal datum NAD 83
    for (const Field& change : changes)
        put(r, change.first, change.width, change.text);
    return r;
}

struct Profile {
    int row = 1;
    int column = 1;
    double x = 500000.0;
    double y = 4000000.0;
    std::string datum = real(0.0);
    std::vector<std::string> values;  // I6 texts, one per elevation
    std::optional<int> m;             // the count written (the number of values when unset)
    bool elevationsInNextBlock = false;
};

inline std::vector<std::string> ints(const std::vector<int>& values)
{
    std::vector<std::string> out;
    for (int v : values)
        out.push_back(integer(v));
    return out;
}

// The blocks of a profile, each 1024 characters.
inline std::vector<std::string> profileBlocks(const Profile& p)
{
    std::vector<std::string> blocks;
    std::string block(1024, ' ');
    put(block, 1, 6, integer(p.row));
    put(block, 7, 6, integer(p.column));
    put(block, 13, 6, integer(p.m ? *p.m : static_cast<long long>(p.values.size())));
    put(block, 19, 6, "1");
    put(block, 25, 24, real(p.x));
    put(block, 49, 24, real(p.y));
    put(block, 73, 24, p.datum);
    put(block, 97, 24, real(0.0));
    put(block, 121, 24, real(0.0));
    int at = 144;
    if (p.elevationsInNextBlock) {
        blocks.push_back(block);
        block.assign(1024, ' ');
        at = 0;
    }
    for (const std::string& value : p.values) {
        if (at + 6 > 1020) {
            blocks.push_back(block);
            block.assign(1024, ' ');
            at = 0;
        }
        put(block, at + 1, 6, value);
        at += 6;
    }
    blocks.push_back(block);
    return blocks;
}

enum class Form {
    Blocks,        // 1024-byte records, no line breaks
    CrLfLines,     // each record a line without trailing blanks, ended by CR LF
    LfLines,       // the same ended by LF
    CrLfAfterEach  // 1024-byte records each followed by CR LF
};

inline std::string frame(const std::string& block, Form form)
{
    switch (form) {
    case Form::Blocks: return block;
    case Form::CrLfAfterEach: return block + "\r\n";
    case Form::CrLfLines:
    case Form::LfLines: {
        std::string line = block;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        return line + (form == Form::CrLfLines ? "\r\n" : "\n");
    }
    }
    return block;
}

inline std::string demFile(const std::string& a, const std::vector<Profile>& profiles, Form form,
                           const std::string& recordC = "")
{
    std::string out = frame(a, form);
    for (const Profile& p : profiles)
        for (const std::string& block : profileBlocks(p))
            out += frame(block, form);
    if (!recordC.empty())
        out += frame(recordC, form);
    return out;
}

// A grid of profiles of equal length starting on one row: value(c, r) for profile c, cell r.
template <typename Value>
std::vector<Profile> gridProfiles(int profiles, int cells, Value value, double resolution = 30.0)
{
    std::vector<Profile> out;
    for (int c = 0; c < profiles; ++c) {
        Profile p;
        p.column = c + 1;
        p.x = 500000.0 + c * resolution;
        std::vector<int> values;
        for (int r = 0; r < cells; ++r)
            values.push_back(value(c, r));
        p.values = ints(values);
        out.push_back(p);
    }
    return out;
}

}  // namespace DemTest
