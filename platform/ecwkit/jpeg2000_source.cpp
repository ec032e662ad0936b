/*
 * Decodes JPEG 2000 files and bare codestreams through OpenJPEG and hands out a chosen view one
 * line at a time. openJpeg2000 checks the signature, then readHeader fills the info record from
 * the main header and looks for a placement in the boxes or the world file. setView picks a
 * resolution and the region; readLine and readLine16 map each output row to a row of the reduced
 * grid, and loadStrip decodes the strip that holds it if the current one does not. A view must be
 * set before the first line, and lines come top down until the next setView. The source borrows
 * the caller's stream, which must outlive it, and header parsing and box walks move that stream's
 * position.
 */
#include "ecwkit/jpeg2000_source.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "ecwkit/jpeg2000_encoder.h"
#include "ecwkit/ncs_stream.h"
#include "runtime/world_file_terms.h"

namespace EcwKit {
namespace {

// In bytes, 512 MiB at the start. It is read again for each strip, so a change takes effect at the
// next one loaded.
std::atomic<std::int64_t> g_memoryLimit{std::int64_t(512) << 20};
// 0 leaves the number of threads to startDecoder, which goes by the processor count.
std::atomic<int> g_threads{0};

// OpenJPEG holds samples as 32-bit integers and needs about as much again for the
// tile's working buffers.
constexpr std::int64_t kBytesPerSampleInDecode = 8;
// Sub-strips of an oversized tile row keep to whole code-block rows where they can.
constexpr std::int64_t kStripRowAlignment = 64;
// The side-file reader's limit on a world file.
constexpr std::size_t kMaxWorldFileBytes = 32767;
// A placement box larger than this is not read (a GML root instance is a few KiB).
constexpr std::int64_t kMaxGeorefBoxBytes = std::int64_t(4) << 20;
// Boxes looked at in all while looking for the placement boxes, and association levels.
constexpr int kMaxGeorefBoxesWalked = 4096;
constexpr int kMaxAssociationDepth = 4;

// Installed for OpenJPEG's info, warning and error messages alike; failures reach the caller
// through the return values instead.
void quiet(const char*, void*) {}

// OpenJPEG expects all ones, not 0, at the end of the data, so both an empty and a failed read are
// turned into that value.
OPJ_SIZE_T readStream(void* buffer, OPJ_SIZE_T bytes, void* user)
{
    auto* stream = static_cast<CNCSJPCFileIOStream*>(user);
    const std::int64_t got = stream->Read(buffer, static_cast<std::int64_t>(bytes));
    return got <= 0 ? static_cast<OPJ_SIZE_T>(-1) : static_cast<OPJ_SIZE_T>(got);
}

// Reports the whole distance as skipped or -1, since the seek either succeeds or fails as a unit.
OPJ_OFF_T skipStream(OPJ_OFF_T bytes, void* user)
{
    auto* stream = static_cast<CNCSJPCFileIOStream*>(user);
    return stream->Seek(bytes, StreamOrigin::Current) ? bytes : -1;
}

OPJ_BOOL seekStream(OPJ_OFF_T position, void* user)
{
    auto* stream = static_cast<CNCSJPCFileIOStream*>(user);
    return stream->Seek(position, StreamOrigin::Start) ? OPJ_TRUE : OPJ_FALSE;
}

// Rounds up for a value of 0 or more and a positive divisor, as the JPEG 2000 grid does when it is
// reduced: 1001 columns at a quarter of the size are (1001 + 3) / 4 = 251.
std::int64_t ceilDiv(std::int64_t value, std::int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// OpenJPEG keeps a decoded component's origin at full resolution; its samples start
// at the origin reduced by the component's factor.
std::int64_t reducedOrigin(OPJ_UINT32 origin, OPJ_UINT32 factor)
{
    // An origin of 5 at factor 2 becomes ceil(5 / 4) = 2. The test keeps the shift within a small
    // range whatever the factor.
    return factor >= 32 ? 0 : ceilDiv(origin, std::int64_t(1) << factor);
}

// One OpenJPEG decoder with its stream and image.
struct Decoder {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;

    // The struct owns three raw OpenJPEG handles, so a copy would free them twice.
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { reset(); }

    // May be called at any stage of a partly built decoder, and repeatedly: each handle is tested
    // before it is freed and cleared afterwards.
    void reset()
    {
        if (image != nullptr)
            opj_image_destroy(image);
        if (codec != nullptr)
            opj_destroy_codec(codec);
        if (stream != nullptr)
            opj_stream_destroy(stream);
        image = nullptr;
        codec = nullptr;
        stream = nullptr;
    }
    // Goes by the codec alone, so it is also true after a start that failed halfway; loadStrip
    // therefore resets the decoder on such a failure.
    bool active() const { return codec != nullptr; }
};

// Creates the decoder at the given reduction and reads the main header.
CNCSError startDecoder(Decoder& decoder, CNCSJPCFileIOStream& source, bool jp2, std::uint32_t reduction)
{
    decoder.reset();
    // The signature check, the box walks and earlier decoders all leave the stream somewhere else,
    // while OpenJPEG has to begin at the first byte.
    if (!source.Seek(0, StreamOrigin::Start))
        return CNCSError(Status::SeekFailed, "The codestream could not be positioned.");
    decoder.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (decoder.codec == nullptr)
        return CNCSError(Status::DecodeFailed, "No JPEG 2000 decoder.");
    opj_set_info_handler(decoder.codec, quiet, nullptr);
    opj_set_warning_handler(decoder.codec, quiet, nullptr);
    opj_set_error_handler(decoder.codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // Drops this many of the finest resolution levels, so each side shrinks by 2^reduction.
    parameters.cp_reduce = reduction;
    if (!opj_setup_decoder(decoder.codec, &parameters))
        return CNCSError(Status::DecodeFailed, "The JPEG 2000 decoder could not be set up.");
    // Partial bit streams fail instead of decoding with cells missing.
    opj_decoder_set_strict_mode(decoder.codec, OPJ_TRUE);
    // hardware_concurrency may report 0, which the clamp turns into 1; a machine with 16
    // processors gets 8 threads unless a number was set.
    const int threads = g_threads.load() > 0 ? g_threads.load()
                                              : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Threads have to be set between the decoder's setup and the reading of the header.
    if (threads > 1 && opj_has_thread_support())
        opj_codec_set_threads(decoder.codec, threads);
    decoder.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (decoder.stream == nullptr)
        return CNCSError(Status::DecodeFailed, "No JPEG 2000 stream.");
    opj_stream_set_read_function(decoder.stream, readStream);
    opj_stream_set_skip_function(decoder.stream, skipStream);
    opj_stream_set_seek_function(decoder.stream, seekStream);
    // No release function is given, so destroying the OpenJPEG stream leaves the caller's stream
    // open.
    opj_stream_set_user_data(decoder.stream, &source, nullptr);
    // OpenJPEG cannot ask the callbacks for a size and needs it to know how many bytes are left.
    opj_stream_set_user_data_length(decoder.stream, static_cast<OPJ_UINT64>(source.Size()));
    if (!opj_read_header(decoder.stream, decoder.codec, &decoder.image) || decoder.image == nullptr)
        return CNCSError(Status::InvalidCodestream, "The JPEG 2000 header is not valid.");
    return CNCSError();
}

// Parses a world file by the rule of the toolkit's side-file reader: x cell size, two
// rotation terms, y cell size and the centre of the upper-left cell.
bool readWorldFile(const std::string& path, double (&terms)[6])
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // One byte more than the limit is asked for, so a file of 32768 bytes or more shows itself by
    // a count above the limit without its size being queried.
    std::string text(kMaxWorldFileBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    const std::size_t got = std::size_t(in.gcount());
    // The side-file reader refuses a world file larger than this too.
    if (got == 0 || got > kMaxWorldFileBytes)
        return false;
    text.resize(got);
    return Imgo::readWorldFileTerms(text, terms);
}

// The boxes inside a JP2 file that may place it: the GeoJP2 box (after its UUID), the
// XML of a GML root instance, and the datum and projection texts of our own writer.
struct GeorefBoxes {
    std::string geoJp2;
    std::string gml;
    std::string texts;
};

const unsigned char kGeoJp2Uuid[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                       0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};

// All or nothing for the caller: false means the buffer may be partly filled and must not be used.
// The stream is left behind the last byte read.
bool readAt(CNCSJPCFileIOStream& stream, std::int64_t offset, void* buffer, std::int64_t count)
{
    if (!stream.Seek(offset, StreamOrigin::Start))
        return false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Read may deliver fewer bytes than asked, so the rest is requested until the count is met or
    // nothing more comes.
    while (count > 0) {
        const std::int64_t got = stream.Read(bytes, count);
        if (got <= 0)
            return false;
        bytes += got;
        count -= got;
    }
    return true;
}

// A payload read whole, or nothing when it is larger than a placement needs.
void readPayload(CNCSJPCFileIOStream& stream, std::int64_t offset, std::int64_t size, std::string& out)
{
    // Leaves out as it was, so the caller's emptiness test lets a later box of the same kind fill
    // it.
    if (size <= 0 || size > kMaxGeorefBoxBytes)
        return;
    // Reads into a local string first, so that a read that breaks off does not leave half a
    // payload in out.
    std::string bytes(std::size_t(size), '\0');
    if (readAt(stream, offset, bytes.data(), size))
        out = std::move(bytes);
}

// The channels a JP2 file's channel definition box (inside its header box) names as
// opacity, plain or premultiplied; OpenJPEG reports them only after decoding.
std::vector<bool> opacityChannels(CNCSJPCFileIOStream& stream, std::uint32_t channels)
{
    std::vector<bool> opacity(channels, false);
    // One loop serves two levels: at the header box, end shrinks to that box and at moves only
    // past its 8-byte header, so the next round looks at its first child.
    std::int64_t at = 0, end = stream.Size();
    for (int budget = kMaxGeorefBoxesWalked; at + 8 <= end && budget > 0; --budget) {
        unsigned char header[8];
        if (!readAt(stream, at, header, 8))
            break;
        // Box lengths are big-endian and count the header itself, hence the minimum of 8, which
        // also makes the walk advance.
        const std::uint64_t length = (std::uint64_t(header[0]) << 24) | (std::uint64_t(header[1]) << 16) |
                                     (std::uint64_t(header[2]) << 8) | header[3];
        // Extended and open-ended lengths do not occur before the header box is done.
        if (length < 8 || length > std::uint64_t(end - at))
            break;
        const std::string type(reinterpret_cast<const char*>(header) + 4, 4);
        if (type == "jp2h") {
            end = at + std::int64_t(length);
            at += 8;
            continue;
        }
        // 8 bytes of box header and the 2-byte entry count must be there before the count is read.
        if (type == "cdef" && length >= 10) {
            unsigned char count[2];
            if (!readAt(stream, at + 8, count, 2))
                break;
            const std::uint32_t entries = (std::uint32_t(count[0]) << 8) | count[1];
            // Each entry takes 6 bytes: 4 entries need 4 * 6 + 10 = 34. A count that does not fit
            // its box ends the search with no channel marked.
            if (std::uint64_t(entries) * 6 + 10 > length)
                break;
            std::vector<unsigned char> table(std::size_t(entries) * 6);
            if (entries > 0 && !readAt(stream, at + 10, table.data(), std::int64_t(table.size())))
                break;
            // An entry is three big-endian 16-bit numbers: channel, type and association. Type 1
            // is opacity and 2 is premultiplied opacity; the association is not looked at.
            for (std::uint32_t i = 0; i < entries; ++i) {
                const unsigned char* e = table.data() + 6 * i;
                const std::uint32_t channel = (std::uint32_t(e[0]) << 8) | e[1];
                const std::uint32_t kind = (std::uint32_t(e[2]) << 8) | e[3];
                // The channel number comes from the file, so it is compared with the component
                // count before it indexes the list.
                if (channel < channels && (kind == 1 || kind == 2))
                    opacity[channel] = true;
            }
            break;
        }
        at += std::int64_t(length);
    }
    return opacity;
}

// Walks the boxes of [start, end): the top level, and association boxes down to a few
// levels. A box that does not fit its parent ends the walk of that parent; budget caps
// the boxes looked at, so a hostile file costs little.
void findGeorefBoxes(CNCSJPCFileIOStream& stream, std::int64_t start, std::int64_t end, int depth,
                     GeorefBoxes& found, int& budget)
{
    // True for just the one box after a matching label: an XML box counts as the root instance
    // only when it follows that label directly.
    bool afterRootLabel = false;
    for (std::int64_t at = start; at + 8 <= end && budget > 0; --budget) {
        unsigned char header[16];
        if (!readAt(stream, at, header, 8))
            return;
        std::uint64_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = (length << 8) | header[i];
        std::int64_t headerSize = 8;
        // A length of 1 announces a 64-bit length in the next 8 bytes, and 0 means the box runs to
        // the end of its parent.
        if (length == 1) {
            if (at + 16 > end || !readAt(stream, at + 8, header + 8, 8))
                return;
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | header[i];
            headerSize = 16;
        } else if (length == 0) {
            length = std::uint64_t(end - at);
        }
        // Also guarantees that at moves forward each round and that size below is not negative.
        // The comparison is unsigned because a 64-bit length from the file may exceed the signed
        // range.
        if (length < std::uint64_t(headerSize) || length > std::uint64_t(end - at))
            return;
        const std::string type(reinterpret_cast<const char*>(header) + 4, 4);
        const std::int64_t payload = at + headerSize;
        const std::int64_t size = std::int64_t(length) - headerSize;
        const bool rootLabel = afterRootLabel;
        afterRootLabel = false;
        // Only top-level boxes are considered, and the first payload of each kind that can be read
        // wins over later ones.
        if (type == "uuid" && depth == 0 && size >= 16) {
            unsigned char uuid[16];
            if (readAt(stream, payload, uuid, 16)) {
                if (std::memcmp(uuid, kGeoJp2Uuid, 16) == 0 && found.geoJp2.empty())
                    readPayload(stream, payload + 16, size - 16, found.geoJp2);
                else if (std::memcmp(uuid, kGeoTextBoxUuid, 16) == 0 && found.texts.empty())
                    readPayload(stream, payload + 16, size - 16, found.texts);
            }
        } else if (type == "asoc" && depth < kMaxAssociationDepth) {
            // Recursion shares the budget by reference, so nested boxes count against the same
            // total as the top level.
            findGeorefBoxes(stream, payload, payload + size, depth + 1, found, budget);
        } else if (type == "lbl " && depth > 0) {
            static const char kRootInstance[] = "gml.root-instance";
            char label[sizeof kRootInstance] = {};
            const std::int64_t wanted = std::int64_t(sizeof kRootInstance) - 1;
            // The label has 17 characters; a box of 18 bytes is accepted too, for writers that add
            // a terminator. Only the first 17 are compared.
            afterRootLabel = (size == wanted || (size == wanted + 1)) && readAt(stream, payload, label, wanted) &&
                             std::memcmp(label, kRootInstance, std::size_t(wanted)) == 0;
        } else if (type == "xml " && rootLabel && found.gml.empty()) {
            readPayload(stream, payload, size, found.gml);
        }
        at += std::int64_t(length);
    }
}

// Sampling steps on the reference grid: with dx = 2 a component has one sample for every two
// columns, as subsampled chroma does.
struct Component {
    std::uint32_t dx = 1;
    std::uint32_t dy = 1;
};

// Holds at most one decoded strip, so memory follows the strip's size and not the image's.
// readHeader comes first; setView can then be called again at will, and each call starts over at
// the view's top line.
class Jpeg2000Source final : public ViewSource {
public:
    Jpeg2000Source(CNCSJPCFileIOStream& stream, bool jp2) : stream_(stream), jp2_(jp2) {}

    CNCSError readHeader(const std::string& worldFile);
    // The placement from the first of the georeference sources that gives one.
    void readGeoreference(const std::string& worldFile);

    FileType fileType() const override { return FileType::Jpeg2000; }
    NCSFileViewFileInfoEx& info() override { return info_; }
    CNCSError setView(const std::uint32_t* bands, std::uint32_t bandCount, const ViewRegion& region) override;
    CNCSError readLine(std::uint8_t* const* bandLines) override;
    CNCSError readLine16(std::uint16_t* const* bandLines) override;

private:
    // Takes a row of the reduced grid inside the view and decodes the strip around it, then
    // rebuilds columns_. After a failed decode no strip is valid and the next call starts a new
    // decoder.
    CNCSError loadStrip(std::int64_t row);
    // The samples of a component's strip row.
    const OPJ_INT32* stripSamples(std::uint32_t component, std::int64_t row) const;
    // The view's row on the reduced grid for the next line; loads its strip.
    CNCSError nextLineRow(std::int64_t& row);
    void sampleBand(std::uint32_t component, std::int64_t row, std::uint8_t* out) const;
    void sampleBand16(std::uint32_t component, std::int64_t row, std::uint16_t* out) const;

    CNCSJPCFileIOStream& stream_;
    // True for a file made of boxes, false for a bare codestream, which can be placed by a world
    // file only.
    bool jp2_;

    // The image on the reference grid, its tiles and components.
    std::int64_t imageX0_ = 0, imageY0_ = 0, imageX1_ = 0, imageY1_ = 0;
    // First row of the tile grid on the reference grid, which may lie above the image, and the
    // nominal tile height at full resolution.
    std::int64_t tileY0_ = 0, tileHeight_ = 1;
    bool singleTile_ = false;
    // The strongest reduction that the components share; setView never goes beyond it.
    std::uint32_t maxReduction_ = 0;
    std::vector<Component> components_;
    // The largest vertical sampling step; sub-strips are kept to multiples of it where possible.
    std::uint32_t maxDy_ = 1;
    // Set from the header and again after each decode, when the colour space is known for JP2
    // files too.
    bool sycc_ = false;

    NCSFileViewFileInfoEx info_;
    // info_ points into these strings, so they must not change without the pointers being set
    // again.
    std::string datum_ = "RAW", projection_ = "RAW";
    // info_.bands points at this table and each entry's description points into descriptions_, so
    // neither may be resized once readHeader has filled them.
    std::vector<NCSFileBandInfo> bandTable_;
    std::vector<std::string> descriptions_;

    // The view, on the reference grid reduced by 2^reduction_.
    std::vector<std::uint32_t> viewBands_;
    ViewRegion region_;
    std::uint32_t reduction_ = 0;
    // Half-open bounds, [viewX0_, viewX1_) and [viewY0_, viewY1_), with at least one column and
    // row.
    std::int64_t viewX0_ = 0, viewX1_ = 0, viewY0_ = 0, viewY1_ = 0;
    // Counts output lines, not image rows, and advances only after a line has been delivered in
    // full.
    std::uint32_t nextRow_ = 0;
    bool viewSet_ = false;

    // The decoded strip: reduced rows [stripY0_, stripY1_).
    Decoder strip_;
    bool stripValid_ = false;
    std::int64_t stripY0_ = 0, stripY1_ = 0;
    std::uint32_t stripReduction_ = 0;
    // Per component, the strip column of each output column.
    std::vector<std::vector<std::int32_t>> columns_;
    // Three output lines end to end: luma and the two chroma bands, overwritten in place by red,
    // green and blue.
    std::vector<std::uint8_t> scratch_;
};

CNCSError Jpeg2000Source::readHeader(const std::string& worldFile)
{
    // Serves the header only and is freed on return; loadStrip starts its own decoder once the
    // reduction is known.
    Decoder header;
    CNCSError status = startDecoder(header, stream_, jp2_, 0);
    if (!status.ok())
        return status;
    const opj_image_t& image = *header.image;
    if (image.numcomps == 0 || image.numcomps > 16384 || image.comps == nullptr || image.x1 <= image.x0 ||
        image.y1 <= image.y0)
        return CNCSError(Status::InvalidCodestream, "The JPEG 2000 header is not valid.");
    imageX0_ = image.x0;
    imageY0_ = image.y0;
    imageX1_ = image.x1;
    imageY1_ = image.y1;
    const std::int64_t width = imageX1_ - imageX0_;
    const std::int64_t height = imageY1_ - imageY0_;
    const std::int64_t bands = image.numcomps;
    // With each side held to 2^24 first, width * height stays within 2^48 and cannot overflow.
    // Bands are at least 1 here, so the division is defined.
    if (width > (std::int64_t(1) << 24) || height > (std::int64_t(1) << 24) ||
        width * height > kMaxImageSamples / bands)
        return CNCSError(Status::ImageTooLarge, "The image is larger than the kit decodes.");
    // The narrowest strip is one row of the full width.
    if (width * bands * kBytesPerSampleInDecode > decodeMemoryLimit())
        return CNCSError(Status::ImageTooLarge, "One row of the image exceeds the decode memory limit.");

    components_.resize(image.numcomps);
    bandTable_.resize(image.numcomps);
    descriptions_.resize(image.numcomps);
    std::int64_t precisionBits = 0;
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        // Later code relies on these ranges: dx and dy are divisors, a precision of 0 would give a
        // negative shift and a zero maximum in sampleBand, and OpenJPEG hands samples over as
        // 32-bit integers.
        if (comp.dx == 0 || comp.dy == 0 || comp.dx > 255 || comp.dy > 255 || comp.prec == 0 || comp.prec > 31)
            return CNCSError(Status::InvalidCodestream, "A JPEG 2000 component is not valid.");
        components_[c] = Component{comp.dx, comp.dy};
        maxDy_ = std::max(maxDy_, comp.dy);
        bandTable_[c].bits = static_cast<std::uint8_t>(comp.prec);
        bandTable_[c].isSigned = comp.sgnd ? 1 : 0;
        precisionBits += comp.prec;
    }
    sycc_ = image.color_space == OPJ_CLRSPC_SYCC && image.numcomps >= 3;
    const bool rgb = image.numcomps >= 3;
    static const char* const kRgbNames[] = {"Red", "Green", "Blue"};
    // A fourth band is named alpha only when the file says it is opacity, so that readers
    // can keep it as alpha (and keep other fourth bands out of the pixels' alpha).
    const std::vector<bool> opacity = jp2_ ? opacityChannels(stream_, image.numcomps) : std::vector<bool>(image.numcomps);
    // Five components whose fourth is not opacity are named Red, Green, Blue, Band 4 and Band 5.
    // With two components the second is named alpha without asking the opacity list.
    for (std::uint32_t c = 0; c < image.numcomps; ++c) {
        if (rgb && c < 3)
            descriptions_[c] = kRgbNames[c];
        else if (rgb && c == 3 && opacity[3])
            descriptions_[c] = "Alpha";
        else if (!rgb && c == 0)
            descriptions_[c] = "Greyscale";
        else if (!rgb && c == 1)
            descriptions_[c] = "Alpha";
        else
            descriptions_[c] = "Band " + std::to_string(c + 1);
        // The vector already has its final size, so the pointer stays good; growing it now would
        // move the strings.
        bandTable_[c].description = descriptions_[c].c_str();
    }

    // OpenJPEG allocates this record for the caller; the few values needed are copied out before
    // it is destroyed below.
    opj_codestream_info_v2_t* layout = opj_get_cstr_info(header.codec);
    if (layout == nullptr)
        return CNCSError(Status::InvalidCodestream, "The JPEG 2000 tiles are not valid.");
    // Starts at the format's maximum of 32 decomposition levels plus the base, and is lowered to
    // the smallest count found.
    std::uint32_t resolutions = 33;
    // The component with the fewest resolutions decides, since one reduction is applied to all of
    // them.
    if (layout->m_default_tile_info.tccp_info != nullptr)
        for (std::uint32_t c = 0; c < std::min(layout->nbcomps, image.numcomps); ++c)
            resolutions = std::min(resolutions, layout->m_default_tile_info.tccp_info[c].numresolutions);
    tileY0_ = layout->ty0;
    tileHeight_ = layout->tdy;
    singleTile_ = layout->tw == 1 && layout->th == 1;
    opj_destroy_cstr_info(&layout);
    if (resolutions == 0 || resolutions > 33 || tileHeight_ == 0)
        return CNCSError(Status::InvalidCodestream, "The JPEG 2000 tiles are not valid.");
    // Six resolutions allow a reduction of up to 5, which is 1/32 of each side.
    maxReduction_ = resolutions - 1;

    info_ = NCSFileViewFileInfoEx();
    info_.width = static_cast<std::uint32_t>(width);
    info_.height = static_cast<std::uint32_t>(height);
    info_.bandCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(image.numcomps, 65535));
    info_.colorSpace = rgb ? ColorSpace::Rgb : ColorSpace::Greyscale;
    info_.bands = bandTable_.data();
    // An image of 4000 x 3000 with three 8-bit bands is 36,000,000 bytes raw; in a file of
    // 1,800,000 bytes it gives a rate of 20. Components count at full size even when subsampled,
    // and a ratio below 1 is reported as 1.
    const double rawBytes = double(width) * double(height) * double(precisionBits) / 8.0;
    const double ratio = rawBytes / double(std::max<std::int64_t>(stream_.Size(), 1));
    info_.compressionRate = static_cast<std::uint16_t>(std::clamp(ratio, 1.0, 65535.0));

    // An image without any placement is still valid, so this step returns no status.
    readGeoreference(worldFile);
    return CNCSError();
}

void Jpeg2000Source::readGeoreference(const std::string& worldFile)
{
    GeorefBoxes boxes;
    // May be null when no reader is installed; the box sources are then passed over and only a
    // world file can place the image.
    const GeorefBoxReader reader = georefBoxReader();
    if (jp2_) {
        int budget = kMaxGeorefBoxesWalked;
        findGeorefBoxes(stream_, 0, stream_.Size(), 0, boxes, budget);
    }
    // The first source, in the order asked for, that gives a placement.
    BoxGeoreference placement;
    bool placed = false;
    // The order is packed three bits to a source, first choice in the lowest bits. Each round
    // shifts one out, and the loop ends at the first placement or when no bits are left.
    for (unsigned packed = georefSources(); packed != 0 && !placed; packed >>= 3) {
        const auto source = static_cast<GeorefSource>(packed & 7u);
        const std::string* payload = source == GeorefSource::Gml   ? &boxes.gml
                                     : source == GeorefSource::Box ? &boxes.geoJp2
                                                                   : nullptr;
        if (payload != nullptr && !payload->empty() && reader != nullptr) {
            // Filled apart from placement, so values left by a reader that gives up do not mix
            // with those of the next source.
            BoxGeoreference candidate;
            try {
                placed = reader(source, *payload, candidate);
            } catch (...) {
                placed = false;  // a reader that fails places nothing
            }
            if (placed)
                placement = std::move(candidate);
        } else if (source == GeorefSource::WorldFile && !worldFile.empty()) {
            double terms[6];
            placed = readWorldFile(worldFile, terms);
            if (placed) {
                // A world file carries no units, datum or projection, so those keep the defaults
                // of BoxGeoreference.
                placement.cellIncrementX = terms[0];
                placement.cellIncrementY = terms[3];
                // World files give the centre of the first cell while the record takes its corner,
                // half a cell back: a centre of 101 with cells of 2 gives 100, and in y a centre
                // of 199 with cells of -2 gives 200.
                placement.originX = terms[4] - terms[0] / 2.0;
                placement.originY = terms[5] - terms[3] / 2.0;
                // The angle comes from the first two terms: both equal to 1 gives 45 degrees.
                // Without rotation terms the default stays.
                if (terms[1] != 0.0 || terms[2] != 0.0)
                    placement.cwRotationDegrees = std::atan2(terms[1], terms[0]) * 180.0 / 3.14159265358979323846;
            }
        }
    }
    // Our writer's box names the datum and projection of a file it placed by its world
    // file; a source that names them itself keeps its own.
    if (!boxes.texts.empty()) {
        // The payload is two texts, each closed by a zero byte. For NAD83 and UTM11 the zeros are
        // at 5 and 11, so the projection is the 5 characters from 6. If either zero is missing,
        // both texts are ignored.
        const std::size_t first = boxes.texts.find('\0');
        const std::size_t second = first == std::string::npos ? std::string::npos : boxes.texts.find('\0', first + 1);
        if (second != std::string::npos) {
            if (placement.datum == "RAW")
                placement.datum = boxes.texts.substr(0, first);
            if (placement.projection == "RAW")
                placement.projection = boxes.texts.substr(first + 1, second - first - 1);
        }
    }
    datum_ = placement.datum.empty() ? "RAW" : placement.datum;
    projection_ = placement.projection.empty() ? "RAW" : placement.projection;
    // Taken only now that both strings have their final value, as assigning to them could move
    // their characters.
    info_.szDatum = datum_.c_str();
    info_.szProjection = projection_.c_str();
    // Names found in the box are kept even without a placement; cell size, origin and rotation
    // then stay at the record's defaults.
    if (!placed)
        return;
    info_.cellUnits = placement.units;
    info_.fCellIncrementX = placement.cellIncrementX;
    info_.fCellIncrementY = placement.cellIncrementY;
    info_.fOriginX = placement.originX;
    info_.fOriginY = placement.originY;
    info_.fCWRotationDegrees = placement.cwRotationDegrees;
}

CNCSError Jpeg2000Source::setView(const std::uint32_t* bands, std::uint32_t bandCount, const ViewRegion& region)
{
    // Band numbers index the components directly when lines are read, so each must be below the
    // component count.
    viewBands_.assign(bands, bands + bandCount);
    region_ = region;
    // The region's last column and row are inclusive; adding 1 makes the bounds half-open for the
    // arithmetic that follows.
    const std::int64_t x0 = imageX0_ + region.firstColumn;
    const std::int64_t x1 = imageX0_ + std::int64_t(region.lastColumn) + 1;
    const std::int64_t y0 = imageY0_ + region.firstRow;
    const std::int64_t y1 = imageY0_ + std::int64_t(region.lastRow) + 1;
    reduction_ = 0;
    // Goes from the coarsest level up and stops at the first that still has a sample for each
    // output pixel. For 4096 columns shown in 1000, a factor of 8 leaves 512, too few, and 4
    // leaves 1024, so the reduction is 2. If none fits, full resolution is used and samples repeat
    // when the view is enlarged.
    for (std::uint32_t r = maxReduction_; r > 0; --r) {
        const std::int64_t f = std::int64_t(1) << r;
        if (ceilDiv(x1, f) - ceilDiv(x0, f) >= region.outputWidth &&
            ceilDiv(y1, f) - ceilDiv(y0, f) >= region.outputHeight) {
            reduction_ = r;
            break;
        }
    }
    const std::int64_t f = std::int64_t(1) << reduction_;
    viewX0_ = ceilDiv(x0, f);
    // A tiny region can round to nothing on the reduced grid; one column is kept so that there is
    // something to sample.
    viewX1_ = std::max(ceilDiv(x1, f), viewX0_ + 1);
    viewY0_ = ceilDiv(y0, f);
    viewY1_ = std::max(ceilDiv(y1, f), viewY0_ + 1);
    nextRow_ = 0;
    viewSet_ = true;
    // A strip is decoded for the view's columns; only a single-tile decoder at the same
    // reduction is kept, as OpenJPEG can decode further areas of one tile from it.
    stripValid_ = false;
    if (!singleTile_ || stripReduction_ != reduction_)
        strip_.reset();
    // Only emptied here: the maps depend on the origin of the decoded strip, so loadStrip fills
    // them.
    columns_.assign(components_.size(), {});
    scratch_.assign(std::size_t(region.outputWidth) * 3, 0);
    return CNCSError();
}

CNCSError Jpeg2000Source::loadStrip(std::int64_t row)
{
    const std::int64_t f = std::int64_t(1) << reduction_;
    // The tile row holding the reduced row: boundaries at ceil((ty0 + k x tdy) / f).
    auto boundary = [&](std::int64_t k) { return ceilDiv(tileY0_ + k * tileHeight_, f); };
    // Finds k with boundary(k) <= row < boundary(k + 1); the loops settle it against the
    // rounded-up boundaries. With tiles of 100 rows from 0 and f = 8 the boundaries are 0, 13 and
    // 25, so row 12 belongs to tile row 0 and row 13 to tile row 1.
    std::int64_t k = row * f > tileY0_ ? (row * f - tileY0_) / tileHeight_ : 0;
    while (k > 0 && boundary(k) > row)
        --k;
    while (boundary(k + 1) <= row)
        ++k;
    // Cuts the tile row down to what lies in both the view and the image, so rows nobody will read
    // are not decoded.
    std::int64_t first = std::max({boundary(k), viewY0_, ceilDiv(imageY0_, f)});
    std::int64_t last = std::min({boundary(k + 1), viewY1_, ceilDiv(imageY1_, f)});
    // A tile row larger than the memory limit is split into sub-strips.
    const std::int64_t rowBytes =
        (viewX1_ - viewX0_) * std::int64_t(components_.size()) * kBytesPerSampleInDecode;
    // All components count, not just the view's bands, because all of them are decoded. At 512
    // MiB, 10000 columns of 3 components take 240,000 bytes a row, which allows 2236 rows.
    std::int64_t rowsAllowed = decodeMemoryLimit() / std::max<std::int64_t>(rowBytes, 1);
    if (rowsAllowed < 1)
        return CNCSError(Status::ImageTooLarge, "One row of the view exceeds the decode memory limit.");
    if (last - first > rowsAllowed) {
        // 2236 rows allowed become 2236 / 64 * 64 = 2176, so neighbouring strips do not both
        // decode the same code-block row.
        std::int64_t chunk = rowsAllowed >= kStripRowAlignment ? rowsAllowed / kStripRowAlignment * kStripRowAlignment
                                                                : rowsAllowed;
        // Keeps a sample of a vertically subsampled component from being split between strips,
        // unless the chunk is smaller than that step.
        if (chunk >= maxDy_)
            chunk = chunk / maxDy_ * maxDy_;
        const std::int64_t base = first;
        // Chunks are counted from the start of the tile row's visible part and not from the row
        // asked for: with base 0 and chunks of 2176, row 3000 falls in the one that begins at
        // 2176.
        first = base + (row - base) / chunk * chunk;
        last = std::min(last, first + chunk);
    }

    // With several tiles each strip gets a fresh decoder, which reads the header again from the
    // start of the stream.
    if (!singleTile_ || !strip_.active() || stripReduction_ != reduction_) {
        CNCSError status = startDecoder(strip_, stream_, jp2_, reduction_);
        if (!status.ok()) {
            strip_.reset();
            return status;
        }
        stripReduction_ = reduction_;
    }
    // The decode below overwrites the samples of the strip before, so that strip is given up even
    // if the decode fails.
    stripValid_ = false;
    // OpenJPEG takes the area at full resolution even when it decodes reduced. Scaling back can
    // pass the edge: 1001 columns at f = 4 are 251 reduced, and 251 * 4 = 1004 is clamped to 1001.
    const auto clampX = [&](std::int64_t v) { return std::clamp(v, imageX0_, imageX1_); };
    const auto clampY = [&](std::int64_t v) { return std::clamp(v, imageY0_, imageY1_); };
    const std::int64_t areaX0 = clampX(viewX0_ * f), areaX1 = clampX(viewX1_ * f);
    const std::int64_t areaY0 = clampY(first * f), areaY1 = clampY(last * f);
    bool decoded = false;
    try {
        // An empty area is turned down here, because OpenJPEG reads an area of all zeros as the
        // whole image.
        decoded = areaX1 > areaX0 && areaY1 > areaY0 &&
                  opj_set_decode_area(strip_.codec, strip_.image, static_cast<OPJ_INT32>(areaX0),
                                      static_cast<OPJ_INT32>(areaY0), static_cast<OPJ_INT32>(areaX1),
                                      static_cast<OPJ_INT32>(areaY1)) &&
                  opj_decode(strip_.codec, strip_.stream, strip_.image);
    } catch (...) {
        decoded = false;
    }
    const opj_image_t* image = strip_.image;
    bool complete = decoded && image != nullptr && image->numcomps == components_.size();
    // The sampling code clamps to w - 1 and h - 1 and reads data without a test, so each component
    // must have at least one sample.
    for (std::uint32_t c = 0; complete && c < image->numcomps; ++c)
        complete = image->comps[c].data != nullptr && image->comps[c].w > 0 && image->comps[c].h > 0;
    if (!complete) {
        // A decoder that has failed is not used again; the next strip starts from a new one.
        strip_.reset();
        return CNCSError(Status::DecodeFailed, "The JPEG 2000 codestream could not be decoded.");
    }
    // The JP2 colour box reaches the image only with the decode.
    sycc_ = image->color_space == OPJ_CLRSPC_SYCC && image->numcomps >= 3;
    stripY0_ = first;
    stripY1_ = last;
    stripValid_ = true;

    // The strip column of each output column, per component.
    const std::int64_t spanX = viewX1_ - viewX0_;
    const std::int64_t width = region_.outputWidth;
    for (std::uint32_t c = 0; c < components_.size(); ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        std::vector<std::int32_t>& map = columns_[c];
        map.resize(region_.outputWidth);
        for (std::int64_t x = 0; x < width; ++x) {
            // Takes the reduced column under the middle of each output pixel, in integers. With
            // 1024 columns shown in 1000, x = 0 gives 0 and x = 999 gives 1999 * 1024 / 2000 =
            // 1023.
            const std::int64_t reference = viewX0_ + ((2 * x + 1) * spanX) / (2 * width);
            // Converts the grid column to the component's own sampling and makes it relative to
            // the strip's first sample: column 7 with dx = 2 and origin 0 is sample 3.
            const std::int64_t column = reference / components_[c].dx - reducedOrigin(comp.x0, comp.factor);
            // Rounding in the origins and in subsampling can land just outside the strip at its
            // edges, where the nearest sample is used.
            map[x] = static_cast<std::int32_t>(std::clamp<std::int64_t>(column, 0, std::int64_t(comp.w) - 1));
        }
    }
    return CNCSError();
}

const OPJ_INT32* Jpeg2000Source::stripSamples(std::uint32_t component, std::int64_t row) const
{
    const opj_image_comp_t& comp = strip_.image->comps[component];
    // The same conversion as for columns in loadStrip, done per line: the row is divided by dy,
    // made relative to the strip's first sample row and clamped to the strip.
    const std::int64_t line =
        std::clamp<std::int64_t>(row / components_[component].dy - reducedOrigin(comp.y0, comp.factor), 0,
                                 std::int64_t(comp.h) - 1);
    return comp.data + line * std::int64_t(comp.w);
}

// 8-bit samples of one component's strip row.
void Jpeg2000Source::sampleBand(std::uint32_t component, std::int64_t row, std::uint8_t* out) const
{
    const opj_image_comp_t& comp = strip_.image->comps[component];
    const OPJ_INT32* samples = stripSamples(component, row);
    const std::int32_t* map = columns_[component].data();
    const std::size_t width = region_.outputWidth;
    // Signed samples are moved up by half their range, so -128 to 127 becomes 0 to 255.
    const std::int64_t offset = comp.sgnd ? (std::int64_t(1) << (comp.prec - 1)) : 0;
    const std::int64_t maximum = (std::int64_t(1) << comp.prec) - 1;
    if (comp.prec >= 8) {
        // Deeper samples keep their top 8 bits: at 12 bits, 4095 >> 4 is 255 and 2048 >> 4 is 128.
        const int shift = static_cast<int>(comp.prec) - 8;
        for (std::size_t x = 0; x < width; ++x) {
            const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(samples[map[x]]) + offset, 0, maximum);
            out[x] = static_cast<std::uint8_t>(v >> shift);
        }
    } else {
        for (std::size_t x = 0; x < width; ++x) {
            const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(samples[map[x]]) + offset, 0, maximum);
            // Shallow samples are stretched to the full range, which a shift would miss: a 1-bit 1
            // becomes 255 and a 4-bit 7 becomes 7 * 255 / 15 = 119.
            out[x] = static_cast<std::uint8_t>(v * 255 / maximum);
        }
    }
}

