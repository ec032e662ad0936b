// PNG property classes and the properties of a read frame: identities and texts, values
// and clones, what each class writes into libpng's header, and what a decoded file reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "codecs/png/png_frame_properties.h"
#include "codecs/png/png_properties.h"
#include "png_test_support.h"
#include "support/imgo_test_support.h"

using namespace PngTest;
using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;
using Id = FormatCodecPropertyInterface::PropertyIdentifier;

namespace {

// PNG stores its chunk integers with the most significant byte first, so 2835 (0x0B13) has to
// become the bytes 00 00 0B 13 before it can go into a pHYs chunk.
Bytes be32(std::uint32_t v)
{
    Bytes b;
    put32(b, v);
    return b;
}

// Joins the parts in list order to form a chunk body with several fields. Two be32 values and a
// unit byte give the 9 bytes that make up a pHYs chunk.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 4 x 2 image of the colour type and depth with the given ancillary chunks before IDAT.
Bytes withChunks(int colorType, int depth, const std::function<void(PngBuilder&)>& chunks, int interlace = 0)
{
    // The image and the IHDR below take the same size, depth, colour type and interlacing. If they
    // differed, the pixel data would not match the header.
    Image image = makeImage(4, 2, depth, colorType, interlace);
    PngBuilder b;
    b.ihdr(4, 2, depth, colorType, interlace);
    if (colorType == 3)
        b.chunk("PLTE", image.palette);
    // The callback runs after PLTE and before any IDAT, the place PNG demands for tRNS and bKGD.
    // Within that stretch the chunks stand in the order in which the callback adds them.
    chunks(b);
    Bytes lines;
    if (interlace == 0) {
        lines = scanlinesOf(image);
        b.idat(lines);
    } else {
        // Reuse our encoder's compressed stream for the interlaced layout.
        const Bytes encoded = encode(image);
        // The walk starts behind the 8-byte PNG signature. From there each chunk is a 4-byte
        // length, a 4-byte type, the data and a 4-byte checksum.
        std::size_t at = 8;
        while (at + 8 <= encoded.size()) {
            // The first byte is widened to unsigned before the shift, because a byte of 128 or
            // more shifted by 24 does not fit a signed int.
            const std::uint32_t length = (std::uint32_t(encoded[at]) << 24) | (encoded[at + 1] << 16) |
                                         (encoded[at + 2] << 8) | encoded[at + 3];
            // Only the IDAT bodies are taken over. The header and palette were already added
            // above, and copying them again would put them into the file twice.
            if (std::memcmp(&encoded[at + 4], "IDAT", 4) == 0)
                b.chunk("IDAT", Bytes(encoded.begin() + static_cast<long>(at + 8),
                                      encoded.begin() + static_cast<long>(at + 8 + length)));
            // Length, type and checksum take 12 bytes beside the data, so the 13-byte IHDR moves
            // the position from 8 to 33.
            at += 12 + length;
        }
    }
    return b.iend().bytes();
}

// Keeps a decoder together with what it reads from. The source is given a pointer into bytes and
// the decoder a reference to the source, so the member order matters: members are destroyed in
// reverse, the decoder first and the bytes last.
struct Opened {
    Bytes bytes;
    std::unique_ptr<PngMemorySource> source;
    std::unique_ptr<PngDecoder> decoder;
};

// Reads only the header of the file, which is enough for the property tests. A failed header is
// reported with the decoder's own error but does not stop the test, since EXPECT_TRUE is not
// fatal.
Opened open(Bytes bytes)
{
    Opened o;
    o.bytes = std::move(bytes);
    // The source must be built from the struct's own bytes after they have been moved in. A
    // pointer into the parameter's storage would not belong to the object that is returned.
    o.source = std::make_unique<PngMemorySource>(o.bytes.data(), o.bytes.size());
    o.decoder = std::make_unique<PngDecoder>(*o.source);
    EXPECT_TRUE(o.decoder->readHeader()) << o.decoder->lastError();
    return o;
}

// Identifier of each listed property: standard id, or 100 + PngIdentifier.
std::vector<int> listed(PngPropertySetIterator& set)
{
    std::vector<int> ids;
    // The set is walked with start, endOfList and step, and each property opened on the way is
    // closed again before the step.
    for (set.start(); !set.endOfList(); set.step()) {
        FormatCodecPropertyInterface* p = set.openProperty();
        // Custom properties share the one identifier Id::Custom, so they are told apart by their
        // pngId. The offset of 100 marks them in the list as custom rather than standard.
        if (auto* custom = dynamic_cast<PngCustomProperty*>(p))
            ids.push_back(100 + custom->pngId());
        else
            ids.push_back(p->getIdentifier());
        set.closeProperty();
    }
    return ids;
}

// Writes a 3 x 2 8-bit image of the colour type after running the property writers.
Bytes writeWith(int colorType, int depth, const std::function<void(png_structp, png_infop)>& properties)
{
    // Runs a complete encode into memory, so a test sees what libpng really stored and not only
    // what a writer passed to it. An error raised in a property writer leaves this function as a
    // PngError.
    Image image = makeImage(3, 2, depth, colorType);
    PngEncoder encoder;
    encoder.setHeader(3, 2, depth, colorType, 0);
    // The palette is a flat run of red, green and blue bytes, so its entry count is a third of its
    // size.
    if (colorType == 3)
        encoder.setPalette(image.palette.data(), static_cast<int>(image.palette.size() / 3));
    // The property writers have to be handed over before write, because PNG wants most of their
    // chunks ahead of the image data.
    encoder.configure(properties);
    MemoryRows rows(image.rows, static_cast<int>(scanlineBytes(image)));
    PngMemorySink sink;
    encoder.write(sink, rows, PngInputLayout{});
    return sink.bytes();
}

}  // namespace

