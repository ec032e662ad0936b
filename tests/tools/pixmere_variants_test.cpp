// Files of a known format in a variant its codec does not read are named as such, with the
// variant, never reported as damaged or as files of no format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tiffio.h>

extern "C" {
#include <jpeglib.h>
}

#include "image/color/color_model.h"
#include "tool_test_support.h"

namespace {

// Makes small JPEG and TIFF files in unsupported variants, passes them to info and convert, and
// compares the whole error message. The jpeg helper encodes in memory and write puts the bytes,
// changed or not, into the scratch directory. A plain JPEG from the same helper is read at the
// end, so the refusals come from the variant and not from the way the files are made.
class PixmereVariantsTest : public ToolTest::PixmereTest {
protected:
    // A 16 x 8 RGB JPEG made by libjpeg, arithmetic-coded or not.
    static std::vector<unsigned char> jpeg(bool arithmetic)
    {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        // The error manager has to be set before jpeg_create_compress, which may already report
        // through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        // A null buffer with size 0 makes jpeg_mem_dest allocate the memory itself and grow it as
        // needed; the caller then owns it.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = 16;
        info.image_height = 8;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        // Has to follow jpeg_set_defaults, which sets arith_code itself and would undo the choice.
        info.arith_code = arithmetic ? TRUE : FALSE;
        jpeg_start_compress(&info, TRUE);
        std::vector<unsigned char> row(16 * 3);
        for (int y = 0; y < 8; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<unsigned char>(i * 5 + y * 30);
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        // The buffer and its size are final only after jpeg_finish_compress. Destroying the
        // compressor does not release this memory, hence the separate free after the copy.
        std::vector<unsigned char> bytes(buffer, buffer + size);
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return bytes;
    }

    void write(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace

TEST_F(PixmereVariantsTest, UnsupportedVariantsAreNamed)
{
    const std::string arithmetic = scratch.file("arithmetic.jpg");
    write(arithmetic, jpeg(true));
    // A 12-bit frame: the same stream with the frame header's sample precision set to 12.
    std::vector<unsigned char> twelve = jpeg(false);
    // FF C0 marks a baseline frame header. Two length bytes follow the marker, so the precision
    // byte is at i + 4, and the loop bound keeps that index inside the stream. The coded data
    // stays 8-bit; only the header claims 12.
    for (std::size_t i = 0; i + 4 < twelve.size(); ++i)
        if (twelve[i] == 0xFF && twelve[i + 1] == 0xC0) {
            twelve[i + 4] = 12;
            break;
        }
    const std::string precise = scratch.file("twelve.jpg");
    write(precise, twelve);
    // A BigTIFF written by libtiff.
    const std::string big = scratch.file("big.tif");
    {
        TIFF* tif = TIFFOpen(big.c_str(), "w8");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        unsigned char row[4] = {1, 2, 3, 4};
        for (int y = 0; y < 2; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, row, std::uint32_t(y), 0), 1);
        // Closing writes the TIFF directory, so it has to happen before the tool opens the file.
        TIFFClose(tif);
    }
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {arithmetic, "is a JPEG File Interchange Format (JFIF) file of a kind its codec cannot decode: "
                     "arithmetic-coded JPEG is not supported"},
        {precise, "is a JPEG File Interchange Format (JFIF) file of a kind its codec cannot decode: "
                  "JPEG of 12-bit samples is not supported (8-bit only)"},
        {big, "is a BigTIFF file (BigTIFF is not supported: only classic TIFF files are read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const char* command : {"info", "convert"}) {
            std::vector<std::string> arguments = {command, c.path};
            if (std::string(command) == "convert")
                arguments.push_back(scratch.file("out.png"));
            const ImgoTest::ProgramResult result = run(arguments);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "pixmere: '" + c.path + "' " + c.message + "\n");
        }
    }
    // The convert runs share this output name, so one check after the loop covers all three
    // variants.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
    // The same codec still reads the plain variant.
    const std::string plain = scratch.file("plain.jpg");
    write(plain, jpeg(false));
    EXPECT_EQ(run({"info", plain}).exitCode, 0);
}