// 16-bit samples of one component's strip row, clamped to the component's range.
void Jpeg2000Source::sampleBand16(std::uint32_t component, std::int64_t row, std::uint16_t* out) const
{
    const opj_image_comp_t& comp = strip_.image->comps[component];
    const OPJ_INT32* samples = stripSamples(component, row);
    const std::int32_t* map = columns_[component].data();
    const std::size_t width = region_.outputWidth;
    // Samples deeper than 16 bits are clamped, not scaled down: an unsigned 20-bit 70000 comes out
    // as 65535.
    const int precision = std::min(static_cast<int>(comp.prec), 16);
    const std::int64_t low = comp.sgnd ? -(std::int64_t(1) << (precision - 1)) : 0;
    const std::int64_t high = comp.sgnd ? (std::int64_t(1) << (precision - 1)) - 1 : (std::int64_t(1) << precision) - 1;
    for (std::size_t x = 0; x < width; ++x) {
        const std::int64_t v = std::clamp<std::int64_t>(std::int64_t(samples[map[x]]), low, high);
        // Signed samples are not offset as in sampleBand; they keep their two's complement
        // pattern, so -1 is stored as 0xFFFF.
        out[x] = static_cast<std::uint16_t>(v & 0xFFFF);
    }
}

// Does not advance nextRow_ itself; the callers do so after writing their bands, so a line that
// failed can be asked for again.
CNCSError Jpeg2000Source::nextLineRow(std::int64_t& row)
{
    if (!viewSet_)
        return CNCSError(Status::InvalidParameter, "No view is set.");
    if (nextRow_ >= region_.outputHeight)
        return CNCSError(Status::NoRows, "The view has no more rows.");
    const std::int64_t height = region_.outputHeight;
    // The middle of the output line, as for columns. The result never falls from one line to the
    // next, so strips are loaded top down and a strip is not needed again once it has been left.
    row = viewY0_ + ((2 * std::int64_t(nextRow_) + 1) * (viewY1_ - viewY0_)) / (2 * height);
    if (!stripValid_ || row < stripY0_ || row >= stripY1_)
        return loadStrip(row);
    return CNCSError();
}