// Table-driven: each row builds one property and states its full identity, so a new property class
// needs only a new row. Text properties appear with several keywords because the keyword decides
// their name.
TEST(PngProperties, IdentitiesAndTexts)
{
    DistinctPropertyTexts texts;
    const StringBuffer empty = StringBuffer(1, reinterpret_cast<const unsigned char*>(""), StringBuffer::Ascii);
    struct Case {
        const char* name;
        std::unique_ptr<FormatCodecPropertyInterface> property;
        Id id;
        int dataType;
        bool contextSensitive;
        int usage;
        int level;
        // Text id of the name. The description is expected under the id that follows it, for
        // example 11105 and 11106 for gamma.
        unsigned nameId;
    };
    Case cases[] = {
        {"gamma", std::make_unique<PngGamma>(), Id::Custom, 4, true, 2, 1, 11105},
        {"scale", std::make_unique<PngScale>(), Id::Custom, 6, false, 2, 1, 11111},
        {"page offset", std::make_unique<PngPageOffset>(), Id::Custom, 6, false, 2, 1, 11123},
        {"sRGB", std::make_unique<PngSRGB>(), Id::Custom, 7, true, 2, 1, 11137},
        {"histogram", std::make_unique<PngHistogram>(), Id::Custom, 0, true, 2, -1, 11167},
        {"gray bits", std::make_unique<PngGraySignificantBits>(), Id::Custom, 3, true, 2, 1, 11169},
        {"author", std::make_unique<PngText>(empty, 10, PngText::Author), Id::Custom, 5, false, 2, 1, 11139},
        {"title", std::make_unique<PngText>(empty, 10, PngText::Title), Id::Custom, 5, false, 2, 1, 11157},
        {"comment", std::make_unique<PngText>(empty, 10, PngText::Comment), Id::Custom, 5, false, 2, 1, 11155},
        {"interlacing", std::make_unique<PngInterlacing>(), Id::Custom, 2, true, 2, 1, 11185},
        {"compression", std::make_unique<PngCompression>(), Id::Compression, 7, false, 3, 1, 11173},
        {"compression type", std::make_unique<PngCompressionType>(PngCompressionType::Level1), Id::Custom, 1, false,
         3, 1, 11177},
        {"density", std::make_unique<PngDensity>(), Id::Density, 9, false, 2, 1, 11107},
        {"transparency", std::make_unique<PngTransparency>(2), Id::Transparency, 9, true, 2, 1, 11103},
        {"background", std::make_unique<PngBackground>(), Id::Color, 9, true, 2, 1, 11135},
        {"void", std::make_unique<PngVoidProperty>(11171, 11172), Id::Custom, 1, false, 1, -1, 11171},
    };
    for (const Case& c : cases) {
        const FormatCodecPropertyInterface& p = *c.property;
        EXPECT_EQ(p.getIdentifier(), c.id) << c.name;
        EXPECT_EQ(p.getDataType(), c.dataType) << c.name;
        EXPECT_FALSE(p.isRequired()) << c.name;
        EXPECT_EQ(p.isContextSensitive(), c.contextSensitive) << c.name;
        EXPECT_EQ(p.getUsage(), c.usage) << c.name;
        EXPECT_EQ(p.getLevel(), c.level) << c.name;
        EXPECT_EQ(p.getName(), textOf(c.nameId)) << c.name;
        EXPECT_EQ(p.getDescription(), textOf(c.nameId + 1)) << c.name;
        std::unique_ptr<FormatCodecPropertyInterface> copy(p.clone());
        // typeid of a dereferenced pointer gives the dynamic type, so a class that merely inherits
        // clone() from its base and returns a base object fails here.
        EXPECT_EQ(typeid(*copy), typeid(p)) << c.name;
        EXPECT_EQ(copy->getName(), p.getName()) << c.name;
    }
    StringBuffer name;
    EXPECT_TRUE(pngPropertyName(PngIds::TextWarning, name));
    EXPECT_EQ(name, textOf(11151));
    // An identifier without a property is refused through the return value.
    EXPECT_FALSE(pngPropertyName(17, name));
}

// Standard properties are recognised by identifier alone, with no name. Id::Custom covers many
// properties, so it counts as supported only together with a name that belongs to one of them.
TEST(PngProperties, SupportedPropertiesByIdentifierAndName)
{
    DistinctPropertyTexts texts;
    for (Id id : {Id::Compression, Id::Density, Id::Transparency, Id::Correlation, Id::Color})
        EXPECT_TRUE(pngIsSupportedProperty(id, nullptr)) << id;
    EXPECT_FALSE(pngIsSupportedProperty(Id::DataOrganization, nullptr));
    EXPECT_FALSE(pngIsSupportedProperty(Id::Custom, nullptr));
    for (int pngId = 0; pngId <= PngIds::kLast; ++pngId) {
        const StringBuffer name = textOf(pngPropertyNameId(pngId));
        EXPECT_TRUE(pngIsSupportedProperty(Id::Custom, &name)) << pngId;
    }
    // Density has an identifier of its own, so its name is not accepted under Id::Custom even
    // though the property itself is supported.
    const StringBuffer density = textOf(PngTextIds::DensityName);
    EXPECT_FALSE(pngIsSupportedProperty(Id::Custom, &density));
}

