// JPEG blocks of NITF image segments: a libjpeg source over the data set's stream, an
// error exit that jumps back to the block's decode, and NITF's default tables.
#include "codecs/nitf/nitf_jpeg.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "codec/checked_sizes.h"
#include "codecs/nitf/nitf_file.h"
#include "codecs/nitf/nitf_image.h"

namespace {

constexpr std::size_t kSourceBufferBytes = 4096;
// A real block has a handful of scans; a stream of thousands of empty ones would make
// every pass walk the whole coefficient buffer again.
constexpr int kMaxScans = 500;

// Quantisation tables chosen by COMRAT's digit 1 to 5, in natural row order.
constexpr std::uint16_t kQuantisationTables[5][64] = {
    {8,   72,  72,  72,  78,  89,  106, 129, 72,  72,  72,  74,  81,  93,  111, 135,
     72,  72,  76,  84,  94,  108, 128, 155, 72,  74,  84,  99,  116, 136, 160, 193,
     78,  81,  94,  116, 145, 177, 213, 255, 89,  93,  108, 136, 177, 228, 255, 255,
     106, 111, 128, 160, 213, 255, 255, 255, 129, 135, 155, 193, 255, 255, 255, 255},
    {8,  36, 36, 36, 39, 45,  53,  65,  36, 36, 36, 37,  41,  47,  56,  68,
     36, 36, 38, 42, 47, 54,  64,  78,  36, 37, 42, 50,  59,  69,  81,  98,
     39, 41, 47, 59, 63, 89,  108, 130, 45, 47, 54, 69,  89,  115, 144, 178,
     53, 56, 64, 81, 108, 144, 190, 243, 65, 68, 78, 98, 130, 178, 243, 255},
    {8,  10, 10, 10, 11, 13, 15, 18, 10, 10, 10, 10, 11, 13, 16, 19,
     10, 10, 11, 12, 13, 15, 18, 22, 10, 10, 12, 14, 16, 19, 23, 27,
     11, 11, 13, 16, 21, 25, 30, 36, 13, 13, 15, 19, 25, 32, 40, 50,
     15, 16, 18, 23, 30, 40, 53, 68, 18, 19, 22, 27, 36, 50, 68, 91},
    {8,  7,  7,  7,  8,  9,  11, 13, 7,  7,  7,  7,  8,  9,  11, 14,
     7,  7,  8,  8,  9,  11, 13, 16, 7,  7,  8,  10, 12, 14, 16, 20,
     8,  8,  9,  12, 15, 18, 22, 26, 9,  9,  11, 14, 18, 23, 29, 36,
     11, 11, 13, 16, 22, 29, 38, 49, 13, 14, 16, 20, 26, 36, 49, 65},
    {4, 4, 4, 4, 4,  5,  6,  7,  4, 4, 4, 4, 5,  5,  6,  8,
     4, 4, 4, 5, 5,  6,  7,  9,  4, 4, 5, 6, 6,  8,  9,  11,
     4, 5, 5, 6, 8,  10, 12, 14, 5, 5, 6, 8, 10, 13, 16, 20,
     6, 6, 7, 9, 12, 16, 21, 27, 7, 8, 9, 11, 14, 20, 27, 36},
};

// ITU-T T.81 Annex K: codes per length 1 to 16, then the symbols in code order.
constexpr UINT8 kLuminanceDCBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};  // Table K.3
constexpr UINT8 kLuminanceDCValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr UINT8 kLuminanceACBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};  // Table K.5
constexpr UINT8 kLuminanceACValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};

// Plain data only: libjpeg's frames are abandoned by the jump, nothing here needs destroying.
struct NITFJpegSource {
    jpeg_source_mgr pub;
    const NITFDataSet* dataSet;
    std::uint64_t offset;    // the block's first byte
    std::uint64_t end;       // the end of the image segment's data
    std::uint64_t position;  // the next byte to read
    JOCTET* buffer;
    bool positioned;  // the stream stands at position (the decode is the stream's only user meanwhile)
    bool startOfFile;
    bool ended;  // the data ran out and an end-of-image marker was supplied
};

struct NITFJpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    void (*standardEmit)(j_common_ptr, int);
    bool damaged;  // a warning that the entropy-coded data is damaged or cut short
};

