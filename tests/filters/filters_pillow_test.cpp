// ConvertToGray, Invert and BitonalToRgb against Pillow on the same pixels. Skipped when
// Debian's python3-pil is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "filters/channel_filters.h"
#include "filters/merge_filters.h"
#include "image/color/gray_models.h"
#include "palette_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

namespace {

// Sends the same pixels through a filter and through a Python child process, then compares the two
// results byte by byte. The fixture finds an interpreter that can import PIL, or skips the test,
// and writes the script into the session's directory. Input travels to the script as hex on the
// command line, and the result returns as hex on its standard output. The pixel patterns are fixed
// formulas, so both sides see identical input without any image file.
std::string pythonWithPil()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1";
        // Zero means that the interpreter was found and the import worked; a missing program and a
        // missing module both give another status.
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// argv: operation width height hex. Prints the result's bytes as hex.
const char* const kScript = R"PY(
import sys
from PIL import Image, ImageOps
op, w, h, data = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), bytes.fromhex(sys.argv[4])
if op == "gray":
    out = Image.frombytes("RGB", (w, h), data).convert("L")
elif op == "invert":
    out = ImageOps.invert(Image.frombytes("RGB", (w, h), data))
else:
    out = Image.frombytes("1", (w, h), data).convert("RGB")
print(out.tobytes().hex())
)PY";

std::string toHex(const std::vector<unsigned char>& bytes)
{
    std::string hex;
    char pair[3];
    for (unsigned char b : bytes) {
        // Pads to two digits, so 10 becomes "0a". Without the zero, all later pairs would be read
        // one digit off.
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

// Reads two digits at a time. Empty text gives an empty vector, an odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::vector<unsigned char> fromHex(const std::string& hex)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class FiltersPillowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        python_ = pythonWithPil();
        // The skip returns from SetUp, and the test body is then not run, so pillow never sees an
        // empty interpreter name.
        if (python_.empty())
            GTEST_SKIP() << "python3-pil is not installed";
        script_ = session_.directory().file("filters.py");
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before Python opens it.
        std::ofstream(script_) << kScript;
    }

    std::vector<unsigned char> pillow(const char* op, int w, int h, const std::vector<unsigned char>& input)
    {
        const std::string command = python_ + " " + script_ + " " + op + " " + std::to_string(w) + " " +
                                    std::to_string(h) + " " + toHex(input);
        // Only standard output is read. A script that fails prints its traceback elsewhere and
        // leaves the text empty, which the callers catch by checking the size.
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string text;
        if (pipe != nullptr) {
            char chunk[4096];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
                text.append(chunk, n);
            ::pclose(pipe);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return fromHex(text);
    }

    ImgoTest::ScopedSession session_;
    std::string python_;
    std::string script_;
};

// The width is deliberately no multiple of 8: 23 bits fill 3 bytes and leave one padding bit in
// each bitonal row.
constexpr int kW = 23, kH = 9;

// The casts keep the low 8 bits, so values wrap: at x 22, y 8 red is 242 + 232 = 474, stored as
// 218.
Imgo::RgbColor colourAt(int x, int y)
{
    return {static_cast<unsigned char>(x * 11 + y * 29), static_cast<unsigned char>(x * 37 + y * 5),
            static_cast<unsigned char>((x * y * 13) ^ 0x5A), 255};
}

// Lists the pixels row by row without alpha, the layout that the index (y * kW + x) * 3 relies on.
std::vector<unsigned char> rgbBytes()
{
    std::vector<unsigned char> out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Imgo::RgbColor c = colourAt(x, y);
            out.insert(out.end(), {c.red, c.green, c.blue});
        }
    return out;
}

TEST_F(FiltersPillowTest, GrayWithinOneOfConvertL)
{
    const auto expected = pillow("gray", kW, kH, rgbBytes());
    // Must hold before the loops index into the result, which is empty if the script failed.
    ASSERT_EQ(expected.size(), size_t(kW * kH));
    ImgoFilters::ConvertToGray gray(PaletteTest::rgbaRows(kW, kH, colourAt));
    const auto rows = PaletteTest::pullAll(gray);
    // Allows a difference of one either way for rounding. The bytes are promoted to int before
    // subtracting, so a negative difference does not wrap.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_LE(std::abs(rows[size_t(y)][size_t(x)] - expected[size_t(y * kW + x)]), 1) << x << "," << y;
}

TEST_F(FiltersPillowTest, InvertEqualsImageOpsInvert)
{
    const auto expected = pillow("invert", kW, kH, rgbBytes());
    ASSERT_EQ(expected.size(), size_t(kW * kH * 3));
    InternalFilters::Invert invert(PaletteTest::rgbaRows(kW, kH, colourAt));
    const auto rows = PaletteTest::pullAll(invert);
    // The filter's rows have four bytes per pixel and Pillow's three. For x 2, y 1, k 1, byte 9 of
    // row 1 is compared with byte 76; alpha is not compared.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(rows[size_t(y)][size_t(4 * x + k)], expected[size_t((y * kW + x) * 3 + k)]) << x << "," << y;
}

TEST_F(FiltersPillowTest, BitonalToRgbEqualsModeOneToRgb)
{
    // Pillow's "1" rows are packed most significant bit first, each padded to a byte.
    const int stride = (kW + 7) / 8;
    std::vector<unsigned char> packed;
    // The casts wrap here too: row 0 is 0xA0, 0xDD, 0x1A, the last cut down from 0x11A.
    for (int y = 0; y < kH; ++y)
        for (int b = 0; b < stride; ++b)
            packed.push_back(static_cast<unsigned char>(b * 0x3D + y * 0x11 + 0xA0));
    const auto expected = pillow("bitonal", kW, kH, packed);
    ASSERT_EQ(expected.size(), size_t(kW * kH * 3));
    auto* bits = new ImgoTest::GeneratedRows(Imgo::BitonalModel(), Imgo::Size(kW, kH),
                                             [&](int y, unsigned char* row, int n) {
                                                 // Clears the whole row first, as the buffer may be
                                                 // longer than the packed bytes copied into it.
                                                 std::memset(row, 0, size_t(n));
                                                 std::memcpy(row, packed.data() + size_t(y * stride), size_t(stride));
                                             });
    // Pillow expands a bit to 0 or 255 in all three channels, so the two colours must be pure
    // black and pure white for the bytes to match.
    InternalFilters::BitonalToRgb rgb(bits, {0, 0, 0, 255}, {255, 255, 255, 255});
    const auto rows = PaletteTest::pullAll(rgb);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(rows[size_t(y)][size_t(4 * x + k)], expected[size_t((y * kW + x) * 3 + k)]) << x << "," << y;
}

}  // namespace