// Follows the link between a compression level and its index in the set: Level1 sits at index 1
// and Level9 at index 4, while a new set has index 3 selected.
TEST(PngProperties, CompressionLevels)
{
    PngCompression byDefault;
    EXPECT_EQ(byDefault.getNumProperties(), 5);
    EXPECT_EQ(byDefault.getDefaultPropertyIndex(), 3);
    EXPECT_EQ(byDefault.getSelectedIndex(), 3);

    PngCompression best(PngCompressionType::Level9);
    EXPECT_EQ(best.getCompressionType(4), PngCompressionType::Level9);
    EXPECT_EQ(best.getSelectedIndex(), 4);
    // The cast makes a level that is not among the five members. The call has to refuse it and
    // leave the selection at index 4.
    EXPECT_FALSE(best.selectCompression(static_cast<PngCompressionType::Compression>(2)));
    EXPECT_EQ(best.getSelectedIndex(), 4);
    EXPECT_TRUE(best.selectCompression(PngCompressionType::Level1));
    EXPECT_EQ(best.getSelectedIndex(), 1);
    // Valid indices run from 0 to 4. Index 7 is answered with Level6 and not with an error.
    EXPECT_EQ(best.getCompressionType(7), PngCompressionType::Level6);  // not a member

    // A level outside the five keeps its value and takes the texts of level 6.
    DistinctPropertyTexts texts;
    PngCompressionType odd(static_cast<PngCompressionType::Compression>(4));
    EXPECT_EQ(odd.type(), 4);
    EXPECT_EQ(odd.getName(), textOf(11181));
}

TEST(PngProperties, HistogramClonesKeepTheirEntries)
{
    PngHistogram histogram;
    EXPECT_EQ(histogram.numEntries(), 0);
    const unsigned short entries[] = {5, 0, 65535};
    histogram.setHistogram(3, entries);
    std::unique_ptr<PngHistogram> copy(histogram.clone());
    ASSERT_EQ(copy->numEntries(), 3);
    // The buffer is one longer than the histogram and filled with 9. The call returns the 3
    // entries it has, and the 9 left in the last place shows that nothing was written beyond them.
    unsigned short out[4] = {9, 9, 9, 9};
    EXPECT_EQ(copy->getHistogram(4, out), 3);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 65535);
    EXPECT_EQ(out[3], 9);

    // Sets hold clones: the entries survive there too.
    PngPropertySetIterator set;
    set.append(&histogram);
    set.start();
    EXPECT_EQ(dynamic_cast<PngHistogram*>(set.openProperty())->numEntries(), 3);

    // A palette has at most 256 entries and the histogram has one count per entry, so 300 counts
    // are cut to 256.
    unsigned short many[300] = {};
    histogram.setHistogram(300, many);
    EXPECT_EQ(histogram.numEntries(), 256);
    // A null array empties the histogram whatever count comes with it; here the count of 5 is
    // ignored.
    histogram.setHistogram(5, nullptr);
    EXPECT_EQ(histogram.numEntries(), 0);
}

// Keyword values index the expected array, so the order of these strings is part of the check.
TEST(PngProperties, TextKeywordsAndIdentifiers)
{
    const char* expected[] = {"Title",    "Author",     "Description", "Copyright", "Creation Time",
                              "Software", "Disclaimer", "Warning",     "Source",    "Comment"};
    for (int k = 0; k <= 9; ++k) {
        const auto keyword = static_cast<PngText::Keyword>(k);
        EXPECT_STREQ(PngText::getString(keyword), expected[k]);
        // Identifiers follow the keyword values except for the first one: Author (1) gives 6 and
        // Comment (9) gives 14, while Title (0) gives 15 instead of 5.
        EXPECT_EQ(PngText::identifierOf(keyword), k == 0 ? 15 : 5 + k);
        // Starting from Title means that for every other keyword the comparison below also proves
        // the output was assigned. For Title itself only the return value shows the match.
        PngText::Keyword found = PngText::Title;
        EXPECT_TRUE(PngText::findKeyword(expected[k], found));
        EXPECT_EQ(found, keyword);
    }
    EXPECT_EQ(PngText::getString(static_cast<PngText::Keyword>(10)), nullptr);
    PngText::Keyword found = PngText::Comment;
    // The search is case-sensitive, so "title" does not find "Title".
    EXPECT_FALSE(PngText::findKeyword("title", found));
    PngText author(StringBuffer(), 20, PngText::Author);
    const char* key = nullptr;
    author.getKeyword(key);
    EXPECT_STREQ(key, "Author");
    EXPECT_EQ(author.pngId(), PngIds::TextAuthor);
}

// The PNG colour type decides the model: gray and palette images use tables of alphas, RGB uses
// key colours, and types 4 and 6 carry a real alpha channel.
TEST(PngProperties, TransparencyModelsAndClones)
{
    using Model = Imgo::FormatCodecTransparency::Model;
    EXPECT_EQ(PngTransparency(0).getTransparencyModel(), Model::GrayAlphas);
    EXPECT_EQ(PngTransparency(2).getTransparencyModel(), Model::KeyColors);
    EXPECT_EQ(PngTransparency(3).getTransparencyModel(), Model::PaletteAlphas);
    EXPECT_EQ(PngTransparency(6).getTransparencyModel(), Model::AlphaChannel);
    EXPECT_EQ(PngTransparency(4).getTransparencyModel(), Model::AlphaChannel);

    // Built from a file the usage is not set; every clone (so every set entry) has 2.
    Opened o = open(withChunks(3, 8, [](PngBuilder& b) { b.chunk("tRNS", {0, 100}); }));
    PngTransparency fromFile(o.decoder->png(), o.decoder->info());
    EXPECT_EQ(fromFile.getUsage(), -1);
    std::unique_ptr<PngTransparency> copy(fromFile.clone());
    EXPECT_EQ(copy->getUsage(), 2);
    unsigned char alphas[256];
    ASSERT_TRUE(copy->getPaletteAlphas(alphas));
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[1], 100);
    // A tRNS chunk may be shorter than the palette, and PNG treats the entries it leaves out as
    // opaque. Two stored alphas therefore give 0, 100 and then 255 up to the end of the table.
    EXPECT_EQ(alphas[2], 255);
    EXPECT_EQ(alphas[255], 255);
}

