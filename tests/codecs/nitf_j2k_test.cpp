// JPEG 2000 codestreams inside NITF image segments: the segment stream's seeks and
// bounds, and the segment view's open over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/side_file_io.h"
#include "codecs/nitf/nitf_j2k.h"
#include "support/j2k_fixtures.h"
#include "support/session_fixture.h"

namespace {

using ImgoTest::J2kComponent;
using ImgoTest::J2kFixture;

class NitfJ2kTest : public ::testing::Test {
protected:
    // A fatal failure in here makes the framework skip the test body, so the tests can take a
    // non-empty codestream for granted.
    void SetUp() override
    {
        // 70 x 45 is no multiple of the 32-pixel tiles: the 3 x 2 tiles end in a column 6 wide and
        // a row 13 high, so partial tiles are decoded too.
        fixture_.width = 70;
        fixture_.height = 45;
        // Encodes a bare codestream without the JP2 boxes around it.
        fixture_.jp2 = false;
        fixture_.tileWidth = 32;
        fixture_.tileHeight = 32;
        fixture_.resolutions = 3;
        fixture_.components.assign(3, J2kComponent{});
        fixture_.colorSpace = OPJ_CLRSPC_SRGB;
        codestream_ = ImgoTest::encodeJ2k(fixture_);
        ASSERT_FALSE(codestream_.empty());
        // A header-like prefix, the segment, then another codestream that a read
        // leaving the segment would reach.
        J2kFixture other = fixture_;
        // A constant 9 in every sample, so a decoder that strayed into this second image would
        // give values unlike the expected ones.
        other.value = [](std::uint32_t, std::uint32_t, std::uint32_t) { return 9; };
        // 9 + 991 = 1000 bytes, so the segment starts well away from offset 0 and a forgotten base
        // offset is noticed.
        prefix_ = "NITF02.10" + std::string(991, '0');
        const std::string file = prefix_ + codestream_ + ImgoTest::encodeJ2k(other);
        ImgoTest::writeBytes(scratch_.file("image.ntf"), file);
        const std::string path = scratch_.file("image.ntf");
        // Widens each char to one UTF-16 unit, which is correct for plain ASCII paths only.
        file_ = SideFiles::pathSpecifier(std::u16string(path.begin(), path.end()));
    }

    std::uint32_t offset() const { return static_cast<std::uint32_t>(prefix_.size()); }

    ImgoTest::ScratchDirectory scratch_;
    J2kFixture fixture_;
    std::string codestream_;
    std::string prefix_;
    Imgo::FileSpecifier file_;
};

TEST_F(NitfJ2kTest, SegmentInTheMiddleOfTheFileOpensAndDecodes)
{
    NITFJ2K segment;
    // Starts as a failure, so ok() below shows that openSegment reset it on success.
    CNCSError status(EcwKit::Status::DecodeFailed);
    segment.openSegment(status, file_, offset(), static_cast<std::int64_t>(codestream_.size()), false);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(segment.GetFileType(), EcwKit::FileType::Jpeg2000);
    const NCSFileViewFileInfoEx* info = segment.GetFileInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->width, 70u);
    EXPECT_EQ(info->height, 45u);
    const std::uint32_t bands[] = {0, 1, 2};
    // The window's corners are inclusive, 0 to 69 and 0 to 44, and the output has the same size.
    // Nothing is scaled, and each line can be compared with the source pixel by pixel.
    ASSERT_TRUE(segment.SetView(3, bands, 70, 45, 0, 0, 69, 44).ok());
    std::vector<std::uint8_t> red(70), green(70), blue(70);
    std::uint8_t* lines[] = {red.data(), green.data(), blue.data()};
    for (std::uint32_t y = 0; y < 45; ++y) {
        ASSERT_TRUE(segment.ReadLineBIL(lines).ok()) << y;
        for (std::uint32_t x = 0; x < 70; ++x) {
            ASSERT_EQ(red[x], fixture_.value(0, x, y));
            ASSERT_EQ(blue[x], fixture_.value(2, x, y));
        }
    }
    // All 45 lines have been read, so one more must be reported as an error.
    EXPECT_EQ(segment.ReadLineBIL(lines).code(), 9);
    segment.close(true);
    // After close the view looks like one that never opened: the failed opens in the last test
    // also expect null here.
    EXPECT_EQ(segment.GetFileInfo(), nullptr);
}

