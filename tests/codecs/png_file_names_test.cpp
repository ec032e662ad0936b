// PNG files whose names are not UTF-8 (Linux names are bytes): written through the
// write descriptor under exactly those bytes, found by them in the folder, and read
// back through the read descriptor, whether the name is given as UTF-16 or as bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "codecs/png/png_codec.h"
#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "runtime/text_encoding.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

namespace {

using ImgoTest::namesIn;

void fillRow(int row, unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(row * 31 + i * 7);
}

// The red, green and blue samples of every row of a descriptor's frame, read
// through its row provider (which delivers 24- or 32-bit RGB).
std::vector<std::vector<unsigned char>> rgbRowsOf(Imgo::FileReadDescriptor& reader)
{
    std::vector<std::vector<unsigned char>> rows;
    std::unique_ptr<Imgo::RowProviderInterface> provider(reader.read());
    if (!provider)
        return rows;
    const int width = provider->size().width;
    const int step = Imgo::DataModel::bitsPerPixel(provider->dataModel().bitsPerPixel()) / 8;
    Imgo::DataBuffer row(provider->bytesPerRow());
    while (provider->rowsRemaining() > 0) {
        provider->getNextRow(row);
        std::vector<unsigned char> rgb;
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), row.data() + x * step, row.data() + x * step + 3);
        rows.push_back(rgb);
    }
    return rows;
}

}  // namespace

TEST(PngFileNamesTest, NamesThatAreNotUtf8AreWrittenAndReadByTheirBytes)
{
    ImgoTest::ScopedSession session;
    ImgoTest::ScratchDirectory folder;
    const Imgo::RgbModel model(24);
    const Imgo::Size size(5, 3);
    // Red, green and blue of each pixel (a pixel of the model may hold a fourth byte, which the file does not keep).
    const int step = Imgo::DataModel::bitsPerPixel(model.bitsPerPixel()) / 8;
    std::vector<std::vector<unsigned char>> expected;
    for (int y = 0; y < size.height; ++y) {
        std::vector<unsigned char> row(size_t(Imgo::DataModel::bytesPerRow(size.width, model.bitsPerPixel())));
        fillRow(y, row.data(), int(row.size()));
        std::vector<unsigned char> rgb;
        for (int x = 0; x < size.width; ++x)
            rgb.insert(rgb.end(), row.data() + x * step, row.data() + x * step + 3);
        expected.push_back(rgb);
    }

    struct Case {
        const char* what;
        std::string name;
        bool asBytes;  // the specifier holds the bytes (type 1) rather than UTF-16
    } cases[] = {
        {"byte-order bytes, UTF-16", "\xff\xfe.png", false},
        {"Latin-1, UTF-16", "caf\xe9.png", false},
        {"mixed with UTF-8, UTF-16", "\xff\xfe caf\xe9 \xc3\xa9t\xc3\xa9.png", false},
        {"Latin-1, as bytes", "r\xe9sum\xe9.png", true},
        {"cut UTF-8, as bytes", "x\xe2\x82.png", true},
    };
    std::set<std::string> written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file(c.name);
        const Imgo::FileSpecifier file =
            c.asBytes ? Imgo::FileSpecifier(Imgo::makeStringBuffer(path, Imgo::StringBuffer::Utf8),
                                            Imgo::FileSpecifier::FilePath)
                      : ImgoTest::pathSpecifier(path);
        PngFormatCodec codec;
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
            Imgo::FileWriteDescriptor writer(&codec);
            ASSERT_TRUE(writer.setFileSpecifier(file));
            writer.createImageFrame(model, size);
            ASSERT_TRUE(writer.requiredPropertiesSet());
            EXPECT_EQ(writer.writeImageFrame(new ImgoTest::GeneratedRows(model, size, fillRow)), 0);
            writer.closeFile();
        });
        ASSERT_FALSE(caught.thrown) << caught.message;
        written.insert(c.name);
        // The folder holds the exact bytes, and no name with U+FFFD in their place.
        EXPECT_EQ(namesIn(folder.path()), written);

        EXPECT_EQ(Imgo::FileReadDescriptor::isDecodableFile(file, &codec), Imgo::ImageFormatCodec::Decodable);
        const ImgoTest::Caught readFailure = ImgoTest::catchImgo([&] {
            Imgo::FileReadDescriptor reader(file, &codec);
            EXPECT_EQ(rgbRowsOf(reader), expected);
            Imgo::FileSpecifier given;
            reader.getFileSpecifier(given);
            EXPECT_EQ(Imgo::toFileName(given.string()), path);
        });
        EXPECT_FALSE(readFailure.thrown) << readFailure.message;
    }
}