CNCSError Jpeg2000Source::readLine16(std::uint16_t* const* bandLines)
{
    // The first three bands of an sYCC image hold luma and chroma until readLine converts them,
    // and that conversion works on 8-bit samples.
    for (const std::uint32_t band : viewBands_)
        if (sycc_ && band < 3)
            return CNCSError(Status::InvalidParameter, "Colour-converted bands have no 16-bit lines.");
    std::int64_t row = 0;
    CNCSError status = nextLineRow(row);
    if (!status.ok())
        return status;
    // bandLines follows the order of the view's band list, not that of the file, and a band may
    // appear more than once.
    for (std::size_t b = 0; b < viewBands_.size(); ++b)
        sampleBand16(viewBands_[b], row, bandLines[b]);
    ++nextRow_;
    return CNCSError();
}

CNCSError Jpeg2000Source::readLine(std::uint8_t* const* bandLines)
{
    std::int64_t row = 0;
    CNCSError status = nextLineRow(row);
    if (!status.ok())
        return status;
    const std::size_t width = region_.outputWidth;
    // The conversion needs three components at once, so it runs for the first colour band met and
    // its result serves the others of the same line.
    bool converted = false;
    for (std::size_t b = 0; b < viewBands_.size(); ++b) {
        const std::uint32_t band = viewBands_[b];
        if (sycc_ && band < 3) {
            if (!converted) {
                std::uint8_t* y = scratch_.data();
                std::uint8_t* cb = y + width;
                std::uint8_t* cr = cb + width;
                // All three are sampled even if the view asks for one colour, since each output
                // colour mixes luma with chroma.
                sampleBand(0, row, y);
                sampleBand(1, row, cb);
                sampleBand(2, row, cr);
                for (std::size_t x = 0; x < width; ++x) {
                    // Read before any is overwritten, because the results go into the same
                    // buffers. Chroma is centred on 128: luma 100, cb 128 and cr 178 give red 170,
                    // green 64 and blue 100.
                    const double luma = y[x], blue = cb[x] - 128.0, red = cr[x] - 128.0;
                    const auto toByte = [](double v) {
                        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
                    };
                    y[x] = toByte(luma + 1.402 * red);
                    cb[x] = toByte(luma - 0.344136 * blue - 0.714136 * red);
                    cr[x] = toByte(luma + 1.772 * blue);
                }
                converted = true;
            }
            // Band 0, 1 or 2 picks its third of the scratch buffer; bands from 3 on, such as
            // alpha, take the branch below unconverted.
            std::copy_n(scratch_.data() + band * width, width, bandLines[b]);
        } else {
            sampleBand(band, row, bandLines[b]);
        }
    }
    ++nextRow_;
    return CNCSError();
}

}  // namespace

