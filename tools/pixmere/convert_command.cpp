// pixmere convert IN OUT [--frame N] [--format NAME] [--compression N] [--size WxH [--kernel NAME]]
// [--rotate DEG [--fill R,G,B]] [--strict] [--force] [--quiet] [--verbose]: one frame of IN read through the read
// descriptor (resized through the resample factory and rotated when asked, narrowed to the nearest model OUT holds
// unless --strict), written through the write descriptor to a temporary file that becomes OUT once it is whole,
// with progress on a terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "codec/codec_property.h"
#include "codec/descriptor_row_providers.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codec/image_format_codec.h"
#include "codec/reorient_filter.h"
#include "codec/write_image_file.h"
#include "codec/data_stream.h"
#include "band_renderer.h"
#include "commands.h"
#include "grid_facts.h"
#include "host/host_services.h"
#include "carry_over.h"
#include "narrowing.h"
#include "forwarding_rows.h"
#include "output_file.h"
#include "output_format.h"
#include "size_option.h"
#include "writer_options.h"
#include "png_facts.h"
#include "image/data_model.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/file_specifier.h"
#include "runtime/progress_callback.h"
#include "runtime/session.h"
#include "runtime/size_offset.h"
#include "runtime/text_encoding.h"
#include "transform/shear.h"
#include "transform/resample_factory.h"

namespace PixmereTool {

namespace {

// Images of at least this many pixels get a progress bar; smaller ones are done at once.
constexpr long long kPixelsForProgress = 1 << 16;
constexpr int kBarWidth = 30;
// Largest side --size takes: rows of the widest pixels stay far below 2 GiB.
constexpr int kMaxSide = 1 << 24;

struct KernelName {
    const char* name;
    Imgo::Resample::FilterTypes kind;
};
constexpr KernelName kKernels[] = {
    {"nearest", Imgo::Resample::Nearest}, {"triangle", Imgo::Resample::Triangle},
    {"cubic", Imgo::Resample::Cubic},     {"bell", Imgo::Resample::Bell},
    {"bspline", Imgo::Resample::BSpline}, {"lanczos3", Imgo::Resample::Lanczos3},
    {"lanczos", Imgo::Resample::Lanczos3}, {"mitchell", Imgo::Resample::Mitchell},
};

struct Options {
    std::string in;
    std::string out;
    int frame = 0;
    bool frameGiven = false;
    std::string format;
    WriterChoices writerChoices;  // --quality and --compression
    bool force = false;
    bool strict = false;  // refuse rather than narrow the data model
    bool quiet = false;
    bool verbose = false;
    bool rotate = false;
    double rotateDegrees = 0.0;
    unsigned char fill[3] = {0, 0, 0};  // R, G, B of the pixels the rotation uncovers
    SizeRequest sizeRequest;  // --size as given
    bool exact = false;       // --exact: WxH is the size, whatever the frame's aspect
    Imgo::Size size;          // the output size --size asks for once the frame is known; 0 x 0 without it
    Imgo::Resample::FilterTypes kernel = Imgo::Resample::Lanczos3;
    bool kernelGiven = false;
};

// Why the rows of the input stopped being the file's, when they did.
struct ReadState {
    bool decodingStopped = false;
    int rowsDelivered = 0;
    int reducedRows = 0;      // rows of a reduced-size read; 0 when the frame's own are read
    bool readFailed = false;  // the input's codec threw while the rows were pulled
    std::string readMessage;  // its message
};

// --rotate DEG and --fill R,G,B at arguments[i]; "" or the reason they are refused.
std::string parseRotation(const Arguments& arguments, std::size_t& i, Options& options)
{
    const std::string argument = arguments[i];
    if (i + 1 == arguments.size())
        return argument + " needs a value";
    const std::string& value = arguments[++i];
    if (argument == "--rotate") {
        const auto result = std::from_chars(value.data(), value.data() + value.size(), options.rotateDegrees);
        if (result.ec != std::errc() || result.ptr != value.data() + value.size() ||
            !std::isfinite(options.rotateDegrees))
            return "--rotate needs an angle in degrees, not '" + value + "'";
        options.rotate = true;
        return {};
    }
    const char* at = value.data();
    const char* end = value.data() + value.size();
    for (int c = 0; c < 3; ++c) {
        int level = -1;
        const auto result = std::from_chars(at, end, level);
        if (result.ec != std::errc() || level < 0 || level > 255 || (c < 2 && (result.ptr == end || *result.ptr != ',')))
            return "--fill needs R,G,B (three levels 0 to 255), not '" + value + "'";
        options.fill[c] = static_cast<unsigned char>(level);
        at = result.ptr + (c < 2 ? 1 : 0);
    }
    if (at != end)
        return "--fill needs R,G,B (three levels 0 to 255), not '" + value + "'";
    return {};
}

// The fill of a rotation of rows of this model: the colour (its gray level for gray and
// bitonal rows) for the 8-bit kinds, zero samples for the others.
Imgo::ImagePixel rotationFill(const Imgo::DataModel& model, const unsigned char rgb[3])
{
    using DMA = Imgo::DataModelAttributes;
    switch (model.dataModelType()) {
    case DMA::Gray:
    case DMA::Bitonal: {
        Imgo::ImagePixel gray(DMA::PixelGray8);
        gray.setToZero();
        gray.value[0] = static_cast<unsigned char>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] + 0.5);
        return gray;
    }
    case DMA::Rgb:
    case DMA::Palette:
    case DMA::Rgb5b: {
        Imgo::ImagePixel color(DMA::PixelRgba8Order1);
        color.setToZero();
        std::memcpy(color.value, rgb, 3);
        color.value[3] = 255;
        return color;
    }
    default: {
        Imgo::ImagePixel zero(model.pixelType());
        return zero.setToZero();
    }
    }
}

