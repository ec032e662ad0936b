// Scaled reads of the file read descriptor and the resize factories over file-backed
// images: the target size, the file's reduced levels (how many rows the codec is asked
// for), reads that need no resampling, reorientation and the errors.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/codec_exceptions.h"
#include "codec/descriptor_row_providers.h"
#include "codec/file_read_descriptor.h"
#include "codec/reorient_filter.h"
#include "image/data_buffer.h"
#include "image/image.h"
#include "support/imgo_test_support.h"
#include "transform/resample_factory.h"
#include "descriptor_fakes.h"

using namespace Imgo;
using namespace DescriptorTest;
using A = DataModelAttributes;

namespace {

FrameSetup frame(int columns, int rows, bool levels = false, Iterators iterators = Iterators::Plain)
{
    FrameSetup setup;
    setup.rows = rows;
    setup.columns = columns;
    setup.subSampling = levels;
    setup.iterators = levels ? Iterators::SubSampling : iterators;
    return setup;
}

int pullAll(RowProviderInterface& rows)
{
    DataBuffer row(rows.bytesPerRow());
    int n = 0;
    for (; rows.rowsRemaining() > 0; ++n)
        rows.getNextRow(row);
    return n;
}

}  // namespace

TEST(FileReadDescriptorScaledTest, TargetSidesAreTruncatedWithAOnePixelFloor)
{
    for (const auto kind : {Resample::Nearest, Resample::Lanczos3}) {
        struct Case {
            double scale;
            Size want;
        };
        for (const Case& c : {Case{0.001, Size(1, 1)}, Case{0.5, Size(50, 25)}, Case{0.33, Size(33, 16)},
                              Case{1.0, Size(100, 50)}, Case{2.0, Size(200, 100)}}) {
            FakeCodec codec({frame(100, 50)});
            SessionWithCodecs session({&codec});
            FileReadDescriptor d(session.file("a.fake"));
            std::unique_ptr<RowProviderInterface> scaled(d.scaledRead(c.scale, kind));
            ASSERT_NE(scaled, nullptr) << c.scale;
            EXPECT_EQ(scaled->size(), c.want) << c.scale << " kind " << kind;
            EXPECT_EQ(pullAll(*scaled), c.want.height);
            // Scale 1 still goes through the factory, which hands back the frame's rows.
            if (c.scale == 1.0) {
                EXPECT_NE(dynamic_cast<ReadRowProviderImp*>(scaled.get()), nullptr);
            }
        }
    }
}

TEST(FileReadDescriptorScaledTest, ReducedLevelsAreReadAtTheSmallestNotBelowTheTarget)
{
    // The fake halves 64 -> 32 -> 16: for a target of 19 the codec delivers 32 rows and
    // the factory resamples them.
    FakeCodec codec({frame(64, 64, true)});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    std::unique_ptr<RowProviderInterface> scaled(d.scaledRead(0.3, Resample::Triangle));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->size(), Size(19, 19));
    EXPECT_EQ(pullAll(*scaled), 19);
    // Only the rows the filter's taps reach, all of them from the 32-row level.
    EXPECT_GT(codec.counts.getRow, 16);
    EXPECT_LE(codec.counts.getRow, 32);
}

TEST(FileReadDescriptorScaledTest, ALevelOfTheTargetSizeIsNotResampled)
{
    FakeCodec codec({frame(16, 8, true)});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    std::unique_ptr<RowProviderInterface> scaled(d.scaledRead(0.5, Resample::Lanczos3));
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(dynamic_cast<ReadRowProviderImp*>(scaled.get()), nullptr);
    EXPECT_EQ(scaled->size(), Size(8, 4));
    DataBuffer row(scaled->bytesPerRow());
    scaled->getNextRow(row);
    scaled->getNextRow(row);
    // Row 1 of the level is frame row 2, columns 0, 2, 4 ...
    EXPECT_EQ(row.data()[1], pixelByte(0, 2, 2, 0));
    EXPECT_EQ(codec.counts.getRow, 2);
}

TEST(FileReadDescriptorScaledTest, ColumnFramesComeOutTopDown)
{
    FrameSetup setup = frame(40, 20);
    setup.orientation = ColumnsLeftRight;
    FakeCodec codec({setup});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    std::unique_ptr<RowProviderInterface> scaled(d.scaledRead(0.5, Resample::Triangle));
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(dynamic_cast<ReorientFilter*>(scaled.get()), nullptr);
    EXPECT_EQ(scaled->size(), Size(10, 20));
    EXPECT_EQ(pullAll(*scaled), 20);
}

TEST(FileReadDescriptorScaledTest, ErrorsAndRefusals)
{
    {
        FakeCodec codec({frame(10, 10, false, Iterators::None)});
        SessionWithCodecs session({&codec});
        FileReadDescriptor d(session.file("a.fake"));
        const auto caught = ImgoTest::catchImgo([&] { delete d.scaledRead(0.5, Resample::Triangle); });
        EXPECT_EQ(caught.message, "FileReadDescriptorImp::scaledRead");
        EXPECT_EQ(caught.code, FileDescriptorException::UnsupportedRead);
    }
    {
        // No resampler for 10-bit RGB: null, and the frame's rows are released.
        // Large enough for filtering (a small one goes to the nearest step, which takes any model).
        FrameSetup setup = frame(400, 400);
        setup.type = A::Rgb10;
        setup.bits = A::Bits32;
        setup.bitsUsed = 30;
        FakeCodec codec({setup});
        SessionWithCodecs session({&codec});
        {
            FileReadDescriptor d(session.file("a.fake"));
            EXPECT_EQ(d.scaledRead(0.5, Resample::Triangle), nullptr);
            EXPECT_EQ(codec.counts.iterators, codec.counts.iteratorsDeleted);
        }
    }
}

TEST(FileReadDescriptorScaledTest, ImageRegionsTakeTheNearestLevelByWidth)
{
    // Levels 64, 32, 16 (candidates nearest and the one above); the width nearer to the
    // output wins, a tie goes to the larger.
    struct Case {
        Size output;
        int rowsAsked;
    };
    for (const Case& c : {Case{Size(20, 20), 16}, Case{Size(28, 28), 32}, Case{Size(24, 24), 32}}) {
        FakeCodec codec({frame(64, 64, true)});
        SessionWithCodecs session({&codec});
        FileReadDescriptor file(session.file("a.fake"));
        const Image image(file, DataModel::Tile256);
        const int before = codec.counts.getRow;
        std::unique_ptr<RowProviderInterface> scaled(
            newResampleFilter(&image, Size(64, 64), Offset(0, 0), Resample::Triangle, false, false, c.output));
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->size(), c.output);
        EXPECT_EQ(pullAll(*scaled), c.output.height);
        EXPECT_EQ(codec.counts.getRow - before, c.rowsAsked) << c.output.width;

        std::unique_ptr<RowProviderInterface> nearest(newScaleFilter(&image, c.output));
        ASSERT_NE(nearest, nullptr);
        EXPECT_EQ(nearest->size(), c.output);
        EXPECT_EQ(pullAll(*nearest), c.output.height);
    }
}
