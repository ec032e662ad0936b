// Recognition of PNG files and hostile headers: the decodability answers computed from
// the signature and IHDR, and headers that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codecs/png/png_file.h"
#include "png_test_support.h"

using namespace PngTest;

namespace {

Bytes grayScanlines(std::uint32_t width, std::uint32_t height)
{
    Bytes lines;
    for (std::uint32_t y = 0; y < height; ++y) {
        lines.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x)
            lines.push_back(static_cast<unsigned char>(x + y));
    }
    return lines;
}

Bytes validGray(std::uint32_t width = 4, std::uint32_t height = 3)
{
    return PngBuilder().ihdr(width, height, 8, 0).idat(grayScanlines(width, height)).iend().bytes();
}

// A valid header followed by a chunk that declares far more bytes than the file holds.
Bytes hugeChunk(const char* type, std::uint32_t length)
{
    Bytes bytes = PngBuilder().ihdr(4, 2, 8, 0).bytes();
    put32(bytes, length);
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), {'T', 'i', 't', 'l', 'e', 0, 0, 0, 0, 0, 'x'});
    return bytes;
}

PngDecodability recognise(const Bytes& bytes)
{
    PngMemorySource source(bytes.data(), bytes.size());
    return pngRecognize(source);
}

}  // namespace

TEST(PngRecognition, AnswersFromSignatureAndHeader)
{
    const Bytes valid = validGray();
    Bytes badSignature = valid;
    badSignature[1] = 'Q';
    const Bytes signatureOnly(valid.begin(), valid.begin() + 8);
    const Bytes cutInHeader(valid.begin(), valid.begin() + 20);

    struct Case {
        const char* name;
        Bytes bytes;
        PngDecodability expected;
    } cases[] = {
        {"valid file", valid, PngDecodable},
        {"empty", {}, PngNotPng},
        {"seven bytes of signature", Bytes(valid.begin(), valid.begin() + 7), PngNotPng},
        {"wrong signature", badSignature, PngNotPng},
        {"signature only", signatureOnly, PngCorruptHeader},
        {"cut inside IHDR", cutInHeader, PngCorruptHeader},
        {"filter method 1", PngBuilder().ihdr(4, 3, 8, 0, 0, 0, 1).idat(grayScanlines(4, 3)).iend().bytes(),
         PngCorruptHeader},
        {"compression method 1", PngBuilder().ihdr(4, 3, 8, 0, 0, 1, 0).idat(grayScanlines(4, 3)).iend().bytes(),
         PngCorruptHeader},
        {"IHDR CRC wrong", PngBuilder().ihdr(4, 3, 8, 0, 0, 0, 0, true).idat(grayScanlines(4, 3)).iend().bytes(),
         PngCorruptHeader},
        {"bit depth 3", PngBuilder().ihdr(4, 3, 3, 0).idat(grayScanlines(4, 3)).iend().bytes(), PngCorruptHeader},
        {"zero width", PngBuilder().ihdr(0, 3, 8, 0).iend().bytes(), PngCorruptHeader},
        {"width beyond 2^31", PngBuilder().ihdr(0x80000000u, 1, 8, 0).iend().bytes(), PngCorruptHeader},
        {"width beyond libpng's limit", PngBuilder().ihdr(1000001, 1, 8, 0).iend().bytes(), PngCorruptHeader},
        {"palette image without PLTE", PngBuilder().ihdr(4, 3, 8, 3).idat(grayScanlines(4, 3)).iend().bytes(),
         PngCorruptHeader},
        // Found by fuzzing: chunks declaring 1 GB and 1.6 GB in a file of a few bytes fail
        // at once, without the allocation or a skip through zeros.
        {"iTXt declaring 1 GB", hugeChunk("iTXt", 1090519054), PngCorruptHeader},
        {"unknown chunk declaring 1.6 GB", hugeChunk("bbbb", 0x62626262), PngCorruptHeader},
        // The header is all recognition reads: the image data is not looked at.
        {"1e6 x 1e6 declared, no data", PngBuilder().ihdr(1000000, 1000000, 8, 6, 1).idat({0}).iend().bytes(),
         PngDecodable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognise(c.bytes), c.expected) << c.name;
}

TEST(PngRecognition, FileAnswers)
{
    TempDir dir;
    writeFile(dir.file("a.png"), validGray());
    writeFile(dir.file("bad.png"), PngBuilder().ihdr(4, 3, 8, 0, 0, 0, 1).iend().bytes());
    EXPECT_EQ(pngRecognizeFile(dir.file("a.png")), PngDecodable);
    EXPECT_EQ(pngRecognizeFile(dir.file("bad.png")), PngCorruptHeader);
    EXPECT_EQ(pngRecognizeFile(dir.file("missing.png")), PngNotPng);
    EXPECT_EQ(pngRecognizeFile(dir.file("")), PngNotPng);  // a directory
}

TEST(PngRecognition, CorruptHeaderMessageCarriesLibpngText)
{
    const Bytes bytes = PngBuilder().ihdr(4, 3, 8, 0, 0, 0, 1).iend().bytes();
    PngMemorySource source(bytes.data(), bytes.size());
    PngDecoder decoder(source);
    EXPECT_FALSE(decoder.readHeader());
    EXPECT_FALSE(decoder.headerRead());
    EXPECT_EQ(decoder.lastError().rfind("Corrupt image file: ", 0), 0u) << decoder.lastError();
    EXPECT_GT(decoder.lastError().size(), std::string("Corrupt image file: ").size());
    // libpng's structures are not used again after the error.
    const std::string first = decoder.lastError();
    EXPECT_FALSE(decoder.readHeader());
    EXPECT_EQ(decoder.lastError(), first);
    // No frame without a header: row readers refuse with the same code.
    try {
        newPngRowReader(decoder);
        ADD_FAILURE() << "no error";
    } catch (const PngError& e) {
        EXPECT_EQ(e.code(), PngError::CorruptImageFile);
    }
}

TEST(PngRecognition, ExtensionAndEncodability)
{
    EXPECT_TRUE(pngIsExtensionMatch("png"));
    EXPECT_TRUE(pngIsExtensionMatch(".png"));
    EXPECT_TRUE(pngIsExtensionMatch("pngx"));  // characters after the three are not looked at
    EXPECT_FALSE(pngIsExtensionMatch("PNG"));
    EXPECT_FALSE(pngIsExtensionMatch(".PNG"));
    EXPECT_FALSE(pngIsExtensionMatch("pn"));
    EXPECT_FALSE(pngIsExtensionMatch("..png"));
    EXPECT_FALSE(pngIsExtensionMatch(nullptr));

    using DMA = Imgo::DataModelAttributes;
    EXPECT_TRUE(pngIsEncodableImage(DMA::Rgb, 1, 1));
    EXPECT_TRUE(pngIsEncodableImage(DMA::Bitonal, 5, 7));
    EXPECT_FALSE(pngIsEncodableImage(DMA::Gray16i, 5, 7));
    EXPECT_FALSE(pngIsEncodableImage(DMA::Gray, 0, 7));
    EXPECT_NE(std::string(pngCopyrightText()).find("Copyright"), std::string::npos);
}
