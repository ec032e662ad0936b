// JPEG streams for NITF block fixtures, made with libjpeg's compressor: with all their
// tables, none (abbreviated streams that need NITF's defaults) or quantisation only.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace NitfJpegStreams {

using Bytes = std::vector<unsigned char>;

// Which tables a stream carries.
enum class Tables { All, None, QuantisationOnly };

struct Encoding {
    const unsigned int* quantisation = nullptr;  // null: libjpeg's quality 90 tables
    Tables tables = Tables::All;
    bool progressive = false;
};

// Pixels with edges and texture, so that the quantisation shows in the decode.
inline Bytes pattern(int width, int height, int components, int seed)
{
    Bytes out(std::size_t(width) * height * components);
    std::uint32_t state = 2463534242u + std::uint32_t(seed) * 7919u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const int base = ((x / 8 + y / 8 + c + seed) % 2) ? 200 : 40;
                out[(std::size_t(y) * width + x) * components + c] =
                    static_cast<unsigned char>(base + int(state % 32) - 16 + (x * (c + 1)) % 16);
            }
    return out;
}

inline std::string encode(const Bytes& pixels, int width, int height, int components, const Encoding& how = {})
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &memory, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (how.quantisation != nullptr) {
        jpeg_add_quant_table(&c, 0, how.quantisation, 100, TRUE);
        // NITF's defaults fill every slot with one table: every component uses slot 0.
        for (int i = 0; i < c.num_components; ++i) {
            c.comp_info[i].quant_tbl_no = 0;
            c.comp_info[i].dc_tbl_no = 0;
            c.comp_info[i].ac_tbl_no = 0;
        }
    }
    if (how.progressive)
        jpeg_simple_progression(&c);
    if (how.tables != Tables::All) {
        jpeg_suppress_tables(&c, TRUE);
        if (how.tables == Tables::QuantisationOnly)
            for (JQUANT_TBL* table : c.quant_tbl_ptrs)
                if (table != nullptr)
                    table->sent_table = FALSE;
    }
    jpeg_start_compress(&c, how.tables == Tables::All ? TRUE : FALSE);
    const std::size_t stride = std::size_t(width) * components;
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<unsigned char*>(pixels.data() + std::size_t(y) * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<const char*>(memory), size);
    jpeg_destroy_compress(&c);
    std::free(memory);
    return out;
}

}  // namespace NitfJpegStreams