// Reads from the data set's stream; -1 on a failure (the stream's errors must not
// cross libjpeg's frames).
long readStream(NITFJpegSource& source, JOCTET* buffer, std::size_t size) noexcept
{
    if (source.position >= source.end)
        return 0;
    const std::uint64_t left = source.end - source.position;
    const int wanted = int(left < size ? left : size);
    try {
        Imgo::SeekableDataStreamInterface* stream = source.dataSet->stream();
        if (stream == nullptr)
            return -1;
        if (!source.positioned) {
            if (source.position > std::uint64_t(INT64_MAX) ||
                stream->seek64(static_cast<long long>(source.position), 0) != static_cast<long long>(source.position))
                return -1;
            source.positioned = true;
        }
        int got = 0;
        stream->read(wanted, buffer, got);
        if (got <= 0)
            return 0;
        source.position += std::uint64_t(got);
        return got;
    } catch (...) {
        return -1;
    }
}

}  // namespace

extern "C" {

// Never returns into libjpeg: the decompressor is destroyed by the block's decode once
// the jump lands there.
[[noreturn]] static void jpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<NITFJpegErrors*>(info->err)->jump, 1);
}

static void jpegEmitMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<NITFJpegErrors*>(info->err);
    if (level < 0) {
        switch (info->err->msg_code) {
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
            // libjpeg goes on with zero coefficients: the block's pixels are not all the stream's.
            errors->damaged = true;
            break;
        default:
            break;
        }
    }
    errors->standardEmit(info, level);
}

static void jpegProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        ERREXIT(info, JERR_NOTIMPL);
}

static void jpegInitSource(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<NITFJpegSource*>(info->src);
    source->position = source->offset;
    source->positioned = false;
    source->startOfFile = true;
}

static boolean jpegFillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<NITFJpegSource*>(info->src);
    long count = readStream(*source, source->buffer, kSourceBufferBytes);
    if (count < 0)
        ERREXIT(info, JERR_FILE_READ);
    if (count == 0) {
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->ended = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = std::size_t(count);
    source->startOfFile = false;
    return TRUE;
}

static void jpegSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* source = reinterpret_cast<NITFJpegSource*>(info->src);
    while (count > long(source->pub.bytes_in_buffer)) {
        count -= long(source->pub.bytes_in_buffer);
        jpegFillInputBuffer(info);
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= std::size_t(count);
}

static void jpegTermSource(j_decompress_ptr) {}

}  // extern "C"

namespace {

void jpegStreamSource(j_decompress_ptr info, const NITFDataSet& dataSet, std::uint64_t offset, std::uint64_t end)
{
    if (info->src == nullptr) {
        auto* source = static_cast<NITFJpegSource*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(NITFJpegSource)));
        source->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kSourceBufferBytes));
        info->src = &source->pub;
    }
    auto* source = reinterpret_cast<NITFJpegSource*>(info->src);
    source->pub.init_source = jpegInitSource;
    source->pub.fill_input_buffer = jpegFillInputBuffer;
    source->pub.skip_input_data = jpegSkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = jpegTermSource;
    source->dataSet = &dataSet;
    source->offset = offset;
    source->end = end;
    source->position = offset;
    source->positioned = false;
    source->startOfFile = true;
    source->ended = false;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
}

// COMRAT's digits after its '.' (the whole field without one), blanks around them
// ignored; 0 unless they are all digits.
int tableDigit(const std::string& comrat)
{
    const std::size_t dot = comrat.find('.');
    std::string digits = dot == std::string::npos ? comrat : comrat.substr(dot + 1);
    while (!digits.empty() && digits.back() == ' ')
        digits.pop_back();
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == ' ')
        ++i;
    if (i == digits.size())
        return 0;
    int n = 0;
    for (; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return 0;
        n = n > 1000 ? n : n * 10 + (digits[i] - '0');
    }
    return n;
}

