// The nearest model an output holds, and the rows that reach it (see narrowing.h).
#include "narrowing.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "codec/file_write_descriptor.h"
#include "forwarding_rows.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/hdr_display.h"
#include "image/color/palette_model.h"
#include "image/color/precise_gray_models.h"
#include "image/color/wide_rgb_models.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"

namespace PixmereTool {

namespace {

using DMA = Imgo::DataModelAttributes;
using ModelPointer = std::shared_ptr<const Imgo::DataModel>;

// Rows of another provider, owned, handed on with a model of their own: the base of the
// two host-side steps (offset and relabel). Spans pass through.
class PassedRows : public ForwardingRows {
public:
    // The shared pointer keeps the model alive for as long as these rows are, so the reference
    // from dataModel() does not depend on the plan that made them.
    PassedRows(Imgo::RowProviderInterface* rows, ModelPointer model) : ForwardingRows(rows), model_(std::move(model)) {}
    const Imgo::DataModel& dataModel() const override { return *model_; }

protected:
    ModelPointer model_;
};

// Changes what dataModel() reports and leaves each byte alone, so it fits only where the new model
// reads the old layout correctly.
class RelabelledRows final : public PassedRows {
public:
    using PassedRows::PassedRows;
    void getNextRow(Imgo::DataBuffer& row) override { rows_->getNextRow(row); }
};

// Serves bitonal rows whose set bit is the lighter colour: after the flip a set bit stands for the
// darker one, as the default bitonal model expects.
class InvertedRows final : public PassedRows {
public:
    using PassedRows::PassedRows;
    void getNextRow(Imgo::DataBuffer& row) override
    {
        rows_->getNextRow(row);
        // Eight pixels share a byte, rounded up: a width of 17 gives 3 bytes. The unused bits at
        // the end of the last byte are flipped along with the pixels.
        const int bytes = (rows_->size().width + 7) / 8;
        unsigned char* data = row.data();
        for (int i = 0; i < bytes; ++i)
            data[i] = static_cast<unsigned char>(~data[i]);
    }
};

// Signed 16- or 32-bit gray samples as unsigned ones: the sign bit flipped, which adds
// 2^15 (2^31) and keeps the order of the values.
class OffsetRows final : public PassedRows {
public:
    // A bytesPerSample of 2 selects the 16-bit loop; any other value is handled as 4, so callers
    // must pass one of these two.
    OffsetRows(Imgo::RowProviderInterface* rows, ModelPointer model, int bytesPerSample)
        : PassedRows(rows, std::move(model)), bytes_(bytesPerSample)
    {
    }
    void getNextRow(Imgo::DataBuffer& row) override
    {
        rows_->getNextRow(row);
        // One sample per pixel is assumed, so the width is also the number of samples. It is
        // widened so that the byte offsets below are not computed in int.
        const long long count = (long long)rows_->size().width;
        unsigned char* data = row.data();
        if (bytes_ == 2) {
            for (long long i = 0; i < count; ++i) {
                std::uint16_t v;
                // Copying in and out with memcpy avoids any demand on the alignment of the row
                // buffer.
                std::memcpy(&v, data + 2 * i, 2);
                // For example -32768 (0x8000) becomes 0, -1 (0xFFFF) becomes 32767 and 0 becomes
                // 32768.
                v ^= 0x8000u;
                std::memcpy(data + 2 * i, &v, 2);
            }
        } else {
            for (long long i = 0; i < count; ++i) {
                std::uint32_t v;
                std::memcpy(&v, data + 4 * i, 4);
                // The same flip at 32 bits: -1 (0xFFFFFFFF) becomes 2147483647 and 0 becomes
                // 2147483648.
                v ^= 0x80000000u;
                std::memcpy(data + 4 * i, &v, 4);
            }
        }
    }

private:
    int bytes_;
};

bool isSigned(const Imgo::DataModel& model)
{
    return model.dataType() == DMA::SignedInteger;
}

// The toolkit's converter from rows to target, through either side's negotiation; rows
// itself when neither converts; null (rows still the caller's) without memory.
Imgo::RowProviderInterface* convert(Imgo::RowProviderInterface* rows, const Imgo::DataModel& target)
{
    const auto* from = dynamic_cast<const Imgo::ColorModelInterface*>(&rows->dataModel());
    const auto* to = dynamic_cast<const Imgo::ColorModelInterface*>(&target);
    // Without a colour model on both sides there is nothing to negotiate. apply() compares the
    // result with rows and takes an unchanged pointer as a failure.
    if (from == nullptr || to == nullptr)
        return rows;
    // The source model is asked before the target. converts() tests the same two directions, so a
    // change to one function has to be made in the other too.
    if (from->canConvertTo(to))
        return from->getModelConversionTo(to, rows);
    if (to->canConvertFrom(from))
        return to->getModelConversionFrom(from, rows);
    return rows;
}

// The question convert() settles, answered without building a converter or needing rows; plan()
// uses it to drop chains that could not be built.
bool converts(const Imgo::DataModel& source, const Imgo::DataModel& target)
{
    const auto* from = dynamic_cast<const Imgo::ColorModelInterface*>(&source);
    const auto* to = dynamic_cast<const Imgo::ColorModelInterface*>(&target);
    return from != nullptr && to != nullptr && (from->canConvertTo(to) || to->canConvertFrom(from));
}

// True when both entries are neutral, whatever their level: grays of 50 and 200 pass as well as 0
// and 255. A model that is not bitonal, or has fewer than two entries, also answers true, so
// callers that care about missing entries must ask hasEntries() first.
bool blackAndWhite(const Imgo::DataModel& model)
{
    const auto* bitonal = dynamic_cast<const Imgo::BitonalModel*>(&model);
    if (bitonal == nullptr || bitonal->numEntries() < 2)
        return true;
    Imgo::RgbColor entries[2] = {};
    bitonal->getEntries(2, entries);
    auto gray = [](const Imgo::RgbColor& c) { return c.red == c.green && c.green == c.blue; };
    return gray(entries[0]) && gray(entries[1]);
}

// Integer luma weights that sum to 1000, so results run from 0 for black to 255000 for white; pure
// red gives 76245 and pure blue 29070. The values serve for comparison and are not scaled back.
int lightness(const Imgo::RgbColor& c)
{
    return 299 * c.red + 587 * c.green + 114 * c.blue;
}

// Whether a set bit of the bitonal model is its lighter colour (the default bitonal
// model's set bit is black).
bool setBitIsLighter(const Imgo::DataModel& model)
{
    const auto* bitonal = dynamic_cast<const Imgo::BitonalModel*>(&model);
    if (bitonal == nullptr || bitonal->numEntries() < 2)
        return false;
    Imgo::RgbColor entries[2] = {};
    bitonal->getEntries(2, entries);
    // Two equally light colours answer false, and plan() then relabels the bits instead of
    // inverting them.
    return lightness(entries[1]) > lightness(entries[0]);
}

bool hasEntries(const Imgo::DataModel& model)
{
    const auto* bitonal = dynamic_cast<const Imgo::BitonalModel*>(&model);
    return bitonal != nullptr && bitonal->numEntries() >= 2;
}

// Entry 0 is white and entry 1 black, so a clear bit expands to white and a set bit to black.
ModelPointer blackOnWhite()
{
    const Imgo::RgbColor entries[2] = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    return std::make_shared<Imgo::BitonalModel>(2, entries);
}

ModelPointer rgb24() { return std::make_shared<Imgo::RgbModel>(24); }
ModelPointer gray8() { return std::make_shared<Imgo::RgbGrayModel>(); }
ModelPointer bitonal() { return std::make_shared<Imgo::BitonalModel>(); }

}  // namespace

std::string describeModel(const Imgo::DataModel& model)
{
    const std::string sign = isSigned(model) ? "signed " : "";
    switch (model.dataModelType()) {
    case DMA::Rgb: return model.bitsUsedPerPixel() > 24 ? "8-bit RGB with alpha" : "8-bit RGB";
    case DMA::Palette: return std::to_string(model.bitsUsedPerPixel()) + "-bit palette";
    case DMA::Gray: return "8-bit gray";
    case DMA::Bitonal: return blackAndWhite(model) ? "black-and-white bitonal" : "bitonal in two colours";
    case DMA::Rgb5b: return "5-bit RGB";
    case DMA::Rgb10: return "10-bit RGB";
    case DMA::Rgb16i: return model.bitsUsedPerPixel() > 48 ? "16-bit RGB with alpha" : "16-bit RGB";
    case DMA::Rgb16f: return "half-float RGB";
    case DMA::Rgb32f: return "float RGB";
    case DMA::Gray16i: return "16-bit " + sign + "gray";
    case DMA::Gray16f: return "half-float gray";
    case DMA::Gray32f: return "float gray";
    case DMA::Gray32i: return "32-bit " + sign + "gray";
    default: return "generic data";
    }
}

bool Narrowing::needed(const Imgo::ImageFormatCodec* codec, const Imgo::DataModel& source, Imgo::Size size)
{
    if (!Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &source, size))
        return true;
    const auto* bitonal = dynamic_cast<const Imgo::BitonalModel*>(&source);
    // Once the codec accepts the model, the one loss left to look for is the colours of a bitonal
    // frame; every other source is done here.
    if (bitonal == nullptr || blackAndWhite(source))
        return false;
    Imgo::RgbColor entries[2] = {};
    bitonal->getEntries(2, entries);
    // A palette of the same two colours serves as the probe: a codec that refuses it is taken to
    // be unable to keep them.
    const Imgo::RgbPaletteModel palette(2, entries);
    return !Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &palette, size);
}

