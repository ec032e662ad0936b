// Filling a read PNG frame's properties from libpng's header: which chunks give which
// property, in which order the set lists them, and how names and identifiers find them.
#include "codecs/png/png_frame_properties.h"

#include <algorithm>
#include <climits>
#include <cstring>

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;
using PropertyPtr = std::unique_ptr<FormatCodecPropertyInterface>;

namespace {

// Turns the chunks libpng has read into property objects, using has() and the frame description to
// decide what is present. newPngReadPropertySet gathers the frame's list, while the two
// newPngReadProperty overloads build a single property and return null when its chunk is missing.
// The routes do not cover the same ground: the histogram is found by name but not listed,
// interlacing is listed but not found by name, and the identifier lookup knows only density,
// transparency and background. Text chunks go through textProperty on both routes that offer them.
bool has(PngDecoder& decoder, png_uint_32 flag)
{
    return png_get_valid(decoder.png(), decoder.info(), flag) != 0;
}

// A density with a zero on either axis counts as absent, so 2835 by 0 gives no property. Without
// the chunk x and y keep their zeros.
bool hasPositiveDensity(PngDecoder& decoder)
{
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    return png_get_pHYs(decoder.png(), decoder.info(), &x, &y, &unit) != 0 && x > 0 && y > 0;
}

// An empty text is its terminator alone, two zero bytes in UTF-16 and one otherwise.
StringBuffer emptyText(StringBuffer::CharacterType type)
{
    const unsigned char zeros[2] = {0, 0};
    return StringBuffer(type == StringBuffer::Utf16 ? 2 : 1, zeros, type);
}

// Bytes of a text chunk's text, its terminator included.
StringBuffer chunkText(const png_text& text)
{
    // libpng keeps the length of an international text in its own field and leaves text_length at
    // 0 for it.
    const std::size_t length = text.compression >= PNG_ITXT_COMPRESSION_NONE ? text.itxt_length : text.text_length;
    const char* data = text.text != nullptr ? text.text : "";
    // The text ends at the first zero byte even if the stated length goes further; "Paris" gives 5
    // + 1 = 6 bytes.
    const std::size_t bytes = std::min(length, std::strlen(data)) + 1;
    return StringBuffer(static_cast<int>(std::min<std::size_t>(bytes, INT_MAX)),
                        reinterpret_cast<const unsigned char*>(data), StringBuffer::Ascii);
}

// Builds the property with an empty default of the asked type and room for exactly this text, then
// sets the value, which is single-byte whatever the default's type is.
std::unique_ptr<PngText> textProperty(const png_text& text, PngText::Keyword keyword,
                                      StringBuffer::CharacterType defaultType)
{
    const StringBuffer value = chunkText(text);
    auto property = std::make_unique<PngText>(emptyText(defaultType), value.numDataBytes(), keyword);
    property->setValue(value);
    return property;
}

// Callers pass temporaries that end with the calling statement, so the address is good only while
// append runs.
void add(PngPropertySetIterator& set, const FormatCodecPropertyInterface& property)
{
    set.append(&property);
}

// True for four-channel RGB even without a tRNS chunk, as the alpha is then in the pixels, and for
// any frame that has the chunk.
bool transparencyPresent(PngDecoder& decoder)
{
    const PngFrameInfo& f = decoder.frame();
    return (f.modelType == Imgo::DataModelAttributes::Rgb && f.channels == 4) || has(decoder, PNG_INFO_tRNS);
}

}  // namespace

std::unique_ptr<PngPropertySetIterator> newPngReadPropertySet(PngDecoder& decoder)
{
    auto set = std::make_unique<PngPropertySetIterator>();
    const png_structp png = decoder.png();
    const png_infop info = decoder.info();
    const PngFrameInfo& f = decoder.frame();

    // Gray + alpha is delivered as RGBA too: listing its alpha channel keeps the alpha
    // when the set is copied into a writer.
    if (transparencyPresent(decoder))
        add(*set, PngTransparency(png, info));
    if (has(decoder, PNG_INFO_gAMA))
        add(*set, PngGamma(png, info));
    if (has(decoder, PNG_INFO_pHYs) && hasPositiveDensity(decoder))
        add(*set, PngDensity(png, info));
    if (has(decoder, PNG_INFO_bKGD))
        add(*set, PngBackground(png, info));
    if (has(decoder, PNG_INFO_sRGB))
        add(*set, PngSRGB(png, info));
    if (has(decoder, PNG_INFO_sCAL))
        add(*set, PngScale(png, info));
    if (has(decoder, PNG_INFO_oFFs))
        add(*set, PngPageOffset(png, info));
    // Listed for gray only, when the file states its significant bits or the depth is below 8. So
    // 4-bit gray is listed without an sBIT chunk, and 8-bit gray only with one.
    if ((f.colorType == PNG_COLOR_TYPE_GRAY || f.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) &&
        (has(decoder, PNG_INFO_sBIT) || f.bitDepth < 8))
        add(*set, PngGraySignificantBits(png, info));
    if (f.interlaceMethod == PNG_INTERLACE_ADAM7)
        add(*set, PngInterlacing(true));

    png_textp texts = nullptr;
    int count = 0;
    // The array stays libpng's and is not freed here; without texts the count remains 0 and the
    // loop is skipped.
    png_get_text(png, info, &texts, &count);
    for (int i = 0; texts != nullptr && i < count; ++i) {
        // International texts are not listed.
        if (texts[i].compression >= PNG_ITXT_COMPRESSION_NONE)
            continue;
        PngText::Keyword keyword = PngText::Title;
        // A text with an unknown keyword is still listed, under Title, so several Title entries
        // can appear in one set.
        if (!PngText::findKeyword(texts[i].key, keyword))
            keyword = PngText::Title;
        set->append(textProperty(texts[i], keyword, StringBuffer::Utf16).get());
    }
    return set;
}

