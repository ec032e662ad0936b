// The cases of the PNG round-trip tests (every colour type and depth, interlaced and
// not, with and without tRNS), the pixels a reader must deliver, and PIL as an oracle.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "png_test_support.h"

namespace PngTest {

// One combination to round-trip. colorType and depth hold PNG's own numbers: 0 gray, 2 RGB, 3
// palette, 4 gray with alpha, 6 RGB with alpha. transparency asks fixture() for tRNS data, which
// allCases() requests for types 0, 2 and 3 only.
struct Case {
    int colorType;
    int depth;
    int interlace;
    bool transparency;
    bool blackFirst = false;  // 1-bit palettes: entry 0 black (the reader inverts) or white

    // Labels failures and names the file in the PIL test, so it must differ per case and stay free
    // of spaces and shell characters. {3, 1, 1, false, true} gives "ct3_d1_i_b".
    std::string name() const
    {
        return "ct" + std::to_string(colorType) + "_d" + std::to_string(depth) + (interlace ? "_i" : "") +
               (transparency ? "_t" : "") + (blackFirst ? "_b" : "");
    }
};

// Each interlace setting adds 27 cases: 10 gray, 4 RGB, 8 palette, 1 palette with black first and
// 4 with an alpha channel, so 54 in all.
inline std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int interlace : {0, 1}) {
        for (int depth : {1, 2, 4, 8, 16})
            for (bool t : {false, true})
                cases.push_back({0, depth, interlace, t});
        for (int depth : {8, 16})
            for (bool t : {false, true})
                cases.push_back({2, depth, interlace, t});
        for (int depth : {1, 2, 4, 8})
            for (bool t : {false, true})
                cases.push_back({3, depth, interlace, t});
        // The loop above leaves blackFirst false, so this is the case that reaches the inverted
        // palette branch.
        cases.push_back({3, 1, interlace, false, true});
        for (int ct : {4, 6})
            for (int depth : {8, 16})
                cases.push_back({ct, depth, interlace, false});
    }
    return cases;
}

// The raw sample c of pixel (x, y): packed samples below 8 bits, 16-bit big-endian.
inline unsigned sampleOf(const Image& image, std::uint32_t x, std::uint32_t y, int c)
{
    const Bytes& row = image.rows[y];
    // Counts samples, not bytes or pixels; each depth below turns it into its own offset.
    const std::size_t index = static_cast<std::size_t>(x) * channelsOf(image.colorType) + c;
    if (image.depth == 16)
        return (unsigned(row[2 * index]) << 8) | row[2 * index + 1];
    if (image.depth == 8)
        return row[index];
    // The leftmost sample sits in the highest bits. At depth 2, sample 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4, masked with 3.
    const std::size_t bit = index * static_cast<std::size_t>(image.depth);
    return (row[bit / 8] >> (8 - image.depth - bit % 8)) & ((1u << image.depth) - 1);
}

inline Image fixture(const Case& c)
{
    // A width of 37 leaves the last byte of a packed row partly used: at depth 1 it takes 5 bytes
    // with 3 bits spare.
    Image image = makeImage(37, 23, c.depth, c.colorType, c.interlace);
    if (c.colorType == 3) {
        // The palette from makeImage() starts with neither black nor white at this depth, so both
        // entries are replaced. Entry 0 must be exactly 0, 0, 0 for expectedPixels() to see it as
        // black.
        if (c.depth == 1)
            image.palette = c.blackFirst ? Bytes{0, 0, 0, 250, 240, 230} : Bytes{255, 255, 255, 10, 20, 30};
        if (c.transparency)
            image.paletteAlphas = {0, 128, 255};
        // A 1-bit palette has two entries, so its alphas are cut to {0, 128}. Without transparency
        // the list is empty and stays empty.
        image.paletteAlphas.resize(std::min<std::size_t>(image.paletteAlphas.size(), image.palette.size() / 3));
    } else if (c.transparency) {
        image.hasKey = true;
        // The key is read from a pixel of the image itself, so at least that pixel matches it.
        const std::uint32_t x = c.colorType == 0 ? 1 : 3;
        const std::uint32_t y = c.colorType == 0 ? 0 : 1;
        for (int ch = 0; ch < channelsOf(c.colorType); ++ch)
            image.key[ch] = static_cast<std::uint16_t>(sampleOf(image, x, y, ch));
    }
    return image;
}

