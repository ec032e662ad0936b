// Writing one PNG frame: the description's setters, its default and accepted properties,
// the header preparation that lets each property put its chunk into libpng, and the rows.
#include "codecs/png/png_frame_writer.h"

#include <algorithm>
#include <cstring>

using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;
using DMA = Imgo::DataModelAttributes;
using PropertyPtr = std::unique_ptr<FormatCodecPropertyInterface>;

namespace {

// Collects the description of one frame and then encodes it through PngEncoder. The setters share
// the colour type, the bits used and the bitonal flag; setProperty judges properties by that
// colour type, and setDataModelType empties the property set, so the model comes before the
// properties. prepare() and write() both go through prepareHeader(), which puts the header, the
// palette and the accepted properties into libpng a single time; setters called afterwards no
// longer change what libpng was given. write() then checks the rows, opens the output if the
// caller brought no sink, and sends the image.
constexpr int kTextBytes = 4096;

StringBuffer emptyText(StringBuffer::CharacterType type)
{
    const unsigned char zeros[2] = {0, 0};
    return StringBuffer(type == StringBuffer::Utf16 ? 2 : 1, zeros, type);
}

// This and the following steps have the signature PngEncoder::configure takes, so that the chunk
// writing runs under the encoder's error guard.
void writeCustomStep(png_structp png, png_infop info, void* context)
{
    static_cast<PngCustomProperty*>(context)->write(png, info);
}

void writeCompressionStep(png_structp png, png_infop info, void* context)
{
    static_cast<PngCompression*>(context)->write(png, info);
}

// The context must be the very base-class pointer the caller got from its dynamic_cast: a cast
// from void* does not adjust the address between base and derived classes.
void writeDensityStep(png_structp png, png_infop info, void* context)
{
    pngWriteDensity(png, info, *static_cast<const Imgo::FormatCodecDensity*>(context));
}

void writeTransparencyStep(png_structp png, png_infop info, void* context)
{
    pngWriteTransparency(png, info, *static_cast<const Imgo::FormatCodecTransparency*>(context));
}

void writeBackgroundStep(png_structp png, png_infop info, void* context)
{
    pngWriteBackground(png, info, *static_cast<const Imgo::FormatCodecColorProperty*>(context));
}

}  // namespace

PngFrameWriter::PngFrameWriter() : properties_(std::make_unique<PngPropertySetIterator>()) {}

// Rows come first and become the height. A negative value wraps to a large unsigned one, -1 to
// 4294967295, which requiredPropertiesSet() then refuses.
void PngFrameWriter::setDataSize(int rows, int columns)
{
    width_ = static_cast<std::uint32_t>(columns);
    height_ = static_cast<std::uint32_t>(rows);
}

// Works in either order with setBitsUsedPerPixel: RGB with 32 bits ends as RGB with alpha both
// ways. An unknown type keeps the former colour type, but the properties accepted so far are
// dropped in that case too.
void PngFrameWriter::setDataModelType(int type)
{
    bitonal_ = type == DMA::Bitonal;
    switch (type) {
    case DMA::Rgb:
        colorType_ = bitsUsed_ == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        break;
    case DMA::Palette:
        colorType_ = PNG_COLOR_TYPE_PALETTE;
        break;
    case DMA::Gray:
    case DMA::Bitonal:
        colorType_ = PNG_COLOR_TYPE_GRAY;
        break;
    default:
        break;
    }
    resetProperties();
}

void PngFrameWriter::setBitsUsedPerPixel(int bits)
{
    // 24 and 32 bits choose the colour type themselves and override the model, bitonal included;
    // other counts are only remembered for the depth.
    bitsUsed_ = bits;
    if (bits == 32 || bits == 24)
        bitonal_ = false;
    if (bits == 32)
        colorType_ = PNG_COLOR_TYPE_RGB_ALPHA;
    else if (bits == 24)
        colorType_ = PNG_COLOR_TYPE_RGB;
}

void PngFrameWriter::setNumPaletteEntries(int count)
{
    // The limit also bounds the copy in setPalette, to 256 * 3 = 768 bytes.
    numPaletteEntries_ = std::clamp(count, 0, 256);
}