bool Narrowing::plan(const Imgo::ImageFormatCodec* codec, const Imgo::DataModel& source, Imgo::Size size)
{
    // Cleared first so that a plan can be made again on the same object. After a false return
    // there are no stages, and apply() would hand rows back unchanged.
    stages_.clear();
    change_.clear();
    using Stages = std::vector<Stage>;
    // An empty clause keeps a step out of the warning's parentheses; the name of the final model
    // already tells of it.
    const Stage toRgb{Step::Convert, rgb24(), ""};
    const Stage toGray{Step::Convert, gray8(), ""};
    const Stage toBitonal{Step::Convert, bitonal(), "thresholded"};
    std::vector<Stages> bases;
    switch (source.dataModelType()) {
    case DMA::Rgb:
        // RGB with alpha tries plain RGB first and reaches gray through the extension below. RGB
        // without alpha is already that model, so it starts at gray.
        if (source.bitsUsedPerPixel() > 24)
            bases.push_back({{Step::Relabel, rgb24(), "alpha dropped"}});
        else
            bases.push_back({toGray});
        break;
    case DMA::Palette:
        bases.push_back({{Step::Convert, rgb24(), "palette colours expanded"}});
        // The first base also grows to gray and bitonal and is tried in full before this one, so
        // the direct way matters when the way through RGB lacks a converter.
        bases.push_back({{Step::Convert, gray8(), "palette colours as gray levels"}});
        break;
    case DMA::Bitonal:
        // This test has to precede blackAndWhite(), which also answers true for a model without
        // entries.
        if (!hasEntries(source)) {
            // Readers deliver a set bit as black: the colours go with the bits before
            // they become RGB (a model without them reads bit 1 as white).
            const Stage named{Step::Relabel, blackOnWhite(), ""};
            bases.push_back({named, toRgb, toGray});
            bases.push_back({named, toRgb});
        } else if (blackAndWhite(source)) {
            // Gray comes before RGB here because neutral colours lose nothing in it; the
            // conversion still passes through RGB.
            bases.push_back({toRgb, toGray});
            bases.push_back({toRgb});
        } else {
            // Two real colours want RGB first. The extension below adds gray after it, and
            // dropping the colours altogether comes last.
            bases.push_back({toRgb});
            // Last, the bits as they are in black and white, the darker colour as black.
            if (setBitIsLighter(source))
                bases.push_back({{Step::Invert, bitonal(), "colours dropped, the darker one as black"}});
            else
                bases.push_back({{Step::Relabel, bitonal(), "colours dropped, the darker one as black"}});
        }
        break;
    case DMA::Gray:
        bases.push_back({toRgb});
        bases.push_back({toBitonal});
        break;
    case DMA::Rgb5b:
    case DMA::Rgb10:
        bases.push_back({toRgb});
        break;
    case DMA::Rgb16i:
        bases.push_back({{Step::Convert, rgb24(), source.bitsUsedPerPixel() > 48 ? "high byte of each sample, alpha dropped"
                                                                                 : "high byte of each sample"}});
        break;
    case DMA::Gray16i:
    case DMA::Gray32i: {
        const bool wide = source.dataModelType() == DMA::Gray32i;
        const Stage highByte{Step::Convert, gray8(), "high byte of each sample"};
        // The offset alone keeps the full width, so it is tried before the cut to 8 bits. The cut
        // needs the offset first: the raw high byte of -1 is 0xFF, which would land above that of
        // 1. With it, -32768, 0 and 32767 end as 0, 128 and 255.
        if (isSigned(source)) {
            ModelPointer unsignedModel;
            if (wide)
                unsignedModel = std::make_shared<Imgo::RgbGrayModel32i>(DMA::UnsignedInteger, 32);
            else
                unsignedModel = std::make_shared<Imgo::RgbGrayModel16i>(DMA::UnsignedInteger, 16);
            const Stage offset{Step::Offset, unsignedModel,
                               wide ? "offset by 2147483648 to unsigned" : "offset by 32768 to unsigned"};
            bases.push_back({offset});
            bases.push_back({offset, highByte});
        } else {
            bases.push_back({highByte});
        }
        break;
    }
    case DMA::Gray16f:
    case DMA::Gray32f: {
        const bool half = source.dataModelType() == DMA::Gray16f;
        ModelPointer wide;
        if (half)
            wide = std::make_shared<Imgo::RgbModel16f>();
        else
            wide = std::make_shared<Imgo::RgbModel32f>();
        // Float gray takes two conversions, first to RGB of the same sample type and then to 8-bit
        // RGB, where the tone mapping happens.
        bases.push_back({{Step::Convert, wide, ""}, {Step::Convert, rgb24(), "tone-mapped for display"}});
        break;
    }
    case DMA::Rgb16f:
    case DMA::Rgb32f:
        bases.push_back({{Step::Convert, rgb24(), "tone-mapped for display"}});
        break;
    default:
        return false;
    }
    // Each way on to the models further off: RGB to gray, gray to bitonal (a bitonal
    // frame is never thresholded back).
    std::vector<Stages> candidates;
    for (const Stages& base : bases) {
        // Order is preference: a base is followed by its own longer forms before the next base is
        // reached. A 16-bit RGB source yields RGB, then RGB to gray, then RGB to gray to bitonal.
        candidates.push_back(base);
        Stages longer = base;
        // Two rounds suffice, as the longest way on is RGB to gray to bitonal. A chain that ends
        // in another model, such as unsigned 16-bit gray, stops at once.
        for (int more = 0; more < 2; ++more) {
            const DMA::DataModelType last = longer.back().model->dataModelType();
            if (last == DMA::Rgb)
                longer.push_back(toGray);
            else if (last == DMA::Gray && source.dataModelType() != DMA::Bitonal)
                longer.push_back(toBitonal);
            else
                break;
            candidates.push_back(longer);
        }
    }
    for (const Stages& candidate : candidates) {
        const Imgo::DataModel* from = &source;
        bool possible = true;
        for (const Stage& stage : candidate) {
            // Convert is the one step that depends on the toolkit; the others are done by the row
            // classes above. Each step is checked against the model the step before it leaves.
            if (stage.step == Step::Convert && !converts(*from, *stage.model))
                possible = false;
            from = stage.model.get();
        }
        // Only the last model of the chain has to suit the codec, since the ones between never
        // reach it.
        if (!possible || !Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, from, size))
            continue;
        stages_ = candidate;
        std::string how;
        for (const Stage& stage : stages_)
            if (*stage.how != '\0')
                how += (how.empty() ? "" : ", ") + std::string(stage.how);
        // Signed 16-bit gray cut to 8 bits reads "16-bit signed gray: written as 8-bit gray
        // (offset by 32768 to unsigned, high byte of each sample)".
        change_ = describeModel(source) + ": written as " + describeModel(*from) + (how.empty() ? "" : " (" + how + ")");
        return true;
    }
    return false;
}