// The index in the set is the rendering intent itself, and the four members stand for the intents
// 0 to 3.
TEST(PngProperties, SrgbIntent)
{
    PngSRGB srgb;
    EXPECT_EQ(srgb.getNumProperties(), 4);
    srgb.setSelectedIndex(2);
    EXPECT_EQ(srgb.renderingIntent(), 2);
    srgb.setSelectedIndex(7);  // selection stored, intent kept
    EXPECT_EQ(srgb.getSelectedIndex(), 7);
    EXPECT_EQ(srgb.renderingIntent(), 2);
}

TEST(PngProperties, WritersPutTheirChunks)
{
    // Plain values copied out of a file that was read back. The defaults remain when a chunk is
    // absent, so hasPhys and hasSbit must be looked at before the numbers mean anything.
    struct Chunks {
        png_uint_32 physX = 0, physY = 0;
        int physUnit = -1;
        bool hasPhys = false;
        bool hasSbit = false;
        int sbitGray = 0;
    };
    auto readBack = [](const Bytes& file) {
        Opened o = open(file);
        Chunks c;
        c.hasPhys = png_get_pHYs(o.decoder->png(), o.decoder->info(), &c.physX, &c.physY, &c.physUnit) != 0;
        png_color_8p bits = nullptr;
        c.hasSbit = png_get_sBIT(o.decoder->png(), o.decoder->info(), &bits) != 0;
        // The pointer from png_get_sBIT refers to memory of the info structure, which goes away
        // with the decoder at the end of this lambda. The value has to be copied here.
        if (c.hasSbit)
            c.sbitGray = bits->gray;
        return c;
    };
    // Sends one density through the writer, a full encode and libpng's reader, so the expectations
    // below are the integers stored in pHYs.
    auto withDensity = [&](double x, double y, Imgo::FormatCodecDensity::Units units) {
        PngDensity density;
        density.setValues(x, y);
        density.setUnits(units);
        return readBack(writeWith(0, 8, [&](png_structp p, png_infop i) { pngWriteDensity(p, i, density); }));
    };

    // pHYs counts whole pixels per metre. 72 per inch is about 2834.65 per metre, and the fraction
    // is dropped, not rounded up.
    Chunks inch = withDensity(72, 72, Imgo::FormatCodecDensity::PerInch);
    EXPECT_EQ(inch.physX, 2834u);
    EXPECT_EQ(inch.physY, 2834u);
    EXPECT_EQ(inch.physUnit, PNG_RESOLUTION_METER);
    // Per centimetre the values are multiplied by 100: 28.35 becomes 2835 and 10 becomes 1000.
    Chunks cm = withDensity(28.35, 10, Imgo::FormatCodecDensity::PerCentimeter);
    EXPECT_EQ(cm.physX, 2835u);
    EXPECT_EQ(cm.physY, 1000u);
    // Without units only the ratio counts, but the chunk holds integers. Both values are raised by
    // the same power of ten, so 1 and 2 are stored as 1000 and 2000.
    Chunks ratio = withDensity(1, 2, Imgo::FormatCodecDensity::NoUnits);
    EXPECT_EQ(ratio.physX, 1000u);
    EXPECT_EQ(ratio.physY, 2000u);
    EXPECT_EQ(ratio.physUnit, PNG_RESOLUTION_UNKNOWN);
    // Values that never reach 1000 by tens are not written (rather than looping forever).
    EXPECT_FALSE(withDensity(0, 2, Imgo::FormatCodecDensity::NoUnits).hasPhys);
    EXPECT_FALSE(withDensity(-1, 2, Imgo::FormatCodecDensity::NoUnits).hasPhys);
    EXPECT_FALSE(withDensity(std::nan(""), 2, Imgo::FormatCodecDensity::PerInch).hasPhys);
    // A result too large for the chunk is held at 2147483647, the largest integer PNG allows in a
    // four-byte field.
    EXPECT_EQ(withDensity(1e300, 1, Imgo::FormatCodecDensity::PerCentimeter).physX, 2147483647u);

    // Both values are accepted by setValue, but only 5 leads to an sBIT chunk; for 4 the writer
    // leaves the chunk out.
    for (int value : {4, 5}) {
        PngGraySignificantBits bits;
        ASSERT_TRUE(bits.setValue(value));
        const Chunks c = readBack(writeWith(0, 8, [&](png_structp p, png_infop i) { bits.write(p, i); }));
        EXPECT_EQ(c.hasSbit, value == 5) << value;
        if (c.hasSbit) {
            EXPECT_EQ(c.sbitGray, 5);
        }
    }
}