// Copies as many entries as were announced, so setNumPaletteEntries must come first; with a count
// of 2 it reads 6 bytes. A null pointer keeps the palette as it was.
void PngFrameWriter::setPalette(const unsigned char* rgb)
{
    if (rgb != nullptr)
        std::memcpy(palette_, rgb, static_cast<std::size_t>(numPaletteEntries_) * 3);
}

// Builds a fresh set of default values for the present colour type; the properties accepted by
// setProperty are neither read nor changed. Significant bits appear for gray only, and the
// histogram is left out.
std::unique_ptr<PngPropertySetIterator> PngFrameWriter::newDefaultPropertySet() const
{
    auto set = std::make_unique<PngPropertySetIterator>();
    auto add = [&set](const FormatCodecPropertyInterface& property) { set->append(&property); };
    add(PngTransparency(colorType_));
    add(PngCompression(PngCompressionType::Level6));
    add(PngGamma());
    add(PngDensity());
    add(PngScale());
    add(PngPageOffset());
    for (int k = PngText::Title; k <= PngText::Comment; ++k)
        add(PngText(emptyText(StringBuffer::Ascii), kTextBytes, static_cast<PngText::Keyword>(k)));
    add(PngBackground());
    add(PngSRGB());
    if (colorType_ == PNG_COLOR_TYPE_GRAY)
        add(PngGraySignificantBits());
    add(PngInterlacing(false));
    return set;
}

PropertyPtr PngFrameWriter::newProperty(const StringBuffer& name) const
{
    if (pngNameIs(name, PngTextIds::DensityName))
        return std::make_unique<PngDensity>();
    if (pngNameIs(name, PngTextIds::BackgroundName))
        return std::make_unique<PngBackground>();
    if (pngNameIs(name, PngTextIds::TransparencyName))
        return std::make_unique<PngTransparency>(colorType_);
    if (pngNameIs(name, PngTextIds::CompressionName))
        return std::make_unique<PngCompression>(PngCompressionType::Level6);
    // All identifiers from 0 to 16 in the order their names are compared.
    static constexpr int kOrder[] = {0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int id : kOrder) {
        if (!pngNameIs(name, pngPropertyNameId(id)))
            continue;
        switch (id) {
        case PngIds::Gamma: return std::make_unique<PngGamma>();
        case PngIds::Scale: return std::make_unique<PngScale>();
        case PngIds::PageOffset: return std::make_unique<PngPageOffset>();
        case PngIds::SRGB: return std::make_unique<PngSRGB>();
        case PngIds::Histogram: return std::make_unique<PngHistogram>();
        case PngIds::GraySignificantBits:
            return colorType_ == PNG_COLOR_TYPE_GRAY ? std::make_unique<PngGraySignificantBits>() : nullptr;
        case PngIds::Interlacing: return std::make_unique<PngInterlacing>(false);
        default: {
            // The identifiers from author to comment run parallel to the keywords, one apart: 6
            // gives 6 - 6 + 1 = 1 and 14 gives 9. Title has the last identifier but the first
            // keyword, so it is handled separately.
            const auto keyword = id == PngIds::TextTitle ? PngText::Title
                                                         : static_cast<PngText::Keyword>(id - PngIds::TextAuthor + 1);
            return std::make_unique<PngText>(emptyText(StringBuffer::Utf16), kTextBytes, keyword);
        }
        }
    }
    return nullptr;
}

PropertyPtr PngFrameWriter::newProperty(FormatCodecPropertyInterface::PropertyIdentifier id) const
{
    switch (id) {
    case FormatCodecPropertyInterface::Compression:
        return std::make_unique<PngCompression>(PngCompressionType::Level6);
    case FormatCodecPropertyInterface::Density:
        return std::make_unique<PngDensity>();
    case FormatCodecPropertyInterface::Transparency:
        return std::make_unique<PngTransparency>(colorType_);
    case FormatCodecPropertyInterface::Color:
        return std::make_unique<PngBackground>();
    default:
        return nullptr;
    }
}