// "", or the reason the arguments are refused.
std::string parse(const Arguments& arguments, Options& options)
{
    std::vector<std::string> files;
    bool optionsEnded = false;  // after "--" every argument is a file, even one named "-x.png"
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "--") {
            if (optionsEnded)
                files.push_back(argument);
            optionsEnded = true;
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--exact") {
            options.exact = true;
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument == "--frame" || argument == "--format" || argument == "--compression" ||
                   argument == "--quality" || argument == "--size" || argument == "--kernel") {
            if (i + 1 == arguments.size())
                return argument + " needs a value";
            const std::string& value = arguments[++i];
            if (argument == "--size") {
                const std::string why = parseSizeRequest(value, kMaxSide, options.sizeRequest);
                if (!why.empty())
                    return why;
                continue;
            }
            if (argument == "--kernel") {
                bool known = false;
                for (const KernelName& k : kKernels)
                    if (lowerAscii(value) == k.name) {
                        options.kernel = k.kind;
                        known = true;
                    }
                if (!known)
                    return "unknown kernel '" + value +
                           "' (nearest, triangle, cubic, bell, bspline, lanczos3 or mitchell)";
                options.kernelGiven = true;
                continue;
            }
            if (argument == "--format") {
                options.format = value;
                continue;
            }
            if (argument == "--compression") {
                if (value.empty())
                    return "--compression needs a name or a number";
                options.writerChoices.compression = value;
                continue;
            }
            if (argument == "--quality") {
                const std::string why = parseQuality(value, options.writerChoices.quality);
                if (!why.empty())
                    return why;
                continue;
            }
            const auto result = std::from_chars(value.data(), value.data() + value.size(), options.frame);
            if (result.ec != std::errc() || result.ptr != value.data() + value.size() || options.frame < 0)
                return "--frame needs a frame number (0, 1, ...), not '" + value + "'";
            options.frameGiven = true;
        } else if (argument == "--rotate" || argument == "--fill") {
            const std::string problem = parseRotation(arguments, i, options);
            if (!problem.empty())
                return problem;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "unknown option '" + argument + "'";
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2)
        return files.size() < 2 ? "convert needs an input and an output file" : "convert takes two files";
    if (options.kernelGiven && !options.sizeRequest.given())
        return "--kernel needs --size";
    if (options.exact && options.sizeRequest.kind != SizeRequest::Fit && options.sizeRequest.kind != SizeRequest::Exact)
        return "--exact needs --size WxH";
    if (options.exact)
        options.sizeRequest.kind = SizeRequest::Exact;
    options.in = files[0];
    options.out = files[1];
    return {};
}

// The progress callback of the write: a bar on a terminal's standard error for long work, and the
// request to stop once the input's rows are no longer the file's.
class ProgressBar : public Imgo::ProgressCallbackInterface {
public:
    ProgressBar(bool show, const ReadState& state) : show_(show), state_(state) {}