// Pixel values as the reader should deliver them: one value per pixel for bitonal
// (the delivered bit), gray and palette frames, R, G, B, A for RGB frames.
inline std::vector<unsigned> expectedPixels(const Image& image)
{
    std::vector<unsigned> out;
    const int depth = image.depth;
    // Brings a sample to 8 bits: 16-bit samples keep their high byte, smaller ones are stretched
    // to the full range. At depth 2, sample 2 gives 2 * 255 / 3 = 170.
    auto eight = [depth](unsigned s) { return depth == 16 ? s >> 8 : depth == 8 ? s : s * 255 / ((1u << depth) - 1); };
    const bool blackFirst = image.palette.size() >= 3 && image.palette[0] == 0 && image.palette[1] == 0 &&
                            image.palette[2] == 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            switch (image.colorType) {
            case 0:
                // One-bit gray is expected inverted, so a white sample of 1 becomes 0. A gray key
                // leaves no trace here, as these frames carry no alpha value.
                out.push_back(depth == 1 ? 1 - sampleOf(image, x, y, 0) : eight(sampleOf(image, x, y, 0)));
                break;
            case 3:
                // Palette frames deliver indices, not colours, so the palette's alphas do not show
                // up in the pixels.
                out.push_back(depth == 1 ? sampleOf(image, x, y, 0) ^ (blackFirst ? 1u : 0u) : sampleOf(image, x, y, 0));
                break;
            case 2: {
                bool key = image.hasKey;
                for (int c = 0; c < 3; ++c) {
                    out.push_back(eight(sampleOf(image, x, y, c)));
                    // Compares raw samples before they are cut to 8 bits. The PIL script compares
                    // high bytes only; both agree because makeImage() derives each low byte from
                    // its high byte.
                    key = key && sampleOf(image, x, y, c) == image.key[c];
                }
                out.push_back(key ? 0 : 255);
                break;
            }
            case 4: {
                const unsigned gray = eight(sampleOf(image, x, y, 0));
                out.insert(out.end(), {gray, gray, gray, eight(sampleOf(image, x, y, 1))});
                break;
            }
            default:
                for (int c = 0; c < 4; ++c)
                    out.push_back(eight(sampleOf(image, x, y, c)));
                break;
            }
        }
    }
    return out;
}

// A Python with PIL, or empty: Debian's own interpreter first (python3-pil installs there).
inline std::string pythonWithPil()
{
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        // Importing the module tests the interpreter and PIL at once: a failure of either gives a
        // nonzero status, and the next candidate is tried.
        const std::string probe = std::string(candidate) + " -c 'import PIL.Image' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

// Decodes each "path:colourtype:depth" with PIL into the delivered-pixel form, one hex line each.
inline const char* const kPilScript = R"PY(
import sys
from PIL import Image
for arg in sys.argv[1:]:
    path, ct, depth = arg.rsplit(':', 2)
    ct = int(ct); depth = int(depth)
    im = Image.open(path)
    im.load()
    px = list(im.getdata())
    out = bytearray()
    if ct == 0:
        for v in px:
            out.append((0 if v else 1) if depth == 1 else (v >> 8 if depth == 16 else v))
    elif ct == 3:
        invert = 0
        if depth == 1:
            invert = 1 if (im.getpalette() or [])[:3] == [0, 0, 0] else 0
        for v in px:
            out.append(v ^ invert)
    elif ct == 2:
        key = im.info.get('transparency')
        if key is not None and depth == 16:
            key = tuple(k >> 8 for k in key)
        for (r, g, b) in px:
            out += bytes((r, g, b, 0 if key is not None and (r, g, b) == tuple(key) else 255))
    elif ct == 4:
        # PIL opens 16-bit gray + alpha as RGBA.
        for p in px:
            out += bytes((p[0], p[0], p[0], p[1]) if len(p) == 2 else p)
    else:
        for (r, g, b, a) in px:
            out += bytes((r, g, b, a))
    print(out.hex())
)PY";

}  // namespace PngTest