// Adds the property if this frame can use it and tells whether it was kept. Properties already in
// the set are not compared, so two of one kind are both kept and later written in order.
bool PngFrameWriter::setProperty(const FormatCodecPropertyInterface* property, bool validCorrelation)
{
    if (property == nullptr)
        return false;
    bool keep = false;
    // PNG's own properties are recognised first and judged by their own identifiers, the rest by
    // the standard ones.
    if (auto* custom = dynamic_cast<const PngCustomProperty*>(property)) {
        switch (custom->pngId()) {
        // Judged by the colour type of the moment; a later change through setBitsUsedPerPixel does
        // not revisit properties already accepted.
        case PngIds::GraySignificantBits: keep = colorType_ == PNG_COLOR_TYPE_GRAY; break;
        case PngIds::Histogram: keep = colorType_ == PNG_COLOR_TYPE_PALETTE; break;
        default: keep = true; break;
        }
    } else {
        switch (property->getIdentifier()) {
        case FormatCodecPropertyInterface::Compression:
        case FormatCodecPropertyInterface::Density:
        case FormatCodecPropertyInterface::Transparency:
        case FormatCodecPropertyInterface::Color:
            keep = true;
            break;
        case FormatCodecPropertyInterface::Correlation:
            keep = validCorrelation;
            break;
        default:
            break;
        }
    }
    if (keep)
        properties_->append(property);
    return keep;
}

void PngFrameWriter::resetProperties()
{
    properties_ = std::make_unique<PngPropertySetIterator>();
}

bool PngFrameWriter::requiredPropertiesSet() const
{
    // A colour type of -1 means that none was chosen. The upper limits refuse sizes that do not
    // fit a signed 32-bit value, wrapped negatives among them.
    return colorType_ != -1 && bitsPerPixel_ >= 1 && width_ >= 1 && height_ >= 1 && width_ <= INT32_MAX &&
           height_ <= INT32_MAX;
}

// Does its work a single time, so the correlation writer of the first call is the one that counts,
// whether that call comes from prepare() or from a write.
void PngFrameWriter::prepareHeader(const CorrelationWriter& correlations)
{
    if (headerPrepared_)
        return;
    PngPropertySetIterator& set = *properties_;

    // 32 bits used are RGBA: the alpha is kept whether or not a transparency property asks
    // for it (setBitsUsedPerPixel has chosen colour type 6 already).
    int depth = std::min(bitsUsed_, 8);
    if (bitonal_) {
        // A bitonal frame's two colours are those of a clear and a set bit, in that order;
        // without colours a set bit is black. White and black (or none) are 1-bit gray with
        // the bits inverted, black and white 1-bit gray as they come, any other pair a
        // 1-bit palette of the two whose indexes are the bits.
        auto is = [this](int entry, unsigned char level) {
            return palette_[3 * entry] == level && palette_[3 * entry + 1] == level && palette_[3 * entry + 2] == level;
        };
        // Alphas per entry have no gray form (a gray key is all or nothing).
        bool entryAlphas = false;
        // Looks for per-entry alphas before the colour type is settled, since they force the
        // palette form. The search ends at the first hit, and each property is closed again so
        // that the main pass below can open it.
        for (set.start(); !set.endOfList() && !entryAlphas; set.step()) {
            FormatCodecPropertyInterface* p = set.openProperty();
            auto* t = dynamic_cast<Imgo::FormatCodecTransparency*>(p);
            entryAlphas = p != nullptr && p->getIdentifier() == FormatCodecPropertyInterface::Transparency &&
                          t != nullptr && t->getTransparencyModel() == Imgo::FormatCodecTransparency::PaletteAlphas;
            set.closeProperty();
        }
        const bool noColours = numPaletteEntries_ < 2;
        // With white then black, a set bit means black; 1-bit gray has 0 as black, so the bits
        // must be inverted. With black then white they already agree. Red and blue fit neither
        // test and become a palette. Fewer than two entries count as white and black, whatever
        // alphas are present.
        const bool whiteBlack = noColours || (!entryAlphas && is(0, 255) && is(1, 0));
        const bool blackWhite = !noColours && !entryAlphas && is(0, 0) && is(1, 255);
        depth = 1;
        colorType_ = whiteBlack || blackWhite ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
        invertRows_ = whiteBlack;
    }
    // Comes before the palette and the properties, because libpng checks a palette against the
    // header's colour type.
    encoder_.setHeader(width_, height_, depth, colorType_, PNG_INTERLACE_NONE);
    if (colorType_ == PNG_COLOR_TYPE_PALETTE)
        encoder_.setPalette(palette_, numPaletteEntries_);

    // Each property in set order; PNG's own write themselves, the standard ones are
    // written through their base classes, correlations by the adapter.
    for (set.start(); !set.endOfList(); set.step()) {
        FormatCodecPropertyInterface* p = set.openProperty();
        if (p == nullptr)
            continue;
        if (auto* custom = dynamic_cast<PngCustomProperty*>(p)) {
            encoder_.configure(writeCustomStep, custom);
            set.closeProperty();
            continue;
        }
        switch (p->getIdentifier()) {
        case FormatCodecPropertyInterface::Compression:
            // Only PNG's own compression class is written; another class with this identifier is
            // passed over without an error.
            if (auto* compression = dynamic_cast<PngCompression*>(p))
                encoder_.configure(writeCompressionStep, compression);
            break;
        case FormatCodecPropertyInterface::Density:
            if (auto* density = dynamic_cast<Imgo::FormatCodecDensity*>(p))
                encoder_.configure(writeDensityStep, density);
            break;
        case FormatCodecPropertyInterface::Transparency:
            if (auto* transparency = dynamic_cast<Imgo::FormatCodecTransparency*>(p))
                encoder_.configure(writeTransparencyStep, transparency);
            break;
        case FormatCodecPropertyInterface::Color:
            if (auto* colour = dynamic_cast<Imgo::FormatCodecColorProperty*>(p))
                encoder_.configure(writeBackgroundStep, colour);
            break;
        case FormatCodecPropertyInterface::Correlation:
            // An empty function means that the caller writes no correlations, and calling it would
            // throw.
            if (correlations)
                correlations(*p);
            break;
        default:
            break;
        }
        set.closeProperty();
    }
    // Set only when all steps have passed. After a libpng failure another call starts again and
    // throws at once, as the encoder refuses further steps.
    headerPrepared_ = true;
}

