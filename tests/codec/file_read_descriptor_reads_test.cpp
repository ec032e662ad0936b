// Reads through the file read descriptor over fake codecs: the provider over a
// frame's row iterator, region and sub-sampled reads, and the load methods.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/descriptor_row_providers.h"
#include "codec/file_read_descriptor.h"
#include "image/data_buffer.h"
#include "support/imgo_test_support.h"
#include "descriptor_fakes.h"

using namespace Imgo;
using namespace DescriptorTest;
using A = DataModelAttributes;

namespace {

// Rows come first here, while Size and Offset put the horizontal value first: frame(8, 10) is a
// frame of Size(10, 8). Fields not set here keep the defaults of FrameSetup, and tests adjust them
// on the returned copy.
FrameSetup frame(int rows, int columns, Iterators iterators = Iterators::Plain)
{
    FrameSetup setup;
    setup.rows = rows;
    setup.columns = columns;
    setup.iterators = iterators;
    return setup;
}

// Gives the tests the calls they make on the representation itself, such as readRegion and
// readSubSampled. The reference belongs to the descriptor and must not outlive it.
FileReadDescriptorImp& imp(FileReadDescriptor& d)
{
    auto* rep = dynamic_cast<FileReadDescriptorImp*>(d.rep());
    EXPECT_NE(rep, nullptr);
    return *rep;
}

// Pulls every row; row r of the result holds the first `bytes` bytes of row r.
std::vector<std::vector<unsigned char>> pull(RowProviderInterface& rows, int bytes)
{
    std::vector<std::vector<unsigned char>> out;
    // The buffer takes the full row, padding included, and only the leading `bytes` are kept. With
    // 5 one-byte pixels in an 8-byte row, the last 3 bytes stay out of the comparison.
    DataBuffer row(rows.bytesPerRow());
    while (rows.rowsRemaining() > 0) {
        rows.getNextRow(row);
        out.emplace_back(row.data(), row.data() + bytes);
    }
    return out;
}

// The 8-bit pixels of frame 0 in a rectangle.
std::vector<std::vector<unsigned char>> expected(int row0, int column0, int rows, int columns)
{
    // One entry per row, so comparing with the result of pull also checks how many rows were
    // delivered, not just their contents.
    std::vector<std::vector<unsigned char>> out(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            out[std::size_t(r)].push_back(pixelByte(0, row0 + r, column0 + c, 0));
    return out;
}

}  // namespace

TEST(FileReadDescriptorReadsTest, TheWholeFrameComesRowByRowWithOneNextRowBetweenRows)
{
    for (const int rows : {1, 2, 7}) {
        FakeCodec codec({frame(rows, 5)});
        // The session holds the codec's address, so the codec is declared first and is destroyed
        // after both the descriptor and the session.
        SessionWithCodecs session({&codec});
        FileReadDescriptor d(session.file("a.fake"));
        std::unique_ptr<RowProviderInterface> provider(d.read());
        ASSERT_NE(provider, nullptr);
        // The pass is started by read() itself, before a single row has been pulled.
        EXPECT_EQ(codec.counts.start, 1);
        EXPECT_EQ(provider->size(), Size(5, rows));
        EXPECT_EQ(provider->bytesPerRow(), 8);
        EXPECT_EQ(provider->dataModel().dataModelType(), A::Gray);
        EXPECT_TRUE(provider->isValid());
        EXPECT_FALSE(provider->hasSpanInfo());
        EXPECT_EQ(provider->numSpans(), 1);
        // Starting from -1, values no valid span has, shows that getNextSpan really fills both
        // outputs even though hasSpanInfo is false: one span covering the full width.
        int start = -1;
        int length = -1;
        EXPECT_TRUE(provider->getNextSpan(start, length));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(length, 5);

        EXPECT_EQ(pull(*provider, 5), expected(0, 0, rows, 5)) << rows << " rows";
        EXPECT_EQ(codec.counts.getRow, rows);
        // The iterator is advanced only between rows, so 7 rows take 6 steps and a single row
        // takes none. An extra step after the last row would show up here.
        EXPECT_EQ(codec.counts.nextRow, rows - 1) << rows << " rows";
        // Past the end nothing more is asked of the iterator.
        DataBuffer row(8);
        provider->getNextRow(row);
        EXPECT_EQ(codec.counts.getRow, rows);
        EXPECT_EQ(provider->rowsRemaining(), 0);
        // Destroying the provider is what ends the pass and frees the iterator, so both counts are
        // read only after the reset.
        provider.reset();
        EXPECT_EQ(codec.counts.finish, 1);
        EXPECT_EQ(codec.counts.iteratorsDeleted, 1);
    }
}

TEST(FileReadDescriptorReadsTest, FramesThatCannotDeliverReadAsNull)
{
    FrameSetup none = frame(3, 3, Iterators::None);
    FrameSetup failing = frame(3, 3);
    // This frame does hand out an iterator, but one that cannot deliver rows, unlike the first
    // frame, which has none at all.
    failing.iteratorRows = -1;
    FakeCodec codec({none, failing});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    EXPECT_EQ(d.read(), nullptr);
    ASSERT_TRUE(d.setFrame(1));
    EXPECT_EQ(d.read(), nullptr);
    // The counts cover both reads: frame 0 made no iterator, frame 1 made one. That one must be
    // finished and deleted inside read(), because the caller gets null and has nothing to release.
    EXPECT_EQ(codec.counts.iterators, 1);
    EXPECT_EQ(codec.counts.iteratorsDeleted, 1);
    EXPECT_EQ(codec.counts.finish, 1);
}

TEST(FileReadDescriptorReadsTest, CodecErrorsReachTheCallerAndNothingLeaks)
{
    FrameSetup failsToStart = frame(3, 3);
    failsToStart.throwOnStart = true;
    FrameSetup failsOnRow = frame(3, 3);
    failsOnRow.throwOnRow = true;
    FakeCodec codec({failsToStart, failsOnRow});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    // The delete matters only if read() unexpectedly returns, in which case the provider is still
    // freed.
    auto caught = ImgoTest::catchImgo([&] { delete d.read(); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.code, FormatCodecException::CorruptFile);
    // The iterator already existed when starting it failed, and no provider reached the caller, so
    // read() has to delete it on the way out.
    EXPECT_EQ(codec.counts.iteratorsDeleted, 1);

    ASSERT_TRUE(d.setFrame(1));
    std::unique_ptr<RowProviderInterface> provider(d.read());
    ASSERT_NE(provider, nullptr);
    DataBuffer row(provider->bytesPerRow());
    // The first row arrives normally and is pulled outside catchImgo, so an error this early would
    // fail the test. The failure belongs to the second pull.
    provider->getNextRow(row);
    caught = ImgoTest::catchImgo([&] { provider->getNextRow(row); });
    EXPECT_EQ(caught.code, FormatCodecException::CorruptFile);
}

TEST(FileReadDescriptorReadsTest, AnExhaustedAllocatorInACodecLeavesAsTheToolkitsAllocationFailure)
{
    FrameSetup failsToStart = frame(3, 3);
    failsToStart.throwOnStart = true;
    failsToStart.outOfMemory = true;
    FrameSetup failsOnRow = frame(3, 3);
    // Without throwOnStart the pass begins normally and memory runs out while rows are being
    // pulled, which covers the second path an allocation failure can take.
    failsOnRow.outOfMemory = true;
    FakeCodec codec({failsToStart, failsOnRow});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    auto caught = ImgoTest::catchImgo([&] { delete d.read(); });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Allocation failed!");
    EXPECT_EQ(caught.code, -1);  // the base IMGOException
    EXPECT_EQ(codec.counts.iteratorsDeleted, 1);

    ASSERT_TRUE(d.setFrame(1));
    std::unique_ptr<RowProviderInterface> provider(d.read());
    ASSERT_NE(provider, nullptr);
    DataBuffer row(provider->bytesPerRow());
    provider->getNextRow(row);
    caught = ImgoTest::catchImgo([&] { provider->getNextRow(row); });
    EXPECT_EQ(caught.message, "Allocation failed!");
}

TEST(FileReadDescriptorReadsTest, AnIteratorThatGivesUpIsReportedOnceItsRowsAreNotTheFiles)
{
    // The decoder stops before row 2 of 4: rows 0 and 1 are the file's, the rest are not.
    FrameSetup stops = frame(4, 3);
    stops.nextRowFailsAt = 2;
    FakeCodec codec({stops, frame(4, 3)});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    std::unique_ptr<RowProviderInterface> provider(d.read());
    auto* rows = dynamic_cast<ReadRowProviderImp*>(provider.get());
    ASSERT_NE(rows, nullptr);
    DataBuffer row(rows->bytesPerRow());
    rows->getNextRow(row);
    EXPECT_FALSE(rows->decodingStopped());
    // This pull still delivers row 1, which is the file's. A raised flag therefore speaks about
    // the rows that follow, not about the one just received.
    rows->getNextRow(row);
    EXPECT_TRUE(rows->decodingStopped());
    // The provider still delivers every row; the flag stays.
    while (rows->rowsRemaining() > 0)
        rows->getNextRow(row);
    EXPECT_TRUE(rows->decodingStopped());
    // `rows` points into the provider released here and must not be used until it is assigned
    // again from the next read.
    provider.reset();

    // An iterator that never fails is never reported, the last row included.
    ASSERT_TRUE(d.setFrame(1));
    provider.reset(d.read());
    rows = dynamic_cast<ReadRowProviderImp*>(provider.get());
    ASSERT_NE(rows, nullptr);
    pull(*rows, 3);
    EXPECT_FALSE(rows->decodingStopped());
}

TEST(FileReadDescriptorReadsTest, RegionReadsNeedSubRegionIterators)
{
    FrameSetup failing = frame(8, 10, Iterators::SubRegion);
    failing.iteratorRows = -1;
    FakeCodec codec({frame(8, 10, Iterators::SubRegion), frame(8, 10), failing});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    std::unique_ptr<RowProviderInterface> region(imp(d).readRegion(Size(3, 2), Offset(4, 5)));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->size(), Size(3, 2));
    // The region is 3 wide and 2 high at x 4, y 5, which is rows 5-6 and columns 4-6. The helper
    // takes row before column, hence 5, 4, 2, 3.
    EXPECT_EQ(pull(*region, 3), expected(5, 4, 2, 3));
    // The iterator clips a region that runs off the frame.
    std::unique_ptr<RowProviderInterface> corner(imp(d).readRegion(Size(5, 5), Offset(8, 6)));
    ASSERT_NE(corner, nullptr);
    // On a frame 10 wide and 8 high, x 8 leaves 10 - 8 = 2 columns and y 6 leaves 8 - 6 = 2 rows
    // of the 5 by 5 asked for.
    EXPECT_EQ(corner->size(), Size(2, 2));
    EXPECT_EQ(pull(*corner, 2), expected(6, 8, 2, 2));
    // Each provider keeps its iterator until it is destroyed, so both go before the created and
    // deleted counts are compared at the end.
    region.reset();
    corner.reset();

    ASSERT_TRUE(d.setFrame(1));
    EXPECT_EQ(imp(d).readRegion(Size(3, 2), Offset(0, 0)), nullptr);
    ASSERT_TRUE(d.setFrame(2));
    // Declaring sub-region reads is not enough: this frame's iterator cannot deliver, and the
    // result is null just as for the plain frame above.
    EXPECT_EQ(imp(d).readRegion(Size(3, 2), Offset(0, 0)), nullptr);
    EXPECT_EQ(codec.counts.iterators, codec.counts.iteratorsDeleted);
}

TEST(FileReadDescriptorReadsTest, IteratorsWiderThanTheirRegionNeverWritePastTheCallersRow)
{
    // A frame that claims sub-region reads but hands out its whole row.
    FrameSetup wide = frame(4, 40, Iterators::SubRegion);
    wide.extraRowBytes = 64;
    FakeCodec codec({wide});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    std::unique_ptr<RowProviderInterface> region(imp(d).readRegion(Size(3, 2), Offset(1, 1)));
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->bytesPerRow(), 8);
    // Exactly the advertised 8 bytes, with no slack. A full row of 40 one-byte pixels would not
    // fit, so the provider has to keep the iterator's wider row away from this memory.
    std::vector<unsigned char> exact(8);
    StaticBuffer row(exact.data(), int(exact.size()));
    region->getNextRow(row);
    EXPECT_EQ(codec.counts.shortBuffers, 0);
    // Only the 3 pixels of row 1, columns 1-3, are compared; the other 5 bytes are padding.
    EXPECT_EQ(std::vector<unsigned char>(exact.begin(), exact.begin() + 3), expected(1, 1, 1, 3)[0]);
}