// A name that matches settles the answer: if its chunk is missing the result is null and no later
// name is tried.
PropertyPtr newPngReadProperty(PngDecoder& decoder, const StringBuffer& name)
{
    const png_structp png = decoder.png();
    const png_infop info = decoder.info();
    if (pngNameIs(name, PngTextIds::DensityName))
        return has(decoder, PNG_INFO_pHYs) && hasPositiveDensity(decoder) ? std::make_unique<PngDensity>(png, info)
                                                                           : nullptr;
    if (pngNameIs(name, PngTextIds::BackgroundName))
        return has(decoder, PNG_INFO_bKGD) ? std::make_unique<PngBackground>(png, info) : nullptr;
    if (pngNameIs(name, PngTextIds::TransparencyName))
        return transparencyPresent(decoder) ? std::make_unique<PngTransparency>(png, info) : nullptr;

    struct Chunk {
        PngIds::PngIdentifier id;
        png_uint_32 flag;
    };
    // Pairs each identifier with the libpng flag that tells whether its chunk was read. A new
    // entry also needs a case in the switch below, or it would come out as a histogram.
    static constexpr Chunk kChunks[] = {{PngIds::Gamma, PNG_INFO_gAMA},
                                        {PngIds::Scale, PNG_INFO_sCAL},
                                        {PngIds::PageOffset, PNG_INFO_oFFs},
                                        {PngIds::SRGB, PNG_INFO_sRGB},
                                        {PngIds::Histogram, PNG_INFO_hIST}};
    for (const Chunk& chunk : kChunks) {
        if (!pngNameIs(name, pngPropertyNameId(chunk.id)))
            continue;
        if (!has(decoder, chunk.flag))
            return nullptr;
        switch (chunk.id) {
        case PngIds::Gamma: return std::make_unique<PngGamma>(png, info);
        case PngIds::Scale: return std::make_unique<PngScale>(png, info);
        case PngIds::PageOffset: return std::make_unique<PngPageOffset>(png, info);
        case PngIds::SRGB: return std::make_unique<PngSRGB>(png, info);
        default: return std::make_unique<PngHistogram>(png, info);
        }
    }
    if (pngNameIs(name, pngPropertyNameId(PngIds::GraySignificantBits))) {
        // Stricter than the set: the model must be gray and the sBIT chunk present, so 4-bit gray
        // without the chunk is listed there but gives null here.
        const bool gray = decoder.frame().modelType == Imgo::DataModelAttributes::Gray;
        return gray && has(decoder, PNG_INFO_sBIT) ? std::make_unique<PngGraySignificantBits>(png, info) : nullptr;
    }
    // The interlacing property is listed in the set but not found by name.
    if (pngNameIs(name, pngPropertyNameId(PngIds::Interlacing)))
        return nullptr;
    // Relies on the keywords from Title to Comment having consecutive values.
    for (int k = PngText::Title; k <= PngText::Comment; ++k) {
        const auto keyword = static_cast<PngText::Keyword>(k);
        if (!pngNameIs(name, pngPropertyNameId(PngText::identifierOf(keyword))))
            continue;
        png_textp texts = nullptr;
        int count = 0;
        png_get_text(png, info, &texts, &count);
        // The first chunk whose key matches exactly, case included, wins. Unlike the set, this
        // search does not pass over international texts and does not treat unknown keys as Title.
        for (int i = 0; texts != nullptr && i < count; ++i)
            if (texts[i].key != nullptr && std::strcmp(texts[i].key, PngText::getString(keyword)) == 0)
                return textProperty(texts[i], keyword, StringBuffer::Ascii);
        return nullptr;
    }
    return nullptr;
}

PropertyPtr newPngReadProperty(PngDecoder& decoder, FormatCodecPropertyInterface::PropertyIdentifier id)
{
    const png_structp png = decoder.png();
    const png_infop info = decoder.info();
    switch (id) {
    case FormatCodecPropertyInterface::Density:
        return has(decoder, PNG_INFO_pHYs) && hasPositiveDensity(decoder) ? std::make_unique<PngDensity>(png, info)
                                                                           : nullptr;
    case FormatCodecPropertyInterface::Transparency:
        return transparencyPresent(decoder) ? std::make_unique<PngTransparency>(png, info) : nullptr;
    // The colour identifier stands for the background chunk.
    case FormatCodecPropertyInterface::Color:
        return has(decoder, PNG_INFO_bKGD) ? std::make_unique<PngBackground>(png, info) : nullptr;
    default:
        return nullptr;
    }
}