    bool progress(int done, int total) override
    {
        if (state_.decodingStopped)
            return false;
        if (show_ && total > 0)
            draw(int((long long)(done < 0 ? 0 : done) * 100 / total));
        return true;
    }
    // The bar at 100% when it was shown, and the end of its line.
    void complete()
    {
        if (show_)
            draw(100);
        endLine();
    }
    // Ends the bar's line so that a message after it stands on a line of its own.
    void endLine()
    {
        if (percent_ >= 0)
            std::fputc('\n', stderr);
        percent_ = -1;
        show_ = false;
    }

private:
    void draw(int percent)
    {
        if (percent > 100)
            percent = 100;
        if (percent == percent_)
            return;
        percent_ = percent;
        const int filled = percent * kBarWidth / 100;
        std::fprintf(stderr, "\rconverting [%s%s] %3d%%", std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(kBarWidth - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }

    bool show_;
    const ReadState& state_;
    int percent_ = -1;
};

// Installs the callback for the length of a scope and puts the previous one back.
class InstalledCallback {
public:
    InstalledCallback(NuHostImageAppServices* services, Imgo::ProgressCallbackInterface* callback)
        : services_(services), previous_(services->registerProgressCallback(callback))
    {
    }
    ~InstalledCallback() { services_->registerProgressCallback(previous_); }
    InstalledCallback(const InstalledCallback&) = delete;
    InstalledCallback& operator=(const InstalledCallback&) = delete;

private:
    NuHostImageAppServices* services_;
    Imgo::ProgressCallbackInterface* previous_;
};

// The read descriptor's rows as they go to the writer, watched: its provider tells when
// the codec's decoder gave up and the rows after are not the file's.
class WatchedRows : public ForwardingRows {
public:
    WatchedRows(Imgo::RowProviderInterface* rows, ReadState& state)
        : ForwardingRows(rows), reader_(dynamic_cast<Imgo::ReadRowProviderImp*>(rows)), state_(state)
    {
    }

    void getNextRow(Imgo::DataBuffer& row) override
    {
        // The reader's message is kept here: the writer may answer the exception with
        // one of its own.
        try {
            rows_->getNextRow(row);
        } catch (Imgo::IMGOException* e) {
            state_.readFailed = true;
            if (e != nullptr)
                state_.readMessage = explainedMessage(e);
            if (state_.readMessage.empty())
                state_.readMessage = "unknown toolkit error";
            throw;
        } catch (const std::bad_alloc&) {
            state_.readFailed = true;
            state_.readMessage = "out of memory";
            throw;
        } catch (...) {
            state_.readFailed = true;
            state_.readMessage = "unexpected error";
            throw;
        }
        if (!state_.decodingStopped)
            ++state_.rowsDelivered;
        if (reader_ != nullptr && reader_->decodingStopped())
            state_.decodingStopped = true;
    }

private:
    Imgo::ReadRowProviderImp* reader_;
    ReadState& state_;
};

// What a reader says it narrowed in the frame's samples: a text property whose name is the
// string table's "Narrowed samples" (the JPEG 2000 reader's for deep colour bands, any
// reader's that names its property with that text), found by the text's resource id so that
// the display language does not matter; "" when the frame has none.
constexpr unsigned kNarrowedSamplesText = 17130;

std::string readerNarrowing(Imgo::FileReadDescriptor& image)
{
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(image.newPropertySetIterator());
    if (set == nullptr)
        return {};
    std::string note;
    for (set->start(); note.empty() && !set->endOfList(); set->step()) {
        const Imgo::FormatCodecPropertyInterface* property = set->openProperty();
        if (property == nullptr)
            break;
        if (const auto* text = dynamic_cast<const Imgo::FormatCodecStringProperty*>(property)) {
            Imgo::StringBuffer value;
            if (property->nameResourceId() == kNarrowedSamplesText && text->getValue(value))
                note = Imgo::toUtf8(value);
        }
        set->closeProperty();
    }
    return note;
}

// Copies the frame's properties that the writer takes: all at once when it takes them
// all, else one by one. Answers the names of those it refused.
std::vector<std::string> copyProperties(Imgo::FileReadDescriptor& image, Imgo::FileWriteDescriptor& writer,
                                        int& copied)
{
    copied = 0;
    std::vector<std::string> refused;
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(image.newPropertySetIterator());
    if (set == nullptr)
        return refused;
    if (writer.setProperties(&image)) {
        copied = set->numProperties();
        return refused;
    }
    // The refusal put the writer back to its defaults.
    for (set->start(); !set->endOfList(); set->step()) {
        const Imgo::FormatCodecPropertyInterface* property = set->openProperty();
        if (property == nullptr)
            break;
        if (writer.setProperty(property)) {
            ++copied;
        } else {
            const std::string name = Imgo::toUtf8(property->getName());
            refused.push_back(name.empty() ? "(unnamed)" : name);
        }
        set->closeProperty();
    }
    return refused;
}

// The output's state, for messages: the old file is still there, or nothing was written.
std::string untouched(const OutputFile& output, const std::string& path)
{
    return output.replaces() ? "; " + inQuotes(path) + " was left as it was" : "; nothing was written";
}

// The frame's rows, upright and watched; null (with the reason in state) when they cannot be read.
Imgo::RowProviderInterface* openRows(Imgo::FileReadDescriptor& image, ReadState& state)
{
    Imgo::RowProviderInterface* rows = nullptr;
    try {
        rows = image.read();
    } catch (Imgo::IMGOException* e) {
        state.readFailed = true;
        state.readMessage = takeMessage(e);
    }
    if (rows == nullptr) {
        if (state.readMessage.empty())
            state.readMessage = "its " + shortName(formatName(image.formatCodec())) +
                                " reader delivers no rows for this frame (a layout it does not read)";
        return nullptr;
    }
    rows = new WatchedRows(rows, state);
    const Imgo::Orientation orientation = image.dataOrientation();
    if (orientation != Imgo::RowsTopDown)
        rows = new Imgo::ReorientFilter(rows, orientation);
    return rows;
}

// Rows of a frame that is only to be shrunk to wanted: a codec that decodes reduced sizes
// itself (JPEG at 1/2, 1/4, 1/8) delivers the smallest of them not below wanted, which the
// resampler then takes down the rest of the way. Null when the codec offers no such size.
Imgo::RowProviderInterface* openReducedRows(Imgo::FileReadDescriptor& image, const Imgo::Size& wanted,
                                            ReadState& state)
{
    auto* reader = dynamic_cast<Imgo::FileReadDescriptorImp*>(image.rep());
    if (reader == nullptr || image.dataOrientation() != Imgo::RowsTopDown)
        return nullptr;
    Imgo::Size full;
    image.getDataSize(full);
    Imgo::Size nearest, atLeast;
    Imgo::RowProviderInterface* rows = nullptr;
    try {
        if (wanted.width >= full.width || wanted.height >= full.height ||
            !reader->isLoadMethodSupported(Imgo::FileReadDescriptor::SubSampledReads) ||
            !reader->getSubSampledSize(full, wanted, nearest, atLeast) || atLeast == full ||
            atLeast.width < wanted.width || atLeast.height < wanted.height)
            return nullptr;
        rows = reader->readSubSampled(full, Imgo::Offset(0, 0), atLeast);
    } catch (Imgo::IMGOException* e) {
        takeMessage(e);
        return nullptr;
    }
    if (rows == nullptr)
        return nullptr;
    if (!rows->isValid()) {
        delete rows;
        return nullptr;
    }
    state.reducedRows = atLeast.height;
    return new WatchedRows(rows, state);
}

// Whether the output format holds the descriptor's current frame as it is, or after the
// display tone mapping high-dynamic-range RGB gets.
bool holdsOrToneMaps(const Imgo::ImageFormatCodec* codec, Imgo::FileReadDescriptor& image)
{
    using DMA = Imgo::DataModelAttributes;
    const Imgo::DataModel& model = image.dataModel();
    if (model.dataModelType() == DMA::Rgb16f || model.dataModelType() == DMA::Rgb32f)
        return true;
    Imgo::Size size;
    image.getOrientedSize(size);
    return Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &model, size);
}

// The resize and rotation of the whole output over rows of the frame read from the shared
// image, as the one-thread path below builds them; null when a step does not serve the model.
Imgo::RowProviderInterface* transformedRows(Imgo::RowProviderInterface* rows, const Options& options)
{
    // A filter that throws has taken its input with it; one that answers null leaves it.
    std::unique_ptr<Imgo::RowProviderInterface> chain(rows);
    if (options.size.width > 0) {
        Imgo::RowProviderInterface* input = chain.release();
        Imgo::RowProviderInterface* resized =
            Imgo::newResampleFilter(input, options.size, options.kernel, false, true, false, nullptr);
        chain.reset(resized != nullptr ? resized : input);
        if (resized == nullptr)
            return nullptr;
    }
    if (options.rotate) {
        Imgo::RowProviderInterface* input = chain.release();
        Imgo::RowProviderInterface* turned = Imgo::newRotateFilter(
            input, options.rotateDegrees * 3.14159265358979323846 / 180.0,
            rotationFill(input->dataModel(), options.fill), Imgo::Shear::Interpolated, false, false);
        chain.reset(turned != nullptr ? turned : input);
        if (turned == nullptr)
            return nullptr;
    }
    return chain.release();
}

// Whether a rotation of rows of this size streams through a window of rows (30 MiB at
// most) rather than shearing the whole input through a temporary image, which every
// worker would then build for itself.
bool rotationStreams(const Imgo::Size& input, double degrees, const Imgo::DataModel* model)
{
    const double angle = degrees * 3.14159265358979323846 / 180.0;
    const int width = Imgo::xShearOutput(input, -std::tan(angle / 2)).width;
    const bool gray = model != nullptr && model->dataModelType() == Imgo::DataModelAttributes::Gray;
    const double window = std::ceil(double(width - 1) * std::fabs(std::sin(angle))) + 1;
    return double(width) * (gray ? 1 : 4) * window < double(0x1E00000);
}

// The resized or rotated frame rendered in bands on up to threads workers over one image
// of the frame that they all read; null (for the one-thread path, which reports why) when
// the work is not split: one worker, or a rotation that turns by quarter turns first.
Imgo::RowProviderInterface* renderInBands(Imgo::FileReadDescriptor& file, const Options& options, int threads,
                                          std::unique_ptr<Imgo::Image>& shared, ReadState& state)
{
    double turn = std::fmod(options.rotateDegrees, 360.0);
    turn = turn > 180.0 ? turn - 360.0 : (turn <= -180.0 ? turn + 360.0 : turn);
    if (threads <= 1 || file.dataOrientation() != Imgo::RowsTopDown || (options.rotate && std::fabs(turn) >= 44.9))
        return nullptr;
    try {
        shared = std::make_unique<Imgo::Image>(file, Imgo::DataModel::TileAuto);
        Imgo::ImageRep* body = shared->imageRep();
        if (options.rotate && !rotationStreams(options.size.width > 0 ? options.size : body->size(), turn,
                                               body->dataModel()))
            return nullptr;
        std::vector<std::unique_ptr<Imgo::RowProviderInterface>> chains;
        const auto addChain = [&]() {
            Imgo::RowProviderInterface* rows = body->read(body->size(), Imgo::Offset(0, 0));
            chains.emplace_back(rows != nullptr ? transformedRows(rows, options) : nullptr);
            return chains.back() != nullptr;
        };
        if (!addChain())
            return nullptr;
        const Imgo::Size out = chains.front()->size();
        const int bytesPerRow = chains.front()->bytesPerRow();
        const int bandRows =
            bandRowsFor(bytesPerRow, double(tileRowHeight(*shared)) * out.height / std::max(1, body->size().height));
        const int workers = workersWithinBudget(*shared, threads, bandBytesPerWorker(bandRows, bytesPerRow));
        if (workers <= 1 || out.height <= bandRows)
            return nullptr;
        while (int(chains.size()) < workers)
            if (!addChain())
                return nullptr;
        // A band's failure comes out of the frame's reading (the shared image loads its tiles
        // as the workers ask): watched as the reader's rows, it is not the writer's.
        return new WatchedRows(newBandRenderer(std::move(chains), bandRows), state);
    } catch (Imgo::IMGOException* e) {
        takeMessage(e);
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

}  // namespace

int runConvert(const Arguments& arguments)
{
    const Command& self = command("convert");
    Options options;
    Arguments remaining = arguments;
    int threads = 1;
    const std::string threadsProblem = takeThreadsOption(remaining, threads);
    if (!threadsProblem.empty())
        return usageError(self, threadsProblem);
    const std::string problem = parse(remaining, options);
    if (!problem.empty())
        return usageError(self, problem);
    NuHostImageAppServices* services = startToolkit();
    if (services == nullptr)
        return Failure;

    std::string reason;
    std::unique_ptr<Imgo::FileReadDescriptor> image = openImageFile(options.in, reason);
    if (image == nullptr)
        return fail(reason);
    const int frames = image->numFrames();
    if (options.frame >= frames)
        return fail(inQuotes(options.in) + " has " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                    ": there is no frame " + std::to_string(options.frame));
    try {
        if (!image->setFrame(options.frame))
            return fail("frame " + std::to_string(options.frame) + " of " + inQuotes(options.in) + " cannot be opened");
    } catch (Imgo::IMGOException* e) {
        return fail("frame " + std::to_string(options.frame) + " of " + inQuotes(options.in) +
                    " cannot be described: " + takeMessage(e));
    }

    reason = memoryShortfall(*image, options.in);
    if (!reason.empty())
        return usageError(self, reason);

    const Imgo::ImageFormatCodec* codec = chooseWriter(options.out, options.format, reason);
    if (codec == nullptr)
        return fail(reason);
    const std::string format = formatName(codec);
    // Without --frame, a first frame the output cannot hold (elevations in 32-bit float, say)
    // gives way to the first later frame it can (their rendition for display). High-dynamic-
    // range RGB stays: it is tone-mapped below.
    if (!options.frameGiven && !holdsOrToneMaps(codec, *image)) {
        for (int other = 1; other < frames; ++other) {
            try {
                if (image->setFrame(other) && holdsOrToneMaps(codec, *image)) {
                    options.frame = other;
                    break;
                }
            } catch (Imgo::IMGOException* e) {
                takeMessage(e);
            }
        }
        if (options.frame == 0) {
            try {
                image->setFrame(0);
            } catch (Imgo::IMGOException* e) {
                return fail("frame 0 of " + inQuotes(options.in) + " cannot be described: " + takeMessage(e));
            }
        }
    }

    // The rows are written upright: a frame stored in another orientation is turned first.
    ReadState state;
    Imgo::Size frameSize;
    image->getOrientedSize(frameSize);
    // A frame without pixels is the reader's failure, whatever the output could hold.
    if (frameSize.width < 1 || frameSize.height < 1) {
        const std::string check = asciiGridDamage(options.in);
        return fail("cannot read the pixels of " + inQuotes(options.in) + ": frame " + std::to_string(options.frame) +
                    " is " + std::to_string(frameSize.width) + " x " + std::to_string(frameSize.height) + " (" +
                    (check.empty() ? "the file is damaged or cut short" : check) + ")");
    }
    if (options.sizeRequest.given()) {
        options.size = resolveSize(options.sizeRequest, frameSize, kMaxSide);
        if (options.size.width < 1)
            return fail("cannot resize " + inQuotes(options.in) + ": frame " + std::to_string(options.frame) +
                        " has no pixels (the file is damaged or cut short)");
    }
    // A resize or a rotation fixes the output's size and model (bitonal drawings resize to
    // gray, palettes to RGB), so those rows are built before the writer.
    std::unique_ptr<Imgo::Image> shared;  // the frame that band workers read; outlives their chains
    std::unique_ptr<Imgo::RowProviderInterface> prepared;
    if (options.size.width > 0 || options.rotate) {
        if (options.size.width > 0)
            prepared.reset(openReducedRows(*image, options.size, state));
        // Rendered in bands, the resize and rotation are in the workers' chains.
        bool banded = false;
        if (prepared == nullptr) {
            prepared.reset(renderInBands(*image, options, threads, shared, state));
            banded = prepared != nullptr;
        }
        if (!banded)
            shared.reset();
        if (prepared == nullptr)
            prepared.reset(openRows(*image, state));
        if (prepared == nullptr)
            return fail("cannot read the pixels of " + inQuotes(options.in) +
                        (state.readMessage.empty() ? "" : ": " + state.readMessage));
        if (options.size.width > 0 && !banded) {
            // A filter that throws has taken its input with it; one that answers null leaves it.
            Imgo::RowProviderInterface* rows = prepared.release();
            try {
                Imgo::RowProviderInterface* resized =
                    Imgo::newResampleFilter(rows, options.size, options.kernel, false, true, false, nullptr);
                if (resized == nullptr) {
                    prepared.reset(rows);
                    return fail("cannot resize " + inQuotes(options.in) + ": this data model cannot be resized");
                }
                prepared.reset(resized);
            } catch (Imgo::IMGOException* e) {
                return fail("cannot resize " + inQuotes(options.in) + ": " + takeMessage(e));
            }
        }
        if (options.rotate && !banded) {
            Imgo::RowProviderInterface* rows = prepared.release();
            try {
                Imgo::RowProviderInterface* turned = Imgo::newRotateFilter(
                    rows, options.rotateDegrees * 3.14159265358979323846 / 180.0,
                    rotationFill(rows->dataModel(), options.fill), Imgo::Shear::Interpolated, false, false);
                if (turned == nullptr) {
                    prepared.reset(rows);
                    return fail("cannot rotate " + inQuotes(options.in) + ": no rotation serves its data model");
                }
                prepared.reset(turned);
            } catch (Imgo::IMGOException* e) {
                return fail("cannot rotate " + inQuotes(options.in) + ": " + takeMessage(e));
            }
        }
    }
    // A model the output cannot hold is narrowed to the nearest one it does (one warning
    // line says how), unless --strict asks for the refusal.
    std::string narrowed;
    {
        const Imgo::DataModel& source = prepared != nullptr ? prepared->dataModel() : image->dataModel();
        const Imgo::Size sourceSize = prepared != nullptr ? prepared->size() : frameSize;
        Narrowing narrowing;
        const bool needed = Narrowing::needed(codec, source, sourceSize);
        if (needed && options.strict && Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &source, sourceSize))
            return fail(format + " cannot hold the colours of " + describeModel(source) + " images (frame " +
                        std::to_string(options.frame) + " of " + inQuotes(options.in) + ")");
        if (needed && !options.strict && narrowing.plan(codec, source, sourceSize)) {
            narrowed = format + " cannot hold " + narrowing.change();
            if (prepared == nullptr) {
                prepared.reset(openRows(*image, state));
                if (prepared == nullptr)
                    return fail("cannot read the pixels of " + inQuotes(options.in) +
                                (state.readMessage.empty() ? "" : ": " + state.readMessage));
            }
            prepared.reset(narrowing.apply(prepared.release()));
            if (prepared == nullptr)
                return fail("cannot convert the pixels of " + inQuotes(options.in) + " to " + format +
                            (state.readMessage.empty() ? "" : ": " + state.readMessage));
        }
    }
    const Imgo::DataModel& model = prepared != nullptr ? prepared->dataModel() : image->dataModel();
    const Imgo::Size size = prepared != nullptr ? prepared->size() : frameSize;
    if (!Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &model, size))
        return fail(format + " cannot hold " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                    " images of this data model (frame " + std::to_string(options.frame) + " of " +
                    inQuotes(options.in) + ")");