// The unit of a new scale is not one libpng accepts, since sCAL knows only 1 (metre) and 2
// (radian). The failure must arrive as a PngError with the general message, and libpng's own words
// as the detail.
TEST(PngProperties, DefaultScaleMakesLibpngFail)
{
    PngScale scale;
    try {
        writeWith(0, 8, [&](png_structp p, png_infop i) { scale.write(p, i); });
        // Reached only when writeWith returns normally, so a missing exception cannot pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const PngError& e) {
        EXPECT_EQ(e.code(), PngError::CorruptImageFile);
        EXPECT_EQ(e.message(), "Corrupt image file");
        EXPECT_EQ(e.detail(), "Invalid sCAL unit");
    }

    // In radians it is written and read back with unit index 2.
    auto* unit = dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(scale.getProperty(2));
    ASSERT_NE(unit, nullptr);
    unit->setSelectedIndex(2);
    Opened o = open(writeWith(0, 8, [&](png_structp p, png_infop i) { scale.write(p, i); }));
    PngScale read(o.decoder->png(), o.decoder->info());
    EXPECT_EQ(dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(read.getProperty(2))->getSelectedIndex(), 2);
}

TEST(PngProperties, TextsAreWrittenOnlyAsSingleByteText)
{
    const unsigned char ascii[] = "hello";
    PngText comment(StringBuffer(), 4096, PngText::Comment);
    // The count of 6 includes the terminator after the five letters.
    comment.setValue(StringBuffer(6, ascii, StringBuffer::Ascii));
    // Bytes without a terminator are still handed to libpng terminated.
    PngText source(StringBuffer(), 4096, PngText::Source);
    // Three bytes give "hel" with no terminator. The last byte gives way to one, which is why "he"
    // is expected when the file is read back.
    source.setValue(StringBuffer(3, ascii, StringBuffer::Ascii));
    PngText wide(StringBuffer(), 4096, PngText::Author);
    const unsigned char utf16[] = {'h', 0, 'i', 0, 0, 0};
    wide.setValue(StringBuffer(6, utf16, StringBuffer::Utf16));
    bool wideWritten = true;
    Opened o = open(writeWith(0, 8, [&](png_structp p, png_infop i) {
        comment.write(p, i);
        source.write(p, i);
        // The callback returns nothing, so the result of write is carried out through the captured
        // flag. It starts as true, so the check below fails if the writer is never run.
        wideWritten = wide.write(p, i);
    }));
    EXPECT_FALSE(wideWritten);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(o.decoder->png(), o.decoder->info(), &texts, &count);
    // Two of the three texts arrive, in the order in which they were written; the UTF-16 author
    // text left nothing in the file.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(texts[0].key, "Comment");
    EXPECT_STREQ(texts[0].text, "hello");
    // Even this five-letter text is stored compressed, as the reader reports the zTXt form.
    EXPECT_EQ(texts[0].compression, PNG_TEXT_COMPRESSION_zTXt);
    EXPECT_STREQ(texts[1].key, "Source");
    EXPECT_STREQ(texts[1].text, "he");
}

TEST(PngProperties, TransparencyWritersKeepTheKeysOfEightBitImages)
{
    // RGB key colour: written as the image's 8-bit samples and read back as its low bytes.
    PngTransparency key(2);
    const unsigned char colour[3] = {10, 20, 30};
    ASSERT_TRUE(key.setKeyColors(1, colour));
    Opened rgb = open(writeWith(2, 8, [&](png_structp p, png_infop i) { pngWriteTransparency(p, i, key); }));
    PngTransparency readKey(rgb.decoder->png(), rgb.decoder->info());
    unsigned char back[3] = {};
    ASSERT_TRUE(readKey.getKeyColors(back));
    EXPECT_EQ(std::memcmp(back, colour, 3), 0);

    // Gray: the first transparent level of the table.
    PngTransparency gray(0);
    unsigned char table[256];
    // A gray tRNS chunk names a single transparent level and cannot hold partial alphas. The table
    // is therefore opaque everywhere except at the one level, 77.
    std::memset(table, 255, sizeof table);
    table[77] = 0;
    ASSERT_TRUE(gray.setGrayAlphas(table));
    Opened g = open(writeWith(0, 8, [&](png_structp p, png_infop i) { pngWriteTransparency(p, i, gray); }));
    PngTransparency readGray(g.decoder->png(), g.decoder->info());
    unsigned char grayBack[256];
    ASSERT_TRUE(readGray.getGrayAlphas(grayBack));
    EXPECT_EQ(grayBack[77], 0);
    EXPECT_EQ(grayBack[76], 255);

    // Palette: the 256-entry table is cut to the palette's 16 entries.
    PngTransparency palette(3);
    // The table is used again for the palette: level 77 goes back to opaque and entry 3 gets a
    // partial alpha, which palette images can store.
    table[77] = 255;
    table[3] = 40;
    ASSERT_TRUE(palette.setPaletteAlphas(table));
    Opened p4 = open(writeWith(3, 4, [&](png_structp p, png_infop i) { pngWriteTransparency(p, i, palette); }));
    png_bytep alphas = nullptr;
    int count = 0;
    // Asks libpng directly, because the 256-entry table of PngTransparency would hide how many
    // alphas the file holds. A depth of 4 bits allows 2^4 = 16 palette entries.
    ASSERT_NE(png_get_tRNS(p4.decoder->png(), p4.decoder->info(), &alphas, &count, nullptr), 0u);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(alphas[3], 40);
}