TEST_F(NitfJ2kTest, StreamSeeksStayInsideTheSegment)
{
    const std::int64_t length = static_cast<std::int64_t>(codestream_.size());
    // Positions and sizes of this stream are relative to the segment; the file offset shows
    // nowhere in its results.
    NITFJ2KStream stream(offset(), length);
    const std::string path = scratch_.file("image.ntf");
    ASSERT_TRUE(stream.Open(std::u16string(path.begin(), path.end()).c_str(), false).ok());
    EXPECT_EQ(stream.Size(), length);

    unsigned char bytes[16];
    ASSERT_TRUE(stream.Seek(0, EcwKit::StreamOrigin::Start));
    ASSERT_EQ(stream.Read(bytes, 4), 4);
    // These must be the segment's first bytes; an ignored base offset would deliver the text
    // "NITF" instead.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), codestream_.substr(0, 4));

    // The rows run in order on one stream, and each Current row starts from where the row before
    // ended: 0 + 5 = 5, then 5 + 3 = 8, then 8 - 2 = 6. A negative offset from Start is taken as 0
    // and is no error.
    const struct {
        std::int64_t offset;
        EcwKit::StreamOrigin origin;
        std::int64_t position;
    } seeks[] = {
        {10, EcwKit::StreamOrigin::Start, 10},   {-7, EcwKit::StreamOrigin::Start, 0},
        {5, EcwKit::StreamOrigin::Current, 5},   {3, EcwKit::StreamOrigin::Current, 8},
        {-2, EcwKit::StreamOrigin::Current, 6},  {0, EcwKit::StreamOrigin::Current, 6},
        {-4, EcwKit::StreamOrigin::End, length - 4}, {0, EcwKit::StreamOrigin::End, length},
    };
    for (const auto& s : seeks) {
        ASSERT_TRUE(stream.Seek(s.offset, s.origin)) << s.offset;
        EXPECT_EQ(stream.Tell(), s.position) << s.offset << " from " << static_cast<int>(s.origin);
    }
    // Reads end with the segment though the file goes on.
    ASSERT_TRUE(stream.Seek(length - 3, EcwKit::StreamOrigin::Start));
    // Sixteen bytes are asked for and three remain. The second codestream follows directly, so a
    // read without this bound would return 16.
    ASSERT_EQ(stream.Read(bytes, 16), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), codestream_.substr(codestream_.size() - 3));
    EXPECT_EQ(stream.Read(bytes, 16), 0);
    // Seeking beyond the end is allowed; the read after it returns 0, as at the end, and not -1.
    ASSERT_TRUE(stream.Seek(length + 100, EcwKit::StreamOrigin::Start));
    EXPECT_EQ(stream.Read(bytes, 16), 0);

    // A seek before the segment fails and leaves position -1.
    ASSERT_TRUE(stream.Seek(2, EcwKit::StreamOrigin::Start));
    // 2 - 3 = -1 lies before the segment. Unlike a negative offset from Start, this is refused.
    EXPECT_FALSE(stream.Seek(-3, EcwKit::StreamOrigin::Current));
    EXPECT_EQ(stream.GetError().status(), EcwKit::Status::SeekFailed);
    EXPECT_EQ(stream.Tell(), -1);
    EXPECT_EQ(stream.Read(bytes, 4), -1);
    // With the position lost there is nothing to count from, so a relative seek cannot recover the
    // stream, even by 0.
    EXPECT_FALSE(stream.Seek(0, EcwKit::StreamOrigin::Current));  // still failed
    // A seek from Start needs no earlier position, so it recovers the stream and clears the error;
    // its -1 becomes 0 as in the table above.
    EXPECT_TRUE(stream.Seek(-1, EcwKit::StreamOrigin::Start));
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_TRUE(stream.GetError().ok());

    std::uint32_t bufferSize = 0;
    ASSERT_TRUE(EcwKit::getConfig(EcwKit::kConfigStreamBufferSize, bufferSize).ok());
    EXPECT_GT(bufferSize, 0u);
}

TEST_F(NitfJ2kTest, SegmentsThatHoldNoCodestreamFailToOpen)
{
    const std::int64_t length = static_cast<std::int64_t>(codestream_.size());
    const struct {
        const char* name;
        // The offsets and lengths aim at the text prefix, at the middle of the first marker, at a
        // codestream that breaks off inside its main header, at no bytes, and at a place beyond
        // the file.
        std::uint32_t offset;
        std::int64_t length;
    } cases[] = {
        {"header bytes", 0, 900},
        {"off by one", offset() + 1, length - 1},
        {"cut short", offset(), 60},
        {"empty", offset(), 0},
        {"past the end", offset() + 10 * static_cast<std::uint32_t>(length), length},
    };
    for (const auto& c : cases) {
        NITFJ2K segment;
        CNCSError status;
        segment.openSegment(status, file_, c.offset, c.length, false);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(segment.GetFileInfo(), nullptr) << c.name;
    }
    NITFJ2K segment;
    CNCSError status;
    segment.openSegment(status, SideFiles::pathSpecifier(u"/nonexistent/image.ntf"), 0, 10, false);
    // A file that cannot be opened has its own status, so callers can tell it from a bad segment.
    EXPECT_EQ(status.status(), EcwKit::Status::FileOpenFailed);

    // A segment cut inside its tiles opens but cannot deliver every line.
    segment.openSegment(status, file_, offset(), length / 2, false);
    // Refusing the halved segment at once is accepted too; only if it opens must a line fail.
    if (status.ok()) {
        const std::uint32_t bands[] = {0};
        ASSERT_TRUE(segment.SetView(1, bands, 70, 45, 0, 0, 69, 44).ok());
        std::vector<std::uint8_t> line(70);
        std::uint8_t* lines[] = {line.data()};
        CNCSError read;
        // Stops at the first line that fails. If all 45 were delivered, read would still be ok and
        // the check below would fail.
        for (int y = 0; y < 45 && read.ok(); ++y)
            read = segment.ReadLineBIL(lines);
        EXPECT_FALSE(read.ok());
    }
}

}  // namespace
