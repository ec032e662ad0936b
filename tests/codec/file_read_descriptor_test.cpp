// The file read descriptor handle over a test double of its implementation: the
// handle forwards, owns its Rep, and tells the codec framework's implementation apart.
#include <gtest/gtest.h>

#include "codec/file_read_descriptor.h"
#include "codec/read_image_file_frame.h"
#include "image/data_model.h"
#include "support/codec_doubles.h"
#include "support/session_fixture.h"

using namespace Imgo;

namespace {

// These counters live outside the fake because the handle deletes its Rep. The test can still read
// deleted afterwards, provided the Calls object is declared before the descriptor and outlives it.
struct Calls {
    int closes = 0;
    int setFrames = 0;
    bool deleted = false;
};

// Answers like a descriptor on a 300 x 200 file of two frames.
template <class Base>
class FakeRep : public Base {
public:
    explicit FakeRep(Calls& calls) : calls_(calls) {}
    ~FakeRep() override { calls_.deleted = true; }
    void construct(const FileReadDescriptorRep*) override {}
    void open() override {}
    void close() override { ++calls_.closes; }
    void getDataSize(Size& size) override { size = Size(300, 200); }
    Orientation dataOrientation() override { return RowsBottomUp; }
    const DataModel& dataModel() override { return model_; }
    int selectedFrame() override { return frame_; }
    // The call is counted before the range check, so a refused index counts too. Valid indexes are
    // 0 and 1, and a refusal leaves frame_ alone: setFrame(1) then setFrame(2) ends with frame 1
    // and a count of 2.
    bool setFrame(int index) override
    {
        ++calls_.setFrames;
        if (index < 0 || index >= 2)
            return false;
        frame_ = index;
        return true;
    }
    FileReadDescriptor::MethodType loadMethod() override { return FileReadDescriptor::SubRegionReads; }
    RowProviderInterface* read() override { return nullptr; }

protected:
    Calls& calls_;

private:
    DataModel model_{DataModelAttributes::UnsignedInteger, DataModelAttributes::Bits8, 8};
    int frame_ = 0;
};

// Deriving from FileReadDescriptorImp instead of the plain Rep is what lets the dynamic_cast in
// the first test succeed.
class FakeImp : public FakeRep<FileReadDescriptorImp> {
public:
    using FakeRep<FileReadDescriptorImp>::FakeRep;
    // The new instance reports into the same Calls object but starts again at frame 0.
    FileReadDescriptorImp* newInstance() const override { return new FakeImp(calls_); }
};

}  // namespace

TEST(FileReadDescriptorTest, HandleForwardsToItsRepAndOwnsIt)
{
    ImgoTest::ScopedSession session;  // the implementation class allocates through the session
    Calls calls;
    {
        // The descriptor takes over the raw pointer, so the test has no delete of its own. The
        // inner block ends the descriptor's life while calls is still in scope.
        FileReadDescriptor descriptor(new FakeImp(calls));
        Size size;
        descriptor.getDataSize(size);
        EXPECT_EQ(size, Size(300, 200));
        EXPECT_EQ(descriptor.dataOrientation(), RowsBottomUp);
        EXPECT_TRUE(descriptor.setFrame(1));
        EXPECT_FALSE(descriptor.setFrame(2));
        EXPECT_EQ(descriptor.selectedFrame(), 1);
        EXPECT_EQ(descriptor.loadMethod(), FileReadDescriptor::SubRegionReads);
        EXPECT_EQ(descriptor.read(), nullptr);
        descriptor.close();
        EXPECT_EQ(calls.closes, 1);
        EXPECT_EQ(calls.setFrames, 2);
        EXPECT_NE(dynamic_cast<FileReadDescriptorImp*>(descriptor.rep()), nullptr);
    }
    EXPECT_TRUE(calls.deleted);
}

TEST(FileReadDescriptorTest, OtherImplementationsAreNotTheFrameworksOwn)
{
    Calls calls;
    // The answers are the same as in the test above, but this fake sits directly on
    // FileReadDescriptorRep. The base class alone decides the result of the cast.
    FileReadDescriptor descriptor(new FakeRep<FileReadDescriptorRep>(calls));
    // The image model and the transforms use direct tile, region and sub-sampled
    // reads only through the framework's implementation.
    EXPECT_EQ(dynamic_cast<FileReadDescriptorImp*>(descriptor.rep()), nullptr);
}

TEST(CodecFrameInterfacesTest, AFrameMayAlsoReadTilesAndSubSample)
{
    // A struct inherits publicly by default, which the casts below depend on: dynamic_cast can
    // cross from one base to a sibling base only when both are public.
    struct TiledFrame : ImgoTest::FrameDouble, DirectTileReadInterface, SubSamplingInterface {
        TiledFrame() : FrameDouble(512, 512) {}
        int tileSize() override { return 256; }
        bool readTile(int, int, unsigned char* buffer) override
        {
            buffer[0] = 0;
            return false;
        }
        bool getSubSampledSize(const Size& full, const Size&, Size& nearest, Size& atLeast) override
        {
            nearest = atLeast = full;
            return true;
        }
    } frame;
    ReadImageFileFrameInterface* asFrame = &frame;
    // This is a cast sideways through the complete object, so the frame interface needs no
    // knowledge of tiles. A frame without the interface would give null here.
    auto* tiles = dynamic_cast<DirectTileReadInterface*>(asFrame);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->tileSize(), 256);
    EXPECT_NE(dynamic_cast<SubSamplingInterface*>(asFrame), nullptr);
}