void jpegSetDefaultTables(j_decompress_ptr info, const std::string& comrat)
{
    const int n = tableDigit(comrat);
    if (n < 1 || n > 5)
        return;
    for (int slot = 0; slot < NUM_QUANT_TBLS; ++slot) {
        if (info->quant_tbl_ptrs[slot] != nullptr)
            continue;
        JQUANT_TBL* table = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(info));
        for (int k = 0; k < DCTSIZE2; ++k)
            table->quantval[k] = kQuantisationTables[n - 1][k];
        info->quant_tbl_ptrs[slot] = table;
    }
    for (int slot = 0; slot < NUM_HUFF_TBLS; ++slot) {
        if (info->dc_huff_tbl_ptrs[slot] == nullptr) {
            JHUFF_TBL* table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(info));
            std::memcpy(table->bits + 1, kLuminanceDCBits, sizeof kLuminanceDCBits);
            std::memcpy(table->huffval, kLuminanceDCValues, sizeof kLuminanceDCValues);
            info->dc_huff_tbl_ptrs[slot] = table;
        }
        if (info->ac_huff_tbl_ptrs[slot] == nullptr) {
            JHUFF_TBL* table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(info));
            std::memcpy(table->bits + 1, kLuminanceACBits, sizeof kLuminanceACBits);
            std::memcpy(table->huffval, kLuminanceACValues, sizeof kLuminanceACValues);
            info->ac_huff_tbl_ptrs[slot] = table;
        }
    }
}

// One block's decode. Everything the jump back must see lives here, outside the frame
// that calls setjmp.
struct BlockDecode {
    const NITFDataSet* dataSet;
    const NITFImageHeader* image;
    std::uint64_t offset;
    std::uint64_t end;
    int width;
    int height;
    int streamComponents;  // what the stream must deliver
    int band;              // the component picked out of each pixel, -1 for all of them
    unsigned char* output;
    unsigned char* line;   // streamComponents x width bytes when a band is picked out
    long memoryCap;
    jpeg_decompress_struct info;
    NITFJpegErrors errors;
    jpeg_progress_mgr progress;
};

int runDecode(BlockDecode& d)
{
    d.info.err = jpeg_std_error(&d.errors.pub);
    d.errors.standardEmit = d.errors.pub.emit_message;
    d.errors.pub.error_exit = jpegErrorExit;
    d.errors.pub.emit_message = jpegEmitMessage;
    d.errors.damaged = false;
    d.progress.progress_monitor = jpegProgress;
    if (setjmp(d.errors.jump) != 0) {
        jpeg_destroy_decompress(&d.info);
        return 2;
    }
    jpeg_create_decompress(&d.info);
    d.info.mem->max_memory_to_use = d.memoryCap;
    d.info.progress = &d.progress;
    jpegStreamSource(&d.info, *d.dataSet, d.offset, d.end);
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d.info);
        return 2;
    }
    jpegSetDefaultTables(&d.info, d.image->comrat);
    // The sizes are checked before decompression starts, which allocates by them.
    jpeg_calc_output_dimensions(&d.info);
    if (d.info.output_width != JDIMENSION(d.width) || d.info.output_height != JDIMENSION(d.height) ||
        d.info.output_components != d.streamComponents) {
        jpeg_destroy_decompress(&d.info);
        return 2;
    }
    jpeg_start_decompress(&d.info);
    const std::size_t lineBytes = std::size_t(d.width) * std::size_t(d.streamComponents);
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION y = d.info.output_scanline;
        JSAMPROW row = d.band >= 0 ? d.line : d.output + std::size_t(y) * lineBytes;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
            jpeg_destroy_decompress(&d.info);
            return 2;
        }
        if (d.band >= 0) {
            const unsigned char* from = d.line + d.band;
            unsigned char* to = d.output + std::size_t(y) * std::size_t(d.width);
            const int step = d.streamComponents;
            for (int x = 0; x < d.width; ++x)
                to[x] = from[std::size_t(x) * std::size_t(step)];
        }
    }
    jpeg_finish_decompress(&d.info);
    const bool damaged = d.errors.damaged || reinterpret_cast<NITFJpegSource*>(d.info.src)->ended;
    jpeg_destroy_decompress(&d.info);
    return damaged ? 2 : 0;
}

}  // namespace