TEST(FileReadDescriptorReadsTest, SubSampledReadsNeedSubSamplingIteratorsAndLeakNothing)
{
    FrameSetup sampling = frame(8, 10, Iterators::SubSampling);
    sampling.subSampling = true;
    FakeCodec codec({frame(8, 10), frame(8, 10, Iterators::SubRegion), sampling});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    for (int f = 0; f < 2; ++f) {
        ASSERT_TRUE(d.setFrame(f));
        // Unlike readRegion, which answers null on a frame without the right iterator, this call
        // throws. Sub-region support alone, as in frame 1, does not satisfy it.
        const auto caught =
            ImgoTest::catchImgo([&] { delete imp(d).readSubSampled(Size(4, 4), Offset(0, 0), Size(2, 2)); });
        EXPECT_EQ(caught.message, "FileReadDescriptorImp::read");
        EXPECT_EQ(caught.code, FileDescriptorException::UnsupportedRead);
    }
    // Frames that do not declare sub-sampled reads are refused before a pass starts.
    EXPECT_EQ(codec.counts.iterators, 0);
    EXPECT_EQ(codec.counts.iteratorsDeleted, 0);

    ASSERT_TRUE(d.setFrame(2));
    // Rows 2-5 and columns 4-7 delivered at half size: every second pixel.
    std::unique_ptr<RowProviderInterface> half(imp(d).readSubSampled(Size(4, 4), Offset(4, 2), Size(2, 2)));
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(half->isValid());
    EXPECT_EQ(half->size(), Size(2, 2));
    const std::vector<std::vector<unsigned char>> want = {{pixelByte(0, 2, 4, 0), pixelByte(0, 2, 6, 0)},
                                                          {pixelByte(0, 4, 4, 0), pixelByte(0, 4, 6, 0)}};
    // Frame 2's pixels carry its index.
    std::vector<std::vector<unsigned char>> got = pull(*half, 2);
    // The subtraction wraps modulo 256 through the cast. A frame 0 value of 64 is stored in frame
    // 2 as 64 + 202 - 256 = 10, and 10 - 202 comes back as 64.
    for (auto& r : got)
        for (auto& byte : r)
            byte = static_cast<unsigned char>(byte - 2 * 101);
    EXPECT_EQ(got, want);

    Size nearest;
    Size atLeast;
    EXPECT_TRUE(imp(d).getSubSampledSize(Size(10, 8), Size(3, 3), nearest, atLeast));
    // The 3 by 2 level is closest to the 3 by 3 wanted but one row short, so it can be the nearest
    // and not the at-least size. That falls to the next larger level, 5 by 4.
    EXPECT_EQ(nearest, Size(3, 2));
    EXPECT_EQ(atLeast, Size(5, 4));
    ASSERT_TRUE(d.setFrame(0));
    EXPECT_FALSE(imp(d).getSubSampledSize(Size(10, 8), Size(3, 3), nearest, atLeast));
}