Imgo::RowProviderInterface* Narrowing::apply(Imgo::RowProviderInterface* rows) const
{
    // Each step wraps the provider made by the one before, so the last step is outermost and a row
    // is pulled through the steps in plan order. An empty plan returns rows itself.
    for (const Stage& stage : stages_) {
        if (rows == nullptr)
            return nullptr;
        Imgo::RowProviderInterface* next = nullptr;
        try {
            switch (stage.step) {
            case Step::Offset:
                // The target has the same sample width as the signed source, so its type is enough
                // to tell 4 bytes from 2.
                next = new OffsetRows(rows, stage.model, stage.model->dataModelType() == DMA::Gray32i ? 4 : 2);
                break;
            case Step::Relabel:
                next = new RelabelledRows(rows, stage.model);
                break;
            case Step::Invert:
                next = new InvertedRows(rows, stage.model);
                break;
            case Step::Convert:
                next = convert(rows, *stage.model);
                // Getting rows back means that no converter exists. Passing them on would give the
                // codec a model other than the planned one, so this counts as a failure.
                if (next == rows)
                    next = nullptr;
                // A converter that keeps alpha where none is wanted: the same bytes as RGB.
                else if (next != nullptr && next->dataModel().dataModelType() == DMA::Rgb &&
                         stage.model->dataModelType() == DMA::Rgb &&
                         next->dataModel().bitsUsedPerPixel() != stage.model->bitsUsedPerPixel())
                    next = new RelabelledRows(next, stage.model);
                break;
            }
        } catch (Imgo::IMGOException* e) {
            // The toolkit throws this exception by pointer, which leaves the handler to free it.
            delete e;
            next = nullptr;
        } catch (const std::bad_alloc&) {
            next = nullptr;
        }
        if (next == nullptr) {
            // At this point rows is the outermost provider built so far, not necessarily the one
            // passed in. After a null result the caller must not use or delete its own pointer.
            delete rows;
            return nullptr;
        }
        rows = next;
    }
    return rows;
}

}  // namespace PixmereTool
