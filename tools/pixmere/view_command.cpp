// pixmere view: places a frame in an output raster with an image view, as a host that
// displays an image does, and writes the rows the view delivers.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codec/image_format_codec.h"
#include "band_renderer.h"
#include "commands.h"
#include "host/host_services.h"
#include "image/data_model.h"
#include "image/image.h"
#include "image/row_provider.h"
#include "output_file.h"
#include "output_format.h"
#include "runtime/exceptions.h"
#include "runtime/geometry.h"
#include "runtime/session.h"
#include "runtime/size_offset.h"
#include "transform/image_view.h"

namespace PixmereTool {

namespace {

// Filled by parseView and read by runView. The defaults show the image unscaled and unturned at
// the raster's corner.
struct ViewOptions {
    std::string in;
    std::string out;
    Imgo::Size size;
    double originX = 0.0;
    double originY = 0.0;
    double scale = 1.0;
    double degrees = 0.0;
    bool mirror = false;
    bool region = false;
    Imgo::Offset regionOffset;
    Imgo::Size regionSize;
    // Value 5 is "lanczos3" in the table of kernelNamed.
    Imgo::Resample::FilterTypes kernel = Imgo::Resample::FilterTypes(5);
    std::string format;  // --format: the output's format by name, else by OUT's extension
    bool force = false;
    bool quiet = false;
    bool placed = false;  // --origin or --scale given
};

// The whole text must be one finite number: trailing characters, blanks, a leading plus, "inf" and
// "nan" are all refused.
bool parseDouble(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end && std::isfinite(value);
}

// Accepts negative numbers; the callers check the range.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// "a<sep>b<sep>...": count numbers.
bool parseList(const std::string& text, char separator, std::vector<std::string>& parts, std::size_t count)
{
    // An empty field is kept as an empty part, so "10,,20" has three parts, and an empty part then
    // fails in the number parsers. The answer only tells whether the count is right.
    parts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts.size() == count;
}

// The position in the table is the enum value, so the names must stay in the order of FilterTypes.
bool kernelNamed(const std::string& name, Imgo::Resample::FilterTypes& kernel)
{
    static const char* const names[] = {"nearest", "triangle", "cubic",   "bell",
                                        "bspline", "lanczos3", "mitchell"};
    for (int i = 0; i < 7; ++i)
        if (name == names[i]) {
            kernel = Imgo::Resample::FilterTypes(i);
            return true;
        }
    return false;
}

// Returns an empty string or the reason for a usage error. Options and files may come in any
// order, and a repeated option takes its last value.
std::string parseView(const Arguments& arguments, ViewOptions& options)
{
    std::vector<std::string> files;
    std::vector<std::string> parts;
    bool optionsEnded = false;  // after "--" every argument is a file
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // The first "--" is swallowed; a second one is taken as a file name.
        if (optionsEnded || a == "--") {
            if (optionsEnded)
                files.push_back(a);
            optionsEnded = true;
            continue;
        }
        const bool valued = a == "--size" || a == "--origin" || a == "--scale" || a == "--rotate" ||
                            a == "--region" || a == "--kernel" || a == "--format";
        // Checked before the index moves on. The value is taken whatever it looks like, so
        // "--origin -5,10" works although it starts with a dash.
        if (valued && i + 1 >= arguments.size())
            return a + " needs a value";
        const std::string value = valued ? arguments[++i] : std::string();
        if (a == "--size") {
            // The tests run left to right, so parts is indexed only once its count is known. The
            // product is taken in long long because 65536 x 65536 would overflow an int; 32768 x
            // 32768 is exactly 2^30 and passes.
            if (!parseList(value, 'x', parts, 2) || !parseInt(parts[0], options.size.width) ||
                !parseInt(parts[1], options.size.height) || options.size.width < 1 || options.size.height < 1 ||
                (long long)options.size.width * options.size.height > (1LL << 30))
                return "--size takes WxH, two positive whole numbers (at most 2^30 pixels)";
        } else if (a == "--format") {
            options.format = value;
        } else if (a == "--origin") {
            options.placed = true;
            if (!parseList(value, ',', parts, 2) || !parseDouble(parts[0], options.originX) ||
                !parseDouble(parts[1], options.originY))
                return "--origin takes X,Y, two numbers";
        } else if (a == "--scale") {
            options.placed = true;
            if (!parseDouble(value, options.scale) || !(options.scale > 0.0) || options.scale > 1e6)
                return "--scale takes a positive number";
        } else if (a == "--rotate") {
            if (!parseDouble(value, options.degrees) || std::fabs(options.degrees) > 1e6)
                return "--rotate takes a number of degrees";
        } else if (a == "--region") {
            // Only signs are checked here, since the image is not open yet and its size is
            // unknown.
            if (!parseList(value, ',', parts, 4) || !parseInt(parts[0], options.regionOffset.x) ||
                !parseInt(parts[1], options.regionOffset.y) || !parseInt(parts[2], options.regionSize.width) ||
                !parseInt(parts[3], options.regionSize.height) || options.regionOffset.x < 0 ||
                options.regionOffset.y < 0 || options.regionSize.width < 1 || options.regionSize.height < 1)
                return "--region takes X,Y,W,H: a corner of whole numbers and a positive size";
            options.region = true;
        } else if (a == "--kernel") {
            if (!kernelNamed(value, options.kernel))
                return "unknown kernel '" + value + "'";
        } else if (a == "--mirror") {
            options.mirror = true;
        } else if (a == "--force") {
            options.force = true;
        } else if (a == "--quiet") {
            options.quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A single "-" is not an option and counts as a file name.
            return "unknown option " + a;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return files.size() < 2 ? "IN and OUT are needed" : "too many arguments";
    // Tested after the loop because --size may stand anywhere among the arguments.
    if (options.size.width < 1)
        return "--size WxH is needed";
    options.in = files[0];
    options.out = files[1];
    return {};
}

}  // namespace

// Checks the arguments, opens the input and picks the writer before any rendering. Inside the try
// block it builds the view, its rows and the writer. Failures of the writer and exceptions become
// a negative status, handled in one place after the block, and the output is committed only when
// the status is not negative.
int runView(const Arguments& arguments)
{
    const Command& self = command("view");
    ViewOptions options;
    // parseView refuses options it does not know, so the thread option is handled first, on a copy
    // of the arguments.
    Arguments remaining = arguments;
    int threads = 1;
    const std::string threadsProblem = takeThreadsOption(remaining, threads);
    if (!threadsProblem.empty())
        return usageError(self, threadsProblem);
    const std::string problem = parseView(remaining, options);
    if (!problem.empty())
        return usageError(self, problem);
    if (startToolkit() == nullptr)
        return Failure;
    std::string reason;
    std::unique_ptr<Imgo::FileReadDescriptor> file = openImageFile(options.in, reason);
    if (file == nullptr)
        return fail(reason);
    const Imgo::ImageFormatCodec* codec = chooseWriter(options.out, options.format, reason);
    if (codec == nullptr)
        return fail(reason);
    const std::string format = formatName(codec);
    // Decides both how the output is created and where the writer sends its bytes; the two must
    // agree.
    const bool throughStream = streams(codec);

    // Declared outside the try block, as are the status and message, so that the output can still
    // be discarded or committed after an exception.
    OutputFile output;
    std::string writerMessage;
    int status = 0;
    Imgo::Size shown;
    try {
        Imgo::Image image(*file, Imgo::DataModel::TileAuto);
        Imgo::ImageView view(image, options.size);
        if (options.region)
            view.setRegionOfInterest(options.regionSize, options.regionOffset);
        // The image as displayed: mirrored within its own extent, scaled, then turned
        // clockwise about its first corner, which sits at the origin.
        // A region shown without --origin or --scale fills the raster: scaled to fit inside it,
        // its corner at the raster's.
        double scale = options.scale;
        Imgo::Point2d origin(options.originX, options.originY);
        if (options.region && !options.placed) {
            // The smaller ratio keeps both sides inside. A region of 200 x 100 at (50, 20) in a
            // 400 x 400 raster gives min(2, 4) = 2.
            scale = std::min(double(options.size.width) / options.regionSize.width,
                             double(options.size.height) / options.regionSize.height);
            // Moves the region's corner to the raster's: with the numbers above the origin becomes
            // (-100, -40).
            origin = Imgo::Point2d(-options.regionOffset.x * scale, -options.regionOffset.y * scale);
        }
        Imgo::Vector2d x = view.xAxis() * scale;
        Imgo::Vector2d y = view.yAxis() * scale;
        // The rotation takes radians.
        const double angle = options.degrees * 3.14159265358979323846 / 180.0;
        x.rotate(angle);
        y.rotate(angle);
        // Starts from the far end of the x edge and runs back, so the image keeps its place:
        // origin (0, 0) with x (100, 0) becomes (100, 0) with (-100, 0). This has to follow the
        // turn, because the origin must move along the edge as turned.
        if (options.mirror) {
            origin = origin + x;
            x = -x;
        }
        view.setByVectors(origin, x, y);
        std::unique_ptr<Imgo::RowProviderInterface> rows(
            view.getViewedImageData(options.kernel, false, Imgo::ImageView::InterpolatedRotation));
        // No rows means that the placement leaves nothing to show. No output has been created at
        // this point.
        if (rows == nullptr)
            return fail("nothing of " + inQuotes(options.in) + " lies in the view");
        // More workers render the same chain in bands, each over its own reads of the image.
        const int bandRows = bandRowsFor(rows->bytesPerRow(), tileRowHeight(image) * options.scale);
        const int workers = workersWithinBudget(image, threads, bandBytesPerWorker(bandRows, rows->bytesPerRow()));
        // A view no taller than one band has nothing to share out and keeps its single chain.
        if (workers > 1 && rows->size().height > bandRows) {
            std::vector<std::unique_ptr<Imgo::RowProviderInterface>> chains;
            // The chain already made becomes the first worker's. Others are added until there are
            // enough or one comes back null; that one is dropped, so at least the first remains.
            chains.push_back(std::move(rows));
            while (int(chains.size()) < workers && chains.back() != nullptr)
                chains.emplace_back(
                    view.getViewedImageData(options.kernel, false, Imgo::ImageView::InterpolatedRotation));
            if (chains.back() == nullptr)
                chains.pop_back();
            // The renderer stands in for the single chain, so the code below treats both cases
            // alike.
            rows.reset(newBandRenderer(std::move(chains), bandRows));
        }
        // Size of the rows delivered, used for the frame and for the closing message in place of
        // the requested size.
        shown = rows->size();
        // Held by reference, so its uses must stay ahead of the release of rows below.
        const Imgo::DataModel& model = rows->dataModel();
        // Asked before the output is created, so a view that the format cannot hold leaves nothing
        // to clean up.
        if (!Imgo::FileWriteDescriptor::isCompatibleFormatCodec(codec, &model, shown))
            return fail(format + " cannot hold this view's data model");
        reason = output.create(options.out, options.force, throughStream);
        if (!reason.empty())
            return fail(reason);
        Imgo::FileWriteDescriptor writer(codec);
        // A codec without a streaming writer creates its file by name, and it is given the
        // temporary path, not OUT.
        if (throughStream)
            writer.setOutputStream(output.stream());
        else if (!writer.setFileSpecifier(pathSpecifier(output.temporaryPath())))
            return fail(format + " cannot write to " + inQuotes(options.out));
        writer.createImageFrame(model, shown);
        if (!writer.requiredPropertiesSet())
            return fail(format + " needs properties that a view does not give");
        // rows gives up its pointer here and is null afterwards. The raw status goes through
        // normalisedStatus because the TIFF writer answers a frame count, so that a negative value
        // alone means failure.
        status = normalisedStatus(format, writer.writeImageFrame(rows.release()), writerMessage);
        // Closed inside the try block, so that an exception thrown while closing also counts as a
        // failed write.
        writer.closeFile();
    } catch (Imgo::IMGOException* e) {
        // The toolkit throws exceptions by pointer, hence the catch by pointer.
        writerMessage = takeMessage(e);
        status = -2;
    } catch (const std::bad_alloc&) {
        writerMessage = "out of memory";
        status = -2;
    }
    if (status < 0) {
        // Read before discard, whose own work could change it. A system error is reported ahead of
        // the writer's message because it names the underlying cause.
        const int error = output.systemError();
        output.discard();
        if (error != 0)
            return fail("cannot write " + inQuotes(options.out) + ": " + std::strerror(error));
        return fail("cannot write " + inQuotes(options.out) + ": the " + format + " writer failed" +
                    (writerMessage.empty() ? " (status " + std::to_string(status) + ")" : ": " + writerMessage));
    }
    // The write is not finished until the commit succeeds; if it fails, the output is discarded
    // and its reason reported.
    reason = output.commit();
    if (!reason.empty()) {
        output.discard();
        return fail(reason);
    }
    if (!options.quiet)
        std::printf("viewed %s as %d x %d in %s\n", inQuotes(options.in).c_str(), shown.width, shown.height,
                    inQuotes(options.out).c_str());
    return Success;
}

}  // namespace PixmereTool