    // A codec that writes streams writes through the host, which then knows the system's
    // reason for a failed write; another creates the temporary file by its name.
    // A placement goes into side files beside OUT, which only a writer given a path writes.
    const bool sideFiles = sideFilesNameable(options.out);
    const bool throughStream = streams(codec) && !(sideFiles && hasPlacement(*image));
    OutputFile output;
    reason = output.create(options.out, options.force, throughStream);
    if (!reason.empty())
        return fail(reason);

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    ProgressBar bar(!options.quiet && terminal && (long long)size.width * size.height >= kPixelsForProgress, state);
    int copied = 0;
    std::vector<std::string> refused;
    std::string compressionWritten;
    int status = 0;
    std::string writerMessage;
    try {
        Imgo::FileWriteDescriptor writer(codec);
        if (throughStream)
            writer.setOutputStream(output.stream());
        else if (!writer.setFileSpecifier(pathSpecifier(output.temporaryPath())))
            return fail(format + " cannot write to " + inQuotes(options.out));
        writer.createImageFrame(model, size);
        const std::string defaultCompression = selectedCompression(writer);
        refused = copyProperties(*image, writer, copied);
        std::string chosen;
        reason = applyWriterChoices(writer, format, options.writerChoices, chosen);
        if (!reason.empty())
            return usageError(self, reason);
        // Said in the summary when it is not what the writer would have chosen by itself (the
        // one asked for, or the input's, copied with its properties).
        compressionWritten = chosen.empty() ? selectedCompression(writer) : chosen;
        if (compressionWritten == defaultCompression)
            compressionWritten.clear();
        // A resized or rotated frame has another geometry and other samples: what is
        // carried over describes the frame as read.
        if (options.size.width == 0 && !options.rotate)
            carryOver(*image, writer, sideFiles, nameMatches(format, "JPEG 2000"), narrowed.empty(), refused, copied);
        if (!writer.requiredPropertiesSet())
            return fail(format + " needs properties that " + inQuotes(options.in) + " does not give");

        Imgo::RowProviderInterface* rows = prepared != nullptr ? prepared.release() : openRows(*image, state);
        if (rows == nullptr)
            return fail("cannot read the pixels of " + inQuotes(options.in) +
                        (state.readMessage.empty() ? "" : ": " + state.readMessage) + untouched(output, options.out));

        const InstalledCallback installed(services, &bar);
        status = normalisedStatus(format, writer.writeImageFrame(rows), writerMessage);
        writer.closeFile();
    } catch (Imgo::IMGOException* e) {
        writerMessage = takeMessage(e);
        status = -2;
    } catch (const std::bad_alloc&) {
        writerMessage = "out of memory";
        status = -2;
    }

