// The DDS writer: the header of each layout, frames read back, the refusals, copies of
// stored data through the encoded-data property, and what happens to the output file
// when a write fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "codec/codec_exceptions.h"
#include "dds_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using namespace DdsTest;
using DMA = Imgo::DataModelAttributes;

class DdsWrite : public DdsFiles {
protected:
    // Writes one frame; the write file is destroyed before the answer returns.
    void writeFrame(const std::string& path, DMA::DataModelType model, MemoryRows& rows,
                    const std::vector<const Imgo::FormatCodecPropertyInterface*>& properties = {})
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataModelType(model);
        for (const auto* p : properties)
            EXPECT_TRUE(frame->setProperty(p));
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    }
    // The exception's code and message; "none" when nothing was thrown.
    template <class F>
    static std::string failure(F&& f)
    {
        try {
            f();
        } catch (Imgo::FormatCodecException* e) {
            const std::string text = std::to_string(int(e->getExceptionType())) + " " + Imgo::toFileName(*e->getMessage());
            delete e;
            return text;
        } catch (Imgo::IMGOException* e) {
            const std::string text = "other " + Imgo::toFileName(*e->getMessage());
            delete e;
            return text;
        }
        return "none";
    }
};

TEST_F(DdsWrite, RgbFrameHeader)
{
    const std::string path = scratch_.file("rgb.dds");
    const Bytes written = pattern(10 * 3 * 4);
    MemoryRows rows(3, 10, 40, written);
    writeFrame(path, DMA::Rgb, rows);
    const Bytes file = readAll(path);
    ASSERT_EQ(file.size(), 248u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'D', 'D', 'S', ' '}));
    EXPECT_EQ(get32(file, 4), 124u);
    EXPECT_EQ(get32(file, 8), 0x100Fu);
    EXPECT_EQ(get32(file, 12), 3u);
    EXPECT_EQ(get32(file, 16), 10u);
    EXPECT_EQ(get32(file, 20), 40u);
    EXPECT_EQ(get32(file, 76), 32u);
    EXPECT_EQ(get32(file, 80), 0x41u);
    EXPECT_EQ(get32(file, 88), 32u);
    EXPECT_EQ(get32(file, 92), 0xFFu);
    EXPECT_EQ(get32(file, 104), 0xFF000000u);
    EXPECT_EQ(get32(file, 108), 0x1000u);
    EXPECT_EQ(Bytes(file.begin() + 128, file.end()), written);
    EXPECT_EQ(level(file), written);
}

TEST_F(DdsWrite, EachModelReadsBackAsWritten)
{
    struct Case {
        DMA::DataModelType model;
        int pixelBytes;
        std::uint32_t pixelFlags, fourCC, bitCount, redMask;
        DMA::DataModelType readBack;
    } const cases[] = {
        {DMA::Gray, 1, 0x20000, 0, 8, 0xFF, DMA::Gray},
        {DMA::Gray16i, 2, 0x20000, 0, 16, 0xFFFF, DMA::Gray16i},
        {DMA::Gray16f, 2, 0x40, 0, 16, 0xFFFF, DMA::Gray16f},
        {DMA::Gray32f, 4, 0x4, 114, 0, 0, DMA::Gray32f},
        {DMA::Rgb16i, 8, 0x4, 36, 0, 0, DMA::Rgb16i},
        {DMA::Rgb16f, 8, 0x4, 113, 0, 0, DMA::Rgb16f},
        {DMA::Rgb32f, 16, 0x4, 116, 0, 0, DMA::Rgb32f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        const std::string path = scratch_.file("model" + std::to_string(int(c.model)) + ".dds");
        const Bytes written = pattern(std::size_t(5 * 2 * c.pixelBytes), int(c.model));
        MemoryRows rows(2, 5, 5 * c.pixelBytes, written);
        writeFrame(path, c.model, rows);
        const Bytes file = readAll(path);
        EXPECT_EQ(get32(file, 80), c.pixelFlags);
        EXPECT_EQ(get32(file, 84), c.fourCC);
        EXPECT_EQ(get32(file, 88), c.bitCount);
        EXPECT_EQ(get32(file, 92), c.redMask);
        auto read = open(path);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->dataModelType(), c.readBack);
        EXPECT_EQ(pixels(*frame), written);
    }
}