TEST(PngProperties, BackgroundCarriesTheStoredColourInTheFramesTermsBothWays)
{
    using DMA = Imgo::DataModelAttributes;
    // Read: the bKGD chunk's colour as the frame delivers pixels.
    struct Read {
        const char* name;
        int colorType;
        int depth;
        // Body of the bKGD chunk as stored: two bytes for gray, six for RGB and one index for a
        // palette. Samples take two bytes even in 8-bit images, so gray 200 is {0, 200}.
        Bytes chunk;
        DMA::PixelType type;
        // The leading components of the expected pixel, as many as its type uses. A 4-bit 5 is
        // scaled by 17 to 85, a 16-bit 0x1234 keeps its high byte 0x12, and bitonal values are
        // inverted because a set bit means black.
        std::vector<int> value;
    } reads[] = {
        {"gray 8", 0, 8, {0, 200}, DMA::PixelGray8, {200}},
        {"gray 16", 0, 16, {0x12, 0x34}, DMA::PixelGray8, {0x12}},
        {"gray 4", 0, 4, {0, 5}, DMA::PixelGray8, {85}},
        {"gray 1 white", 0, 1, {0, 1}, DMA::PixelBitonal, {0}},
        {"gray 1 black", 0, 1, {0, 0}, DMA::PixelBitonal, {1}},
        {"rgb 8", 2, 8, {0, 255, 0, 0, 0, 0}, DMA::PixelRgba8Order1, {255, 0, 0, 255}},
        {"rgb 16", 2, 16, {0, 1, 0, 2, 0xAB, 0xCD}, DMA::PixelRgba8Order1, {0, 0, 0xAB, 255}},
        {"rgba 8", 6, 8, {0, 1, 0, 2, 0, 3}, DMA::PixelRgba8Order1, {1, 2, 3, 255}},
        {"gray alpha 8", 4, 8, {0, 77}, DMA::PixelRgba8Order1, {77, 77, 77, 255}},
        {"palette 8", 3, 8, {3}, DMA::PixelRgba8Order1, {3, 252, 9, 255}},
    };
    for (const Read& r : reads) {
        Opened o = open(withChunks(r.colorType, r.depth, [&](PngBuilder& b) { b.chunk("bKGD", r.chunk); }));
        auto background = newPngReadProperty(*o.decoder, Id::Color);
        auto* colour = dynamic_cast<PngBackground*>(background.get());
        ASSERT_NE(colour, nullptr) << r.name;
        const Imgo::ImagePixel pixel = colour->getColor();
        EXPECT_EQ(pixel.pixelType, r.type) << r.name;
        EXPECT_EQ(std::vector<int>(pixel.value, pixel.value + r.value.size()), r.value) << r.name;
    }

    // Write: the frame's colour in the written image's samples; -1 when nothing is written.
    auto written = [](int colorType, int depth, DMA::PixelType type, std::vector<unsigned char> value) {
        PngBackground background;
        Imgo::ImagePixel pixel(type);
        // Some cases give only one component, so the pixel is cleared first to leave no undefined
        // bytes behind it.
        pixel.setToZero();
        std::copy(value.begin(), value.end(), pixel.value);
        background.setColor(pixel, Imgo::FormatCodecColorProperty::Background);
        Opened o = open(writeWith(colorType, depth, [&](png_structp p, png_infop i) {
            pngWriteBackground(p, i, background);
        }));
        png_color_16p c = nullptr;
        // libpng returns 0 when the file has no bKGD chunk. The -1 cannot be mistaken for a stored
        // sample, which is never negative.
        if (png_get_bKGD(o.decoder->png(), o.decoder->info(), &c) == 0)
            return std::vector<int>{-1};
        // libpng's colour structure has separate fields for index, gray and RGB, and the image's
        // colour type decides which of them holds the background.
        if (colorType == 3)
            return std::vector<int>{c->index};
        if (colorType == 0)
            return std::vector<int>{c->gray};
        return std::vector<int>{c->red, c->green, c->blue};
    };
    EXPECT_EQ(written(0, 8, DMA::PixelGray8, {200}), std::vector<int>{200});
    EXPECT_EQ(written(0, 1, DMA::PixelBitonal, {1}), std::vector<int>{0});  // a set bit is black
    EXPECT_EQ(written(0, 1, DMA::PixelBitonal, {0}), std::vector<int>{1});
    // A colour going into a gray image is turned into its luminance: pure red gives 0.299 * 255 =
    // 76.2, stored as 76.
    EXPECT_EQ(written(0, 8, DMA::PixelRgba8Order1, {255, 0, 0, 255}), std::vector<int>{76});
    EXPECT_EQ(written(2, 8, DMA::PixelRgba8Order1, {255, 0, 0, 255}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(written(3, 8, DMA::PixelRgba8Order1, {3, 252, 9, 255}), std::vector<int>{3});
    EXPECT_EQ(written(3, 8, DMA::PixelRgba8Order1, {4, 250, 13, 255}), std::vector<int>{4});  // nearest entry
    EXPECT_EQ(written(3, 8, DMA::PixelPalette, {2}), std::vector<int>{2});
    EXPECT_EQ(written(3, 8, DMA::PixelGray8, {0}), std::vector<int>{-1});  // no colour to match
    // A gray background is not spread to three channels for an RGB image; no chunk is written.
    EXPECT_EQ(written(2, 8, DMA::PixelGray8, {0}), std::vector<int>{-1});
}

// One interlaced gray file carries nearly every chunk the reader knows, so the listing, the lookup
// by identifier and the lookup by name can all be checked against the same decoder.
TEST(PngProperties, ReadFrameListsChunksInOrder)
{
    DistinctPropertyTexts texts;
    const Bytes file = withChunks(
        0, 8,
        [](PngBuilder& b) {
            // gAMA holds the gamma times 100000, so 45455 is read as 0.45455.
            b.chunk("gAMA", be32(45455));
            b.chunk("sRGB", {1});
            b.chunk("sBIT", {6});
            b.chunk("tRNS", {0, 9});
            b.chunk("bKGD", {0x00, 0x34});
            // Unit 1 is the metre. The reader reports centimetres, so 2835 per metre comes back as
            // 28.35.
            b.chunk("pHYs", concat({be32(2835), be32(2835), {1}}));
            // sCAL starts with the unit byte, 2 for radians. Width and height follow as decimal
            // text with a zero byte between them and none after the second.
            b.chunk("sCAL", {2, '1', '.', '5', 0, '2'});
            b.chunk("oFFs", concat({be32(7), be32(9), {1}}));
            b.text("Comment", "first");
            b.text("Author", "second");
            b.itext("Title", "international");
            b.text("Warning", "careful");
            // A key that is not among the known keywords; it is missing from the expected list
            // below.
            b.text("Nickname", "other");
        },
        1);
    Opened o = open(file);
    auto set = newPngReadPropertySet(*o.decoder);
    // The order belongs to the property set and not to the file: transparency comes first although
    // gAMA is stored first. Among the texts, the iTXt title comes after Warning, which follows it
    // in the file.
    EXPECT_EQ(listed(*set), (std::vector<int>{Id::Transparency, 100 + PngIds::Gamma, Id::Density, Id::Color,
                                              100 + PngIds::SRGB, 100 + PngIds::Scale, 100 + PngIds::PageOffset,
                                              100 + PngIds::GraySignificantBits, 100 + PngIds::Interlacing,
                                              100 + PngIds::TextComment, 100 + PngIds::TextAuthor,
                                              100 + PngIds::TextWarning, 100 + PngIds::TextTitle}));

    // listed() has walked the set to its end, so it must be started again before the first
    // property can be opened.
    set->start();
    auto* transparency = dynamic_cast<PngTransparency*>(set->openProperty());
    ASSERT_NE(transparency, nullptr);
    EXPECT_EQ(transparency->getUsage(), 2);
    unsigned char alphas[256];
    ASSERT_TRUE(transparency->getGrayAlphas(alphas));
    EXPECT_EQ(alphas[9], 0);
    EXPECT_EQ(alphas[8], 255);

    auto* density = dynamic_cast<PngDensity*>(set->openProperty(Id::Density));
    ASSERT_NE(density, nullptr);
    double x = 0, y = 0;
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::NoUnits;
    density->getValues(x, y);
    density->getUnits(units);
    EXPECT_DOUBLE_EQ(x, 28.35);
    EXPECT_DOUBLE_EQ(y, 28.35);
    EXPECT_EQ(units, Imgo::FormatCodecDensity::PerCentimeter);

    // The frame's other chunk values.
    auto gamma = newPngReadProperty(*o.decoder, textOf(11105));
    double g = 0;
    ASSERT_TRUE(dynamic_cast<PngGamma*>(gamma.get())->getValue(g));
    EXPECT_NEAR(g, 0.45455, 1e-9);
    auto scale = newPngReadProperty(*o.decoder, textOf(11111));
    auto* s = dynamic_cast<PngScale*>(scale.get());
    ASSERT_NE(s, nullptr);
    double width = 0;
    dynamic_cast<Imgo::FormatCodecDoubleProperty*>(s->getProperty(0))->getValue(width);
    EXPECT_DOUBLE_EQ(width, 1.5);
    EXPECT_EQ(dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(s->getProperty(2))->getSelectedIndex(), 2);
    auto offset = newPngReadProperty(*o.decoder, textOf(11123));
    auto* off = dynamic_cast<PngPageOffset*>(offset.get());
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(dynamic_cast<Imgo::FormatCodecIntProperty*>(off->getProperty(1))->getValue(), 9);
    EXPECT_EQ(dynamic_cast<Imgo::FormatCodecExclusivePropertySetInterface*>(off->getProperty(2))->getSelectedIndex(), 1);
    auto srgb = newPngReadProperty(*o.decoder, textOf(11137));
    EXPECT_EQ(dynamic_cast<PngSRGB*>(srgb.get())->renderingIntent(), 1);
    auto bits = newPngReadProperty(*o.decoder, textOf(11169));
    EXPECT_EQ(dynamic_cast<PngGraySignificantBits*>(bits.get())->getValue(), 6);
    auto background = newPngReadProperty(*o.decoder, Id::Color);
    const Imgo::ImagePixel pixel = dynamic_cast<PngBackground*>(background.get())->getColor();
    EXPECT_EQ(pixel.pixelType, Imgo::DataModelAttributes::PixelGray8);
    EXPECT_EQ(pixel.value[0], 0x34);  // the 8-bit sample as stored

    // Texts by name: the first chunk with that key.
    auto author = newPngReadProperty(*o.decoder, textOf(11139));
    ASSERT_NE(author, nullptr);
    StringBuffer value;
    dynamic_cast<PngText*>(author.get())->getValue(value);
    EXPECT_EQ(ImgoTest::text(value), "second");
    EXPECT_EQ(value.type(), StringBuffer::Ascii);
    // Six letters and the terminator, which counts as a data byte.
    EXPECT_EQ(value.numDataBytes(), 7);
    EXPECT_EQ(newPngReadProperty(*o.decoder, textOf(11143)), nullptr);  // no Copyright chunk

    // Interlacing is listed but not found by name; histogram and correlation are absent.
    EXPECT_EQ(newPngReadProperty(*o.decoder, textOf(11185)), nullptr);
    EXPECT_EQ(newPngReadProperty(*o.decoder, textOf(11167)), nullptr);
    EXPECT_EQ(newPngReadProperty(*o.decoder, Id::Correlation), nullptr);
    EXPECT_EQ(newPngReadProperty(*o.decoder, Id::Compression), nullptr);
}

TEST(PngProperties, ReadFrameDensityAndTransparencyCases)
{
    // The decoder is gone when this lambda returns, so the property handed out must hold its
    // values itself.
    auto densityOf = [](std::uint32_t x, std::uint32_t y, unsigned char unit) {
        Opened o = open(withChunks(2, 8, [&](PngBuilder& b) { b.chunk("pHYs", concat({be32(x), be32(y), {unit}})); }));
        return newPngReadProperty(*o.decoder, Id::Density);
    };
    auto unitless = densityOf(1, 1, 0);
    ASSERT_NE(unitless, nullptr);
    double x = 0, y = 0;
    // Starts from a unit other than the expected one, so the check shows that getUnits really
    // assigned it.
    Imgo::FormatCodecDensity::Units units = Imgo::FormatCodecDensity::PerInch;
    dynamic_cast<PngDensity*>(unitless.get())->getValues(x, y);
    dynamic_cast<PngDensity*>(unitless.get())->getUnits(units);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(units, Imgo::FormatCodecDensity::NoUnits);
    // A density of zero in one direction yields no property at all, not one with a zero in it.
    EXPECT_EQ(densityOf(0, 5, 1), nullptr);

    // RGB key colour: the samples as the frame delivers them (the high bytes of 16-bit ones).
    auto keyOf = [](int depth, const Bytes& trns) {
        Opened o = open(withChunks(2, depth, [&](PngBuilder& b) { b.chunk("tRNS", trns); }));
        auto key = newPngReadProperty(*o.decoder, Id::Transparency);
        Bytes colour(3, 0);
        const bool found = dynamic_cast<PngTransparency*>(key.get())->getKeyColors(colour.data());
        return found ? colour : Bytes{};
    };
    EXPECT_EQ(keyOf(16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), (Bytes{0x12, 0x56, 0x9A}));
    EXPECT_EQ(keyOf(8, {0, 0x34, 0, 0x78, 0, 0xBC}), (Bytes{0x34, 0x78, 0xBC}));

    // A gray key marks the entry of the delivered sample it names: 16-bit keys by their
    // high byte, 2- and 4-bit keys scaled like their samples; a key out of range marks none.
    auto grayTable = [](int depth, std::uint16_t keyValue) {
        Opened o = open(withChunks(0, depth, [&](PngBuilder& b) {
            b.chunk("tRNS", {static_cast<unsigned char>(keyValue >> 8), static_cast<unsigned char>(keyValue)});
        }));
        auto t = newPngReadProperty(*o.decoder, Id::Transparency);
        // The table starts as all zeros. A call that left entries unfilled would show up as a
        // larger count of transparent levels.
        std::vector<unsigned char> table(256);
        dynamic_cast<PngTransparency*>(t.get())->getGrayAlphas(table.data());
        return std::vector<int>{static_cast<int>(std::find(table.begin(), table.end(), 0) - table.begin()),
                                static_cast<int>(std::count(table.begin(), table.end(), 0))};
    };
    // 1000 is 0x03E8 with the high byte 3, and 40000 is 0x9C40 with the high byte 156. Lower
    // depths are stretched to 255 instead: 5 * 17 = 85 for four bits and 3 * 85 = 255 for two.
    EXPECT_EQ(grayTable(16, 1000), (std::vector<int>{3, 1}));
    EXPECT_EQ(grayTable(16, 40000), (std::vector<int>{156, 1}));
    EXPECT_EQ(grayTable(8, 200), (std::vector<int>{200, 1}));
    EXPECT_EQ(grayTable(8, 300), (std::vector<int>{256, 0}));
    EXPECT_EQ(grayTable(4, 5), (std::vector<int>{85, 1}));
    EXPECT_EQ(grayTable(2, 3), (std::vector<int>{255, 1}));

    // RGBA and gray + alpha files (both delivered as RGBA) list an alpha channel.
    Opened rgba = open(withChunks(6, 8, [](PngBuilder&) {}));
    auto rgbaSet = newPngReadPropertySet(*rgba.decoder);
    // Nothing else is listed, because the file has no ancillary chunks and is not interlaced.
    EXPECT_EQ(listed(*rgbaSet), std::vector<int>{Id::Transparency});
    Opened ga = open(withChunks(4, 8, [](PngBuilder&) {}));
    EXPECT_EQ(listed(*newPngReadPropertySet(*ga.decoder)), std::vector<int>{Id::Transparency});
    auto gaTransparency = newPngReadProperty(*ga.decoder, Id::Transparency);
    ASSERT_NE(gaTransparency, nullptr);
    EXPECT_EQ(dynamic_cast<PngTransparency*>(gaTransparency.get())->getTransparencyModel(),
              Imgo::FormatCodecTransparency::AlphaChannel);

    // Low-depth gray lists its bit depth as significant bits even without sBIT.
    Opened gray2 = open(withChunks(0, 2, [](PngBuilder&) {}));
    auto set2 = newPngReadPropertySet(*gray2.decoder);
    // With no other chunk in the file, the significant bits are the first entry, so the property
    // opened right after start is the one wanted.
    set2->start();
    auto* bits = dynamic_cast<PngGraySignificantBits*>(set2->openProperty());
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->getValue(), 2);
}
