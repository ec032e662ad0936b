// Hand-built orthophoto quadrangle files: 80-byte keyword lines ending in '*' and a line
// feed, then the raster.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codec/format_stream_io.h"
#include "codec/resource_finder.h"
#include "codecs/doq/doq_codec.h"
#include "codecs/doq/doq_header.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace DoqTest {

// One keyword line: the text padded with blanks to 78 bytes, then "*\n".
inline std::string line(const std::string& text)
{
    std::string out = text.substr(0, 78);
    out.resize(78, ' ');
    return out + "*\n";
}

inline std::string lines(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += line(t);
    return out;
}

// A gray or RGB header of columns x rows with extra keyword lines before the end line.
inline std::string header(int columns, int rows, bool rgb, const std::vector<std::string>& extra = {},
                          const char* organization = "BIP")
{
    std::vector<std::string> texts = {"BEGIN_USGS_DOQ_HEADER", "QUADRANGLE_NAME \"TEST QUAD\"",
                                      "RASTER_ORDER LEFT_RIGHT/TOP_BOTTOM",
                                      std::string("BAND_ORGANIZATION ") + organization};
    if (rgb) {
        texts.push_back("BAND_CONTENT RED");
        texts.push_back("BAND_CONTENT GREEN");
        texts.push_back("BAND_CONTENT BLUE");
    } else {
        texts.push_back("BAND_CONTENT BLACK&WHITE");
    }
    texts.push_back("BITS_PER_PIXEL 8");
    texts.push_back("SAMPLES_AND_LINES " + std::to_string(columns) + " " + std::to_string(rows));
    texts.insert(texts.end(), extra.begin(), extra.end());
    texts.push_back("END_USGS_HEADER");
    return lines(texts);
}

// Sample s of pixel (x, y): a pattern that differs between rows, columns and bands.
inline unsigned char sample(int x, int y, int s) { return static_cast<unsigned char>(x * 7 + y * 13 + s * 71 + 5); }

inline std::string raster(int columns, int rows, int samples)
{
    std::string out;
    out.reserve(std::size_t(columns) * std::size_t(rows) * std::size_t(samples));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int s = 0; s < samples; ++s)
                out.push_back(static_cast<char>(sample(x, y, s)));
    return out;
}

inline std::string image(int columns, int rows, bool rgb, const std::vector<std::string>& extra = {},
                         const char* organization = "BIP")
{
    return header(columns, rows, rgb, extra, organization) + raster(columns, rows, rgb ? 3 : 1);
}

// An image whose BYTE_COUNT line gives the header's size, as GDAL's reader needs.
inline std::string imageWithByteCount(int columns, int rows, bool rgb, std::vector<std::string> extra = {})
{
    extra.push_back("BYTE_COUNT 0");
    const std::size_t size = header(columns, rows, rgb, extra).size();
    extra.back() = "BYTE_COUNT " + std::to_string(size);
    return image(columns, rows, rgb, extra);
}

class DoqFileTest : public ::testing::Test {
protected:
    // Property names are resource texts: the source tree's table serves.
    void SetUp() override
    {
        const std::filesystem::path table = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                                            "resources" / "string_table.txt";
        ASSERT_TRUE(std::filesystem::exists(table)) << table;
        ImgoResourceFinder::setResourceFilePath(Imgo::utf8ToUtf16(table.string()).c_str());
    }
    void TearDown() override { ImgoResourceFinder::setResourceFilePath(nullptr); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frameOf(const std::string& bytes,
                                                               const std::string& name = "image.doq")
    {
        file_ = open(write(name, bytes));
        if (!file_)
            return nullptr;
        return std::unique_ptr<Imgo::ReadImageFileFrameInterface>(file_->openFrame(0));
    }

    // Every row of the iterator's region, each in a buffer of exactly bytesPerRow.
    static std::vector<unsigned char> rowsOf(Imgo::RowIteratorInterface& rows)
    {
        std::vector<unsigned char> out;
        rows.start();
        const int n = rows.numRows();
        for (int y = 0; y < n; ++y) {
            std::vector<unsigned char> row(std::size_t(rows.bytesPerRow()));
            Imgo::StaticBuffer buffer(row.data(), int(row.size()));
            rows.getRow(buffer);
            out.insert(out.end(), row.begin(), row.end());
            if (y + 1 < n)
                rows.nextRow();
        }
        rows.finish();
        return out;
    }

    ImgoTest::ScratchDirectory dir;
    DoqFormatCodec codec;
    std::unique_ptr<Imgo::ReadImageFileInterface> file_;
};

// A header reader over a file of these bytes.
class HeaderOnFile {
public:
    HeaderOnFile(const std::string& path) : stream_(ImgoTest::pathSpecifier(path))
    {
        stream_.open(Imgo::DataStreamInterface::Read);
    }
    DoqKeywordHeader& header() { return header_; }

private:
    FormatStreamIo stream_;
    DoqKeywordHeader header_{&stream_};
};

}  // namespace DoqTest