int decodeJPEGBlock(const NITFDataSet& dataSet, const NITFImageHeader& image, int blockColumn, int blockRow,
                    int band, unsigned char* output, int outputComponents)
{
    if (output == nullptr || outputComponents < 1 || outputComponents > 4 || !image.valid ||
        image.bitsPerPixel != 8 || band < -1 || band >= image.bandCount || dataSet.header() == nullptr)
        return 2;
    const bool bandSequential = image.imode == 0 || image.imode == 3;
    const std::uint64_t offset = image.blockOffset(jpegTableBand(image, band), blockRow, blockColumn);
    if (offset == NITFImageHeader::kMissing)
        return 1;
    if (!Imgo::CheckedSizes::validDimension(image.pixelsPerBlockH) ||
        !Imgo::CheckedSizes::validDimension(image.pixelsPerBlockV))
        return 2;

    // The components the stream must deliver: a band of a pixel-interleaved block is
    // picked out of all of them; everything else goes to the caller's buffer as it comes.
    int streamComponents = outputComponents;
    int pick = -1;
    if (image.bandCount > 1) {
        if (bandSequential && band < 0)
            return 2;
        if (!bandSequential && band >= 0) {
            if (outputComponents != 1)
                return 2;
            streamComponents = image.bandCount;
            pick = band;
        }
    }
    // libjpeg delivers at most four components per pixel.
    if (streamComponents > 4)
        return 2;

    const std::vector<NITFSegmentInfo>& segments = dataSet.header()->segments;
    if (image.segmentIndex < 0 || std::size_t(image.segmentIndex) >= segments.size())
        return 2;
    const NITFSegmentInfo& segment = segments[std::size_t(image.segmentIndex)];
    std::uint64_t end = 0;
    if (segment.dataLength < 0 || __builtin_add_overflow(segment.dataStart, std::uint64_t(segment.dataLength), &end))
        return 2;

    std::vector<unsigned char> line;
    try {
        if (pick >= 0)
            line.resize(std::size_t(image.pixelsPerBlockH) * std::size_t(streamComponents));
    } catch (const std::bad_alloc&) {
        return 2;
    }
    BlockDecode d{};
    d.dataSet = &dataSet;
    d.image = &image;
    d.offset = offset;
    d.end = end;
    d.width = image.pixelsPerBlockH;
    d.height = image.pixelsPerBlockV;
    d.streamComponents = streamComponents;
    d.band = pick;
    d.output = output;
    d.line = line.empty() ? nullptr : line.data();
    // Progressive blocks keep every coefficient (two bytes a sample): four bytes a sample
    // leave room for libjpeg's own buffers, and nothing grows past what the block can fill.
    std::int64_t cap = 0;
    if (!Imgo::CheckedSizes::multiply(std::int64_t(d.width) * d.height, std::int64_t(streamComponents) * 4, cap) ||
        !Imgo::CheckedSizes::add(cap, std::int64_t(64) << 20, cap) || cap > LONG_MAX)
        return 2;
    d.memoryCap = long(cap);
    return runDecode(d);
}

int readJPEGBlock(const NITFDataSet& dataSet, int frame, int blockColumn, int blockRow, unsigned char* output)
{
    const NITFImageHeader* image = dataSet.imageHeaderOfFrame(frame);
    if (image == nullptr || !image->valid || image->ic.size() < 2 || image->ic[1] != '3' || image->bitsPerPixel != 8 ||
        image->imode == 3 || output == nullptr)
        return 2;
    const int band = dataSet.bandOfFrame(frame);
    if (band < -1)
        return 2;
    if (band >= 0)
        return decodeJPEGBlock(dataSet, *image, blockColumn, blockRow, band, output, 1);
    if (image->imode != 0)
        return decodeJPEGBlock(dataSet, *image, blockColumn, blockRow, -1, output, 3);

    // A band-sequential composite: one stream per band, interleaved here without colour conversion.
    const bool rgb = image->irep == 1;
    const int planes[3] = {rgb ? image->red : image->luma, rgb ? image->green : image->chromaBlue,
                           rgb ? image->blue : image->chromaRed};
    if (!Imgo::CheckedSizes::validDimension(image->pixelsPerBlockH) ||
        !Imgo::CheckedSizes::validDimension(image->pixelsPerBlockV))
        return 2;
    const std::size_t pixels = std::size_t(image->pixelsPerBlockH) * std::size_t(image->pixelsPerBlockV);
    std::vector<unsigned char> planar;
    try {
        planar.resize(pixels * 3);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    int answer = 0;
    for (int k = 0; k < 3; ++k) {
        const int r = decodeJPEGBlock(dataSet, *image, blockColumn, blockRow, planes[k], planar.data() + k * pixels, 1);
        if (r == 1)
            return 1;
        if (r != 0)
            answer = 2;
    }
    const unsigned char* p0 = planar.data();
    const unsigned char* p1 = p0 + pixels;
    const unsigned char* p2 = p1 + pixels;
    for (std::size_t i = 0; i < pixels; ++i) {
        output[3 * i] = p0[i];
        output[3 * i + 1] = p1[i];
        output[3 * i + 2] = p2[i];
    }
    return answer;
}
