// The nearest data model an output format holds, for rows of a model it cannot hold:
// palette and bitonal rows become RGB or gray, 16-bit samples 8-bit ones, half and float
// rows are tone-mapped for display, signed samples are offset to unsigned, alpha is
// dropped. pixmere convert narrows this way (and says so) unless --strict.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/data_model.h"
#include "runtime/size_offset.h"

namespace Imgo {
class ImageFormatCodec;
class RowProviderInterface;
}  // namespace Imgo

namespace PixmereTool {

class Narrowing {
public:
    enum class Step {
        Convert,  // the toolkit's own converter to the step's model
        Offset,   // signed samples offset to unsigned ones of the same width
        Relabel,  // the same bytes read as another model (RGB with alpha as RGB)
        Invert,   // the bits of bitonal rows inverted, read as another model
    };

    // Whether rows of source lose something in the codec: it cannot hold the model, or it
    // takes a bitonal frame in two colours but holds no palette to keep them.
    static bool needed(const Imgo::ImageFormatCodec* codec, const Imgo::DataModel& source, Imgo::Size size);

    // The plan that takes rows of source to the first model in order of nearness that
    // the codec writes at this size; false when none does.
    bool plan(const Imgo::ImageFormatCodec* codec, const Imgo::DataModel& source, Imgo::Size size);

    // The rows through the plan's steps: a new provider that owns rows, or null (rows
    // deleted) when a converter cannot be built.
    Imgo::RowProviderInterface* apply(Imgo::RowProviderInterface* rows) const;

    // What changed, for the warning line: "16-bit gray: written as 8-bit gray (...)".
    const std::string& change() const { return change_; }

private:
    struct Stage {
        Step step;
        std::shared_ptr<const Imgo::DataModel> model;
        const char* how;  // "" or the clause of the warning that says how
    };
    std::vector<Stage> stages_;
    std::string change_;
};

// The data model in words, for messages: "8-bit palette", "16-bit signed gray", ...
std::string describeModel(const Imgo::DataModel& model);

}  // namespace PixmereTool