// Describes the caller's rows to the encoder. RGB without alpha comes as four bytes per pixel, and
// 2 to 7 bits as one sample per byte; bitonal rows are already packed. It must follow
// prepareHeader(), which settles the colour type and inversion of bitonal frames.
PngInputLayout PngFrameWriter::inputLayout() const
{
    PngInputLayout layout;
    const int depth = std::min(bitsUsed_, 8);
    layout.dropFourthByte = colorType_ == PNG_COLOR_TYPE_RGB;
    layout.onePerByte = !layout.dropFourthByte && !bitonal_ && depth > 1 && depth < 8;
    layout.invert = bitonal_ && invertRows_;
    return layout;
}

// Does the part of a write that needs no output, so a bad header or unfitting rows throw here
// already. A later write finds the header prepared and only repeats the row check.
void PngFrameWriter::prepare(PngRowSource& rows, const CorrelationWriter& correlations)
{
    prepareHeader(correlations);
    encoder_.checkRows(rows, inputLayout());
}

// Needs either a sink or a path, as the path is read only when there is no sink. Returns 0 on
// success, and also when the encoder has written before, without touching the output again; -1
// means that the file could not be created. Encoding failures throw.
int PngFrameWriter::write(PngSink* callerSink, const std::string* path, PngRowSource& rows,
                          const CorrelationWriter& correlations)
{
    if (encoder_.written())
        return 0;
    prepareHeader(correlations);
    const PngInputLayout layout = inputLayout();
    // Checked before the output exists, so a mismatch leaves no file behind.
    encoder_.checkRows(rows, layout);

    std::unique_ptr<PngFileSink> file;
    PngSink* sink = callerSink;
    if (sink == nullptr) {
        file = PngFileSink::create(*path);
        if (!file)
            return -1;
        sink = file.get();
    }
    encoder_.write(*sink, rows, layout);
    // Closes a caller's sink as well as an own file. The result is checked because data still
    // buffered may fail to reach its destination only at this point.
    if (!sink->close())
        throw PngError(PngError::CorruptImageFile, "Corrupt image file", "Write Error");
    return 0;
}

int PngFrameWriter::writeFrame(PngSink& sink, PngRowSource& rows, const CorrelationWriter& correlations)
{
    return write(&sink, nullptr, rows, correlations);
}

// Only this form can return -1, since writeFrame brings its own sink and creates no file.
int PngFrameWriter::writeFrameToFile(const std::string& utf8Path, PngRowSource& rows,
                                     const CorrelationWriter& correlations)
{
    return write(nullptr, &utf8Path, rows, correlations);
}