TEST(FileReadDescriptorReadsTest, LoadMethodsFollowTheFramesInterfacesAndAccessModes)
{
    FrameSetup tiled = frame(4, 4, Iterators::SubRegion);
    tiled.tiles = true;
    FrameSetup sampling = frame(4, 4, Iterators::SubSampling);
    sampling.subSampling = true;
    // Tiles are set along with sub-sampling to show which wins: the frame reports SubSampledReads
    // as its load method, not DirectTileReads.
    sampling.tiles = true;
    FakeCodec codec({frame(4, 4), tiled, sampling});
    codec.associatedFrames = true;
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    using M = FileReadDescriptor;
    struct Case {
        int frame;
        M::MethodType loadMethod;
        // Indexed by the numeric value of MethodType, so reordering that enumeration means
        // reordering these columns.
        bool supported[6];  // methods 0 to 5
    };
    const Case cases[] = {
        {0, M::SequentialRows, {true, false, false, false, true, false}},
        {1, M::DirectTileReads, {true, true, false, true, true, false}},
        {2, M::SubSampledReads, {true, true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(d.setFrame(c.frame));
        // Closing after the frame is chosen checks that the selection survives: the load method
        // and currentFrame must still answer for c.frame.
        d.close();
        EXPECT_EQ(d.loadMethod(), c.loadMethod) << "frame " << c.frame;
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ(imp(d).isLoadMethodSupported(M::MethodType(m)), c.supported[m])
                << "frame " << c.frame << " method " << m;
        EXPECT_FALSE(imp(d).isStream());
        ASSERT_NE(imp(d).currentFrame(), nullptr);
        EXPECT_EQ(imp(d).currentFrame()->frameIndex(), c.frame);
    }
    // Associated frames are the codec's answer, not the frame's.
    codec.associatedFrames = false;
    // The descriptor is still on frame 2, so the codec's flag is the only thing that changed since
    // the loop.
    EXPECT_FALSE(imp(d).isLoadMethodSupported(M::AssociatedFrames));
}

TEST(ReadRowProviderTest, AProviderWithoutIteratorIsInvalid)
{
    ImgoTest::ScopedSession session;
    const DataModel model(A::UnsignedInteger, A::Bits8, 8);
    // The model is passed by address and declared before the provider, so it outlives it.
    ReadRowProviderImp provider(nullptr, &model);
    EXPECT_FALSE(provider.isValid());
    EXPECT_EQ(provider.rowsRemaining(), 0);
    DataBuffer row(8);
    // There is nothing to compare here: the pull has to return without touching the null iterator.
    provider.getNextRow(row);
}
