/*
 * Encodes an image as a JP2 file with OpenJPEG, holding one tile row of samples at a time instead
 * of the whole image. The public function wraps encode, turns a failed allocation into a status
 * and removes the output after a failure. encode checks the record, sets up image, codec and
 * output stream, then pulls lines from the supplier from top to bottom and passes on each tile
 * when it is full. Geo-referencing is added last, once the image file is closed.
 */
#include "ecwkit/jpeg2000_encoder.h"

#include <fcntl.h>
#include <openjpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace EcwKit {

// A reader finds the box by these 16 bytes, so writer and reader must agree on them.
const unsigned char kGeoTextBoxUuid[16] = {0x70, 0x69, 0x78, 0x6d, 0x2d, 0x67, 0x65, 0x6f,
                                           0x2d, 0x74, 0x65, 0x78, 0x74, 0x2d, 0x76, 0x31};

namespace {

// Drops OpenJPEG's messages; failures are taken from its return values instead.
void quiet(const char*, void*) {}

// The three deleters let each early return in encode release what OpenJPEG has allocated.
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// The encoder's output file, written through the descriptor so that a refused write keeps
// its errno: a full disk is then named, not reported as a failed encoder.
struct FileSink {
    // -1 means no open file. The destructor closes the descriptor on the paths that leave before
    // close().
    int fd = -1;
    int error = 0;  // errno of the first refused write, or 0
    ~FileSink()
    {
        if (fd >= 0)
            ::close(fd);
    }
    static OPJ_SIZE_T write(void* buffer, OPJ_SIZE_T size, void* data)
    {
        auto* sink = static_cast<FileSink*>(data);
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        OPJ_SIZE_T done = 0;
        while (done < size) {
            // A write may take only part of the block, so the loop goes on from where it stopped;
            // one interrupted by a signal is repeated.
            const ssize_t put = ::write(sink->fd, bytes + done, size - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // The first error is kept, as a later one could hide the cause. A write of 0 bytes
                // sets no errno, so it is counted as a full disk.
                if (sink->error == 0)
                    sink->error = put < 0 ? errno : ENOSPC;
                // OpenJPEG reads -1 as failure; bytes that did reach the file are reported as
                // such.
                return done > 0 ? done : static_cast<OPJ_SIZE_T>(-1);
            }
            done += static_cast<OPJ_SIZE_T>(put);
        }
        return done;
    }
    static OPJ_OFF_T skip(OPJ_OFF_T bytes, void* data)
    {
        const off_t at = ::lseek(static_cast<FileSink*>(data)->fd, static_cast<off_t>(bytes), SEEK_CUR);
        // OpenJPEG expects the distance skipped here, not the new position that lseek returns.
        return at < 0 ? -1 : bytes;
    }
    static OPJ_BOOL seek(OPJ_OFF_T offset, void* data)
    {
        return ::lseek(static_cast<FileSink*>(data)->fd, static_cast<off_t>(offset), SEEK_SET) >= 0 ? OPJ_TRUE
                                                                                                    : OPJ_FALSE;
    }
    // Closes the file; false when the close reports a write that failed late.
    bool close()
    {
        // The descriptor is given up before closing, so the destructor cannot close the same
        // number twice. Linux frees it even when close is interrupted, hence EINTR counts as done
        // and is not retried.
        const int descriptor = fd;
        fd = -1;
        if (::close(descriptor) == 0 || errno == EINTR)
            return true;
        if (error == 0)
            error = errno;
        return false;
    }
    // The encoder's failure, named by the system when it refused a write for want of room.
    CNCSError failure() const
    {
        if (error == ENOSPC || error == EFBIG)
            return CNCSError(Status::FileOpenFailed, std::strerror(error));
        return CNCSError(Status::DecodeFailed, "The encoder failed.");
    }
};

// Decomposition levels a tile of that size can hold (at most five).
int resolutionsFor(std::uint32_t width, std::uint32_t height)
{
    // The result is the number of resolutions, one more than the decomposition levels. A shorter
    // side of 5 gives 3 (5, 2, 1), a side of 1 gives 1, and from 32 upwards it stays at 6.
    const std::uint32_t side = std::min(width, height);
    int resolutions = 1;
    while (resolutions < 6 && (side >> resolutions) >= 1)
        ++resolutions;
    return resolutions;
}

bool appendGeoTextBox(const std::string& path, const NCSFileViewFileInfoEx& info)
{
    const std::string datum = info.szDatum != nullptr ? info.szDatum : "RAW";
    const std::string projection = info.szProjection != nullptr ? info.szProjection : "RAW";
    // Length and type take 8 bytes, the identifier 16, and each text its length plus a zero.
    // "WGS84" and "RAW" make 8 + 16 + 6 + 4 = 34.
    const std::uint32_t size = std::uint32_t(8 + 16 + datum.size() + 1 + projection.size() + 1);
    std::vector<unsigned char> box;
    box.reserve(size);
    // JP2 box lengths are big-endian, so the highest byte goes first.
    for (int shift = 24; shift >= 0; shift -= 8)
        box.push_back(static_cast<unsigned char>(size >> shift));
    for (const char c : std::string("uuid"))
        box.push_back(static_cast<unsigned char>(c));
    box.insert(box.end(), kGeoTextBoxUuid, kGeoTextBoxUuid + 16);
    box.insert(box.end(), datum.begin(), datum.end());
    box.push_back(0);
    box.insert(box.end(), projection.begin(), projection.end());
    box.push_back(0);
    // A JP2 file is a sequence of boxes and readers skip those they don't know, so one can be
    // added at the end. The encoder must have finished by then.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(box.data(), 1, box.size(), file) == box.size();
    // fclose stands first so that it runs even after a failed write; it also reports data that
    // could not be flushed.
    return std::fclose(file) == 0 && written;
}

// The world file holds the centre of the upper-left cell.
bool writeWorldFile(const std::string& path, const NCSFileViewFileInfoEx& info)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts only after the last slash: "/data.v1/scene" becomes "/data.v1/scene.j2w", not
    // "/data.j2w".
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    std::FILE* file = std::fopen((stem + ".j2w").c_str(), "w");
    if (file == nullptr)
        return false;
    // The order is fixed by the format: cell width, two rotation terms, cell height, then x and y.
    // The origin is the cell's outer corner, so half a cell is added: 500000 with a cell of 10
    // gives 500005.
    std::fprintf(file, "%.15g\n0\n0\n%.15g\n%.15g\n%.15g\n", info.fCellIncrementX, info.fCellIncrementY,
                 info.fOriginX + info.fCellIncrementX / 2.0, info.fOriginY + info.fCellIncrementY / 2.0);
    return std::fclose(file) == 0;
}