    const std::string temporary = output.temporaryPath();
    // The side that failed first is the one reported: a reader that gave up makes any
    // later complaint of the writer a consequence.
    if (state.readFailed || state.decodingStopped) {
        bar.endLine();
        removeSideFiles(temporary, options.out);
        output.discard();
        if (state.readFailed)
            return fail("cannot read the pixels of " + inQuotes(options.in) + ": " + state.readMessage +
                        untouched(output, options.out));
        return fail("cannot read the pixels of " + inQuotes(options.in) + ": they end after row " +
                    std::to_string(state.rowsDelivered) + " of " +
                    std::to_string(state.reducedRows > 0 ? state.reducedRows : frameSize.height) +
                    " (the file is damaged or cut short)" + untouched(output, options.out));
    }
    // What a write answers is the codec's own (0, or the frames written so far, or -1 when
    // the output could not be opened); failures during the write are thrown.
    if (status < 0) {
        bar.endLine();
        const int error = output.systemError();
        removeSideFiles(temporary, options.out);
        output.discard();
        if (error != 0)
            return fail("cannot write " + inQuotes(options.out) + ": " + std::strerror(error) +
                        untouched(output, options.out));
        if (status == -2)
            return fail("cannot write " + inQuotes(options.out) + ": the " + format + " writer failed: " +
                        writerMessage + untouched(output, options.out));
        if (status == -1)
            return fail("cannot create " + inQuotes(options.out) + untouched(output, options.out));
        return fail("the " + format + " writer failed on " + inQuotes(options.out) + " (status " +
                    std::to_string(status) + ")" + untouched(output, options.out));
    }
    if (!throughStream) {
        std::error_code error;
        if (!std::filesystem::exists(output.temporaryPath(), error)) {
            bar.endLine();
            removeSideFiles(temporary, options.out);
            return fail("the " + format + " writer wrote no file " + inQuotes(options.out));
        }
    }
    reason = output.commit();
    if (!reason.empty()) {
        bar.endLine();
        const bool replaced = output.replaces();
        removeSideFiles(temporary, options.out);
        output.discard();
        return fail(reason + (replaced ? "; " + inQuotes(options.out) + " was left as it was" : ""));
    }
    reason = moveSideFiles(temporary, options.out);
    bar.complete();
    if (!reason.empty())
        std::fprintf(stderr, "pixmere: warning: %s\n", reason.c_str());