TEST_F(DdsWrite, FiveBitRgbReadsBackExpanded)
{
    const std::string path = scratch_.file("rgb5.dds");
    MemoryRows rows(1, 2, 4, Bytes{0x00, 0xFC, 0x1F, 0x00});
    writeFrame(path, DMA::Rgb5b, rows);
    EXPECT_EQ(get32(readAll(path), 80), 0x41u);
    EXPECT_EQ(level(readAll(path)), (Bytes{255, 0, 0, 255, 0, 0, 255, 0}));
}

TEST_F(DdsWrite, Refusals)
{
    const std::string path = scratch_.file("refused.dds");
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
    EXPECT_FALSE(file->setFileSpecifier(Imgo::FileSpecifier(Imgo::makeStringBuffer(path.c_str()),
                                                            static_cast<Imgo::FileSpecifier::Type>(2))));
    ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(DMA::Gray);
    MemoryRows empty(1, 0, 0, {});
    MemoryRows good(1, 1, 1, {7});
    EXPECT_EQ(failure([&] { file->writeFrame(nullptr, &good); }), "0 NULL parameter");
    EXPECT_EQ(failure([&] { file->writeFrame(frame.get(), nullptr); }), "0 NULL parameter");
    EXPECT_EQ(failure([&] { file->writeFrame(frame.get(), &empty); }), "2 Invalid RowIterator dimensions");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(failure([&] { file->writeFrame(frame.get(), &good); }), "none");
    const Bytes first = readAll(path);
    EXPECT_EQ(failure([&] { file->writeFrame(frame.get(), &good); }), "5 DDS does not support multiple frames");
    EXPECT_EQ(readAll(path), first);
}

TEST_F(DdsWrite, IteratorEndingEarlyWritesNothing)
{
    const std::string path = scratch_.file("early.dds");
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
    ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(DMA::Gray);
    MemoryRows rows(4, 2, 2, pattern(8));
    rows.rowsDelivered = 2;
    EXPECT_EQ(failure([&] { file->writeFrame(frame.get(), &rows); }), "3 RowIterator-Set Parameters mismatch");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DdsWrite, OnlyAFileTheWriterCreatedIsRemoved)
{
    // An existing file: the write refuses to replace it and the file survives the writer.
    const std::string existing = write(Bytes{1, 2, 3}, "existing.dds");
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(existing)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataModelType(DMA::Gray);
        MemoryRows rows(1, 1, 1, {7});
        EXPECT_NE(failure([&] { file->writeFrame(frame.get(), &rows); }), "none");
    }
    EXPECT_EQ(readAll(existing), (Bytes{1, 2, 3}));
    // A writer destroyed after newFrame without a write leaves the named file alone too.
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(ImgoTest::pathSpecifier(existing)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    }
    EXPECT_TRUE(std::filesystem::exists(existing));
}

TEST_F(DdsWrite, FailedWriteIsReportedAndItsFileRemoved)
{
    const std::string path = scratch_.file("full.dds");
    // In a child: a file-size limit below the file makes the write fail.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        int status = 1;
        {
            std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
            file->setFileSpecifier(ImgoTest::pathSpecifier(path));
            std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
            frame->setDataModelType(DMA::Rgb);
            MemoryRows rows(4, 10, 40, pattern(160));
            if (failure([&] { file->writeFrame(frame.get(), &rows); }) == "0 Write file error")
                status = 0;
        }
        if (std::filesystem::exists(path))
            status = 2;
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error reported, 2: partial file left";
}