CNCSError encode(const std::string& path, const NCSFileViewFileInfoEx& info, const LineSupplier& lines)
{
    const std::uint32_t width = info.width, height = info.height, bands = info.bandCount;
    if (width == 0 || height == 0 || (bands != 1 && bands != 3 && bands != 4))
        return CNCSError(Status::InvalidParameter, "Unsupported image for encoding.");
    // A record without band details is accepted as it is; the samples are then taken as unsigned
    // 8-bit.
    if (info.bands != nullptr)
        for (std::uint32_t b = 0; b < bands; ++b)
            if (info.bands[b].bits != 8 || info.bands[b].isSigned != 0)
                return CNCSError(Status::InvalidParameter, "Only unsigned 8-bit bands are encoded.");
    // An image lower than the usual tile gets a tile of its own height.
    const std::uint32_t tileRows = std::min(height, kEncodeTileRows);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    // A rate of 1 or less selects the reversible transform and no rate limit. Above that the value
    // is a compression ratio: 10 aims at a tenth of the raw size.
    if (info.compressionRate <= 1) {
        parameters.irreversible = 0;
        parameters.tcp_rates[0] = 0;  // lossless
    } else {
        parameters.irreversible = 1;
        parameters.tcp_rates[0] = float(info.compressionRate);
    }
    // The colour transform works on the first three components; a fourth is coded unchanged.
    parameters.tcp_mct = bands >= 3 ? 1 : 0;
    parameters.tile_size_on = OPJ_TRUE;
    // Tiles span the full width, so the tile index is also the number of the tile row.
    parameters.cp_tdx = int(width);
    parameters.cp_tdy = int(tileRows);
    parameters.numresolution = resolutionsFor(width, tileRows);
    parameters.cblockw_init = 64;
    parameters.cblockh_init = 64;

    std::vector<opj_image_cmptparm_t> componentParameters(bands);
    for (auto& c : componentParameters) {
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = width;
        c.h = height;
        c.prec = 8;
        c.sgnd = 0;
    }
    // This variant allocates no sample planes, since the samples arrive later through
    // opj_write_tile. It leaves the image bounds unset, so they are filled in below.
    std::unique_ptr<opj_image_t, ImageDeleter> image(
        opj_image_tile_create(bands, componentParameters.data(), bands >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!image)
        return CNCSError(Status::ImageTooLarge, "Out of memory.");
    // The fourth band is opacity: OpenJPEG then writes the channel definition that says so.
    if (bands == 4)
        image->comps[3].alpha = 1;
    image->x0 = image->y0 = 0;
    image->x1 = width;
    image->y1 = height;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec)
        return CNCSError(Status::ImageTooLarge, "Out of memory.");
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);
    // Code blocks of a tile encode in parallel; the lines still arrive one tile row at a time.
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 1.
    opj_codec_set_threads(codec.get(), int(std::clamp(cores, 1u, 8u)));
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()))
        return CNCSError(Status::InvalidParameter, "The encoder refused the image.");
    // Declared before the stream, which keeps a pointer to it, so that it is destroyed after the
    // stream.
    FileSink sink;
    do {
        sink.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (sink.fd < 0 && errno == EINTR);
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        sink.fd >= 0 ? opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE) : nullptr);
    if (!stream)
        return CNCSError(Status::FileOpenFailed, "Could not create the file.");
    // No release function is passed, because the sink belongs to this function and not to the
    // stream.
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), FileSink::write);
    opj_stream_set_skip_function(stream.get(), FileSink::skip);
    opj_stream_set_seek_function(stream.get(), FileSink::seek);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()))
        return CNCSError(Status::FileOpenFailed, "Could not start encoding.");

    // One tile row, band planes one after the other.
    const std::size_t tileBytes = std::size_t(width) * tileRows * bands;
    std::unique_ptr<std::uint8_t[]> tile(new std::uint8_t[tileBytes]);
    std::vector<std::uint8_t*> bandLines(bands);
    // Rounds up. With 256 rows to a tile, 600 lines would give (600 + 255) / 256 = 3 tiles, the
    // last of 88 rows.
    const std::uint32_t tiles = (height + tileRows - 1) / tileRows;
    for (std::uint32_t t = 0; t < tiles; ++t) {
        const std::uint32_t first = t * tileRows;
        const std::uint32_t rows = std::min(tileRows, height - first);
        // Uses the rows this tile really has, so that the bands of a short last tile lie without
        // gaps, as opj_write_tile expects.
        const std::size_t plane = std::size_t(width) * rows;
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (std::uint32_t b = 0; b < bands; ++b)
                bandLines[b] = tile.get() + b * plane + std::size_t(r) * width;
            // The supplier fills one line of all bands directly in the tile. Its failure ends the
            // encoding and is returned unchanged.
            CNCSError status = lines(first + r, bandLines.data());
            if (!status.ok())
                return status;
        }
        if (!opj_write_tile(codec.get(), t, tile.get(), OPJ_UINT32(plane * bands), stream.get()))
            return sink.failure();
    }
    if (!opj_end_compress(codec.get(), stream.get()))
        return sink.failure();
    // The stream goes first, as its callbacks use the descriptor. The explicit close then catches
    // late write errors, which the destructor would ignore.
    stream.reset();
    if (!sink.close())
        return sink.failure();
    if (hasGeoreference(info)) {
        if (!appendGeoTextBox(path, info) || !writeWorldFile(path, info))
            return CNCSError(Status::FileOpenFailed, "Could not write the geo-referencing.");
    }
    return CNCSError();
}

}  // namespace

CNCSError encodeJpeg2000(const std::string& path, const NCSFileViewFileInfoEx& info, const LineSupplier& lines)
{
    initialise();
    CNCSError status;
    try {
        // When encode returns or throws, its sink has already closed the file. Only a failed
        // allocation is turned into a status; other exceptions from the supplier pass through.
        status = encode(path, info, lines);
    } catch (const std::bad_alloc&) {
        status = CNCSError(Status::ImageTooLarge, "Out of memory.");
    }
    // Keeps a partly written image from being taken for a complete one.
    if (!status.ok())
        ::unlink(path.c_str());
    return status;
}

}  // namespace EcwKit