void setDecodeMemoryLimit(std::int64_t bytes)
{
    // Anything below 1 MiB, including 0 and negative values, is raised to 1 MiB.
    g_memoryLimit.store(std::max<std::int64_t>(bytes, 1 << 20));
}

std::int64_t decodeMemoryLimit()
{
    return g_memoryLimit.load();
}

void setDecodeThreads(int threads)
{
    // Negative values mean automatic, like 0. Decoders already running keep their threads; the
    // number is used when the next one starts.
    g_threads.store(threads < 0 ? 0 : threads);
}

// Returns null with the reason in status, or a source whose header has been read and whose info is
// filled; no samples are decoded yet.
std::unique_ptr<ViewSource> openJpeg2000(CNCSJPCFileIOStream& stream, const std::string& worldFile,
                                         CNCSError& status)
{
    // Zeroed so that the bytes tested below are defined even when the file is shorter than 12
    // bytes.
    unsigned char signature[12] = {};
    if (!stream.Seek(0, StreamOrigin::Start)) {
        status = CNCSError(Status::SeekFailed, "The stream could not be positioned.");
        return nullptr;
    }
    const std::int64_t got = stream.Read(signature, sizeof signature);
    const FileType type = got > 0 ? sniffFileType(signature, static_cast<std::size_t>(got)) : FileType::Unknown;
    if (type != FileType::Jpeg2000) {
        status = CNCSError(Status::UnknownFileType, "Not a JPEG 2000 file.");
        return nullptr;
    }
    // A JP2 file opens with a signature box of length 12, so its first four bytes are 0, 0, 0 and
    // 0x0C; a bare codestream starts with 0xFF.
    const bool jp2 = signature[0] == 0 && signature[3] == 0x0C;
    try {
        auto source = std::make_unique<Jpeg2000Source>(stream, jp2);
        status = source->readHeader(worldFile);
        // The source is destroyed on this path, and the stream remains the caller's to close.
        if (!status.ok())
            return nullptr;
        return source;
    } catch (const std::bad_alloc&) {
        status = CNCSError(Status::ImageTooLarge, "Out of memory reading the JPEG 2000 header.");
        return nullptr;
    }
}

}  // namespace EcwKit
