// Helpers of the JPEG 2000 codec tests: fixture files, opening, whole-image reads and a
// row source for writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/row_iterator.h"
#include "codecs/jpeg2000/jpeg2000_codec.h"
#include "codecs/jpeg2000/jpeg2000_writer.h"
#include "image/data_buffer.h"
#include "support/j2k_fixtures.h"
#include "support/session_fixture.h"

namespace Jpeg2000Test {

// Rows of packed pixels handed to a writer; stops (nextRow false) after stopAfter rows.
class VectorRows final : public Imgo::RowIteratorInterface {
public:
    // pixels has to hold height * width * bytesPerPixel bytes; getRow relies on that and does not
    // check it.
    VectorRows(int width, int height, int bytesPerPixel, std::vector<std::uint8_t> pixels)
        : width_(width), height_(height), bpp_(bytesPerPixel), pixels_(std::move(pixels))
    {
    }
    int bytesPerRow() override { return width_ * bpp_; }
    void getRow(Imgo::DataBuffer& row) override
    {
        // Copies the current row and does not advance, so asking twice gives the same row. The
        // caller's buffer must have room for bytesPerRow.
        std::memcpy(row.data(), pixels_.data() + std::size_t(current_) * std::size_t(width_ * bpp_),
                    std::size_t(width_ * bpp_));
    }
    bool nextRow() override
    {
        // Counts first and compares afterwards: with stopAfter 300, rows 0 to 299 are served and
        // the 300th call returns false. With a negative stopAfter it returns true even past the
        // last row, so the consumer has to count rows by numRows.
        ++current_;
        return stopAfter < 0 || current_ < stopAfter;
    }
    int numRows() override { return height_; }
    int numColumns() override { return width_; }
    void start() override
    {
        // Rewinds, so one object can feed a second write. The counters let a test check that the
        // writer brackets its reading properly.
        current_ = 0;
        ++starts;
    }
    void finish() override { ++finishes; }

    int stopAfter = -1;
    int starts = 0;
    int finishes = 0;

private:
    int width_, height_, bpp_;
    int current_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Rows are packed with a stride of width * bytesPerPixel. The default value, with no pixels, is
// what readFile returns on failure.
struct Image {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<std::uint8_t> pixels;
};

class Jpeg2000CodecTest : public ::testing::Test {
protected:
    std::string writeFixture(const std::string& name, const ImgoTest::J2kFixture& fixture)
    {
        const std::string path = dir.file(name);
        const std::string bytes = ImgoTest::encodeJ2k(fixture);
        // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
        EXPECT_FALSE(bytes.empty());
        ImgoTest::writeBytes(path, bytes);
        return path;
    }

    std::unique_ptr<Imgo::ReadImageFileInterface> open(const std::string& path)
    {
        const Imgo::FileSpecifier file = ImgoTest::pathSpecifier(path);
        return std::unique_ptr<Imgo::ReadImageFileInterface>(codec.openImage(&file));
    }

    Imgo::ImageFormatCodec::FormatDecodability recognise(const std::string& path)
    {
        return codec.isDecodableFile(ImgoTest::pathSpecifier(path), nullptr);
    }

    // Every row of an iterator as it delivers them (start to finish).
    static Image readAll(Imgo::RowIteratorInterface& rows, int bytesPerPixel)
    {
        Image image;
        image.width = rows.numColumns();
        image.height = rows.numRows();
        image.bytesPerPixel = bytesPerPixel;
        EXPECT_EQ(rows.bytesPerRow(), image.width * bytesPerPixel);
        image.pixels.resize(std::size_t(image.width) * std::size_t(image.height) * std::size_t(bytesPerPixel));
        rows.start();
        for (int y = 0; y < image.height; ++y) {
            // The buffer wraps a slice of pixels, so getRow writes straight into the image.
            Imgo::StaticBuffer row(image.pixels.data() + std::size_t(y) * std::size_t(rows.bytesPerRow()),
                                   rows.bytesPerRow());
            rows.getRow(row);
            // Advances between rows and not after the last one: an image of 5 rows takes 4 calls.
            if (y + 1 < image.height)
                rows.nextRow();
        }
        rows.finish();
        return image;
    }

    static Image readFile(Jpeg2000CodecTest& test, const std::string& path)
    {
        auto file = test.open(path);
        EXPECT_NE(file, nullptr);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(file->openFrame(0));
        EXPECT_NE(frame, nullptr);
        if (!frame)
            return {};
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame->newRowIterator());
        EXPECT_NE(rows, nullptr);
        if (!rows)
            return {};
        // Knows two layouts, one byte for gray and four for colour. Gray with 16 bits used has to
        // go through readAll with 2.
        return readAll(*rows, frame->bitsUsedPerPixel() == 8 ? 1 : 4);
    }

    // Declared before codec and therefore destroyed after it.
    ImgoTest::ScratchDirectory dir;
    Jpeg2000FormatCodec codec;
};

}  // namespace Jpeg2000Test