TEST_F(DdsWrite, CubeMapFromStackedRows)
{
    const std::string path = scratch_.file("cube.dds");
    const Bytes written = pattern(6 * 2 * 2);
    MemoryRows rows(12, 2, 2, written);
    const DDSImageTypeProperty cube(1);
    writeFrame(path, DMA::Gray, rows, {&cube});
    const Bytes file = readAll(path);
    EXPECT_EQ(get32(file, 12), 2u);
    EXPECT_EQ(get32(file, 108), 0x1008u);
    EXPECT_EQ(get32(file, 112), 0xFE00u);
    auto read = open(path);
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    EXPECT_EQ(pixels(*frame), written);
    // Rows that do not divide into six faces are refused.
    MemoryRows odd(7, 2, 2, pattern(14));
    std::unique_ptr<Imgo::WriteImageFileInterface> other(codec_.writeImage());
    ASSERT_TRUE(other->setFileSpecifier(ImgoTest::pathSpecifier(scratch_.file("odd.dds"))));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> oddFrame(other->newFrame());
    oddFrame->setProperty(&cube);
    EXPECT_EQ(failure([&] { other->writeFrame(oddFrame.get(), &odd); }), "2 Invalid RowIterator dimensions");
}

// Stored block data copied from a file being read gets a FourCC our reader knows.
TEST_F(DdsWrite, EncodedDataCopiesKeepTheirBlocks)
{
    const int ramp[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    const int quarters[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    struct Case {
        const char* fourCC;
        std::uint32_t writtenFourCC;
        int dxgi;
        Bytes blocks;
    } const cases[] = {
        {"DXT1", fourCC("DXT1"), -1, cat({colourBlock(0xF800, 0x001F, quarters), colourBlock(0x1234, 0x1234, 3)})},
        {"DXT3", fourCC("DXT3"), -1, cat({pattern(8), colourBlock(0x07E0, 0xF81F, 2), pattern(8, 2), colourBlock(0, 0xFFFF, 1)})},
        {"DXT5", fourCC("DXT5"), -1, cat({alphaBlock(255, 0, ramp), colourBlock(0x001F, 0xF800, 2), alphaBlock(0, 255, ramp),
                                          colourBlock(0xAAAA, 0x5555, 3)})},
        {"DX10", fourCC("DXT1"), 71, cat({colourBlock(0xF800, 0x001F, 2), colourBlock(0x0000, 0xFFFF, 3)})},
        {"DX10", fourCC("DX10"), 72, cat({colourBlock(0xF800, 0x001F, 2), colourBlock(0x0000, 0xFFFF, 3)})},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourCC) + " " + std::to_string(c.dxgi));
        Layout l = fourCCLayout(8, 4, c.fourCC);
        l.dxgi = c.dxgi;
        l.data = c.blocks;
        const std::string source = write(build(l));
        auto read = open(source);
        std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
        ASSERT_TRUE(frame);
        const Bytes expected = pixels(*frame);
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
        std::vector<const Imgo::FormatCodecPropertyInterface*> properties;
        for (set->start(); !set->endOfList(); set->step())
            properties.push_back(set->openProperty());
        const std::string copy = scratch_.file("copy" + std::to_string(n++) + ".dds");
        MemoryRows rows(4, 8, 32, {});
        writeFrame(copy, DMA::Generic, rows, properties);
        const Bytes file = readAll(copy);
        EXPECT_EQ(get32(file, 80), 4u);
        EXPECT_EQ(get32(file, 84), c.writtenFourCC);
        EXPECT_EQ(get32(file, 8) & 0x80000u, 0x80000u);
        EXPECT_EQ(get32(file, 20), std::uint32_t(c.blocks.size()));
        EXPECT_EQ(Bytes(file.end() - long(c.blocks.size()), file.end()), c.blocks);
        EXPECT_EQ(decodability(file), 0);
        EXPECT_EQ(level(file), expected);
    }
}

}  // namespace