    if (!narrowed.empty())
        std::fprintf(stderr, "pixmere: warning: %s: %s\n", inQuotes(options.out).c_str(), narrowed.c_str());

    // What the reader narrowed, when it says so.
    const std::string readerNote = readerNarrowing(*image);
    if (!readerNote.empty())
        std::fprintf(stderr, "pixmere: warning: %s: %s\n", inQuotes(options.in).c_str(), readerNote.c_str());

    // What the reader left out of the input, when the host can tell.
    if (nameMatches(formatName(image->formatCodec()), "PNG")) {
        const std::vector<std::string> lost = narrowings(scanPng(options.in));
        if (!lost.empty()) {
            std::string line = "pixmere: warning: " + inQuotes(options.in) + ":";
            for (std::size_t i = 0; i < lost.size(); ++i)
                line += (i == 0 ? " " : "; ") + lost[i];
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    if (!options.quiet) {
        std::string line = "converted " + inQuotes(options.in) + " frame " + std::to_string(options.frame) + " (" +
                           std::to_string(frameSize.width) + " x " + std::to_string(frameSize.height) + ") " +
                           (options.size.width > 0 ? "resized to " + std::to_string(options.size.width) + " x " +
                                                         std::to_string(options.size.height) + " "
                                                   : std::string()) +
                           (options.rotate ? "rotated to " + std::to_string(size.width) + " x " +
                                                 std::to_string(size.height) + " "
                                           : std::string()) +
                           "to " +
                           inQuotes(options.out) + " as " + format +
                           (compressionWritten.empty() ? std::string() : " (" + compressionWritten + " compression)") +
                           "; " + std::to_string(copied) +
                           (copied == 1 ? " property" : " properties") + " copied";
        if (!refused.empty()) {
            line += ", left out (not held by " + format + "):";
            for (std::size_t i = 0; i < refused.size(); ++i)
                line += (i == 0 ? " " : ", ") + refused[i];
        }
        std::printf("%s\n", line.c_str());
    }
    if (options.verbose)
        std::fputs(memoryLine().c_str(), stdout);
    return Success;
}

}  // namespace PixmereTool
