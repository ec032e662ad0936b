// JPEG 2000 fixtures written with OpenJPEG's own encoder: a raw codestream or a JP2
// file of chosen components, tiling and resolution levels, with sample values from
// a function of (component, x, y) in component coordinates.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ImgoTest {

// Turns a plain description of an image into encoded JPEG 2000 bytes held in memory. encodeJ2k
// copies the component descriptions into OpenJPEG's structures, fills the samples by calling the
// fixture's function, and runs the encoder on a stream whose callbacks store everything in an
// OutBuffer. The buffer lives on encodeJ2k's stack, so the stream must be gone before the function
// returns. writeBytes can then put the result in a file for code that reads from a path.
struct J2kComponent {
    std::uint32_t precision = 8;
    bool isSigned = false;
    std::uint32_t dx = 1;
    std::uint32_t dy = 1;
};

struct J2kFixture {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    std::vector<J2kComponent> components = std::vector<J2kComponent>(1);
    OPJ_COLOR_SPACE colorSpace = OPJ_CLRSPC_GRAY;
    bool jp2 = true;
    // tileHeight is read only when tileWidth is not 0, so set the two together.
    std::uint32_t tileWidth = 0;  // 0: one tile
    std::uint32_t tileHeight = 0;
    int resolutions = 4;
    // The default wraps to 0..255, which suits unsigned 8-bit samples: component 0 at (15, 15)
    // gives 105 + 45 = 150, and component 3 there gives 300 & 0xFF = 44. Results are stored
    // without clamping, so another precision or signed samples may need another function.
    std::function<int(std::uint32_t component, std::uint32_t x, std::uint32_t y)> value =
        [](std::uint32_t c, std::uint32_t x, std::uint32_t y) { return int((x * 7 + y * 3 + c * 50) & 0xFF); };
};

namespace detail {
// The position is kept apart from the size because the encoder may seek back and overwrite bytes
// it has already written.
struct OutBuffer {
    std::string bytes;
    std::size_t position = 0;
};
inline OPJ_SIZE_T writeOut(void* data, OPJ_SIZE_T size, void* user)
{
    auto* out = static_cast<OutBuffer*>(user);
    // Grows only when the write passes the end: with 10 bytes held, writing 3 at position 4 keeps
    // the size at 10, while writing 3 at position 8 makes it 11.
    if (out->position + size > out->bytes.size())
        out->bytes.resize(out->position + size);
    std::memcpy(out->bytes.data() + out->position, data, size);
    out->position += size;
    return size;
}
inline OPJ_OFF_T skipOut(OPJ_OFF_T size, void* user)
{
    auto* out = static_cast<OutBuffer*>(user);
    // Skipping past the end fills the gap with zero bytes through resize, so position never
    // exceeds the size.
    out->position += static_cast<std::size_t>(size);
    if (out->position > out->bytes.size())
        out->bytes.resize(out->position);
    return size;
}
inline OPJ_BOOL seekOut(OPJ_OFF_T position, void* user)
{
    auto* out = static_cast<OutBuffer*>(user);
    out->position = static_cast<std::size_t>(position);
    if (out->position > out->bytes.size())
        out->bytes.resize(out->position);
    return OPJ_TRUE;
}
}  // namespace detail

// The encoded bytes (lossless); empty when OpenJPEG refuses the parameters.
inline std::string encodeJ2k(const J2kFixture& fixture)
{
    std::vector<opj_image_cmptparm_t> parameters(fixture.components.size());
    for (std::size_t c = 0; c < parameters.size(); ++c) {
        const J2kComponent& component = fixture.components[c];
        opj_image_cmptparm_t& p = parameters[c];
        std::memset(&p, 0, sizeof p);
        p.dx = component.dx;
        p.dy = component.dy;
        // Rounds up so a partial last column or row still gets a sample: width 17 with dx 2 gives
        // 9, width 16 gives 8. dx and dy must not be 0.
        p.w = (fixture.width + component.dx - 1) / component.dx;
        p.h = (fixture.height + component.dy - 1) / component.dy;
        p.prec = component.precision;
        p.sgnd = component.isSigned ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(),
                                          fixture.colorSpace);
    if (image == nullptr)
        return {};
    // The image area is in full-size reference coordinates, not component samples, and
    // opj_image_create does not derive it from the components.
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = fixture.width;
    image->y1 = fixture.height;
    for (std::uint32_t c = 0; c < image->numcomps; ++c) {
        opj_image_comp_t& comp = image->comps[c];
        for (std::uint32_t y = 0; y < comp.h; ++y)
            for (std::uint32_t x = 0; x < comp.w; ++x)
                comp.data[std::size_t(y) * comp.w + x] = fixture.value(c, x, y);
    }
    opj_cparameters_t settings;
    // Must come before the assignments below, since it overwrites the whole structure.
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    // With a single layer, rate 0 asks OpenJPEG for no truncation, which keeps the encoding
    // lossless together with the default reversible transform.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.numresolution = fixture.resolutions;
    bool subsampled = false;
    for (const J2kComponent& component : fixture.components)
        subsampled = subsampled || component.dx != 1 || component.dy != 1;
    // The colour transform mixes the first three components sample by sample, so they must share
    // one sampling grid; sYCC data is already split into luma and chroma and is left as it is.
    settings.tcp_mct = fixture.components.size() >= 3 && !subsampled && fixture.colorSpace != OPJ_CLRSPC_SYCC ? 1 : 0;
    if (fixture.tileWidth != 0) {
        settings.tile_size_on = OPJ_TRUE;
        settings.cp_tdx = static_cast<int>(fixture.tileWidth);
        settings.cp_tdy = static_cast<int>(fixture.tileHeight);
    }
    opj_codec_t* codec = opj_create_compress(fixture.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    detail::OutBuffer out;
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_write_function(stream, detail::writeOut);
    opj_stream_set_skip_function(stream, detail::skipOut);
    opj_stream_set_seek_function(stream, detail::seekOut);
    // The null argument is the free function: out is a local variable, so the stream has nothing
    // to release.
    opj_stream_set_user_data(stream, &out, nullptr);
    // OpenJPEG needs these steps in this order, and && stops at the first one that fails.
    const bool ok = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // Bytes written before a failed step are dropped, so a caller never gets a truncated image.
    return ok ? out.bytes : std::string();
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ImgoTest
