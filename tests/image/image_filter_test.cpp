// DataBuffer and the ImageFilter base: input ownership and growth, init codes,
// span forwarding and refused conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/image_filter.h"
#include "runtime/memory_allocator.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

// Counts deletions of the providers it wraps.
class CountedRows : public ImgoTest::GeneratedRows {
public:
    // The counter is held by reference and written by the destructor, so it has to outlive each
    // provider built on it.
    CountedRows(const DataModel& model, Size size, int& deleted) : GeneratedRows(model, size), deleted_(deleted) {}
    ~CountedRows() override { ++deleted_; }

private:
    int& deleted_;
};

// A pass-through filter with any number of inputs.
class TestFilter : public ImageFilter {
public:
    using ImageFilter::connectInput;
    using ImageFilter::init;
    using ImageFilter::input;
    using ImageFilter::numInputs;
    using ImageFilter::inputCapacity;
    // Rows come from the first input alone, however many are connected. With no input connected,
    // input(0) throws instead of returning null.
    void getNextRow(DataBuffer& row) override { input(0)->getNextRow(row); }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }
};

// Each allocation returns null, which drives DataBuffer into its failure path. Since free() only
// clears the caller's pointer and releases nothing, a block obtained from another allocator would
// leak if it were freed while this one is installed.
class FailingAllocator : public MemoryAllocatorInterface {
public:
    void* allocate(unsigned int) override { return nullptr; }
    void free(void*& block) override { block = nullptr; }
    int granularity() override { return 1; }
};

class ImageFilterTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    const DataModel generic8{DMA::UnsignedInteger, DMA::Bits8, 8};
};

TEST_F(ImageFilterTest, InputsGrowByFiveAndAreDeletedWithTheFilter)
{
    // Declared outside the inner block because the providers' destructors still write to it when
    // the filter goes out of scope.
    int deleted = 0;
    {
        TestFilter filter;
        std::vector<RowProviderInterface*> providers;
        // One entry per connected input: inputs 1 to 5 fit the first block of five, the sixth
        // raises the capacity to 10 and the eleventh to 15.
        const int capacityAfter[11] = {5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 15};
        for (int i = 0; i < 11; ++i) {
            RowProviderInterface* p = new CountedRows(generic8, Size(4, 2), deleted);
            providers.push_back(p);
            ASSERT_TRUE(filter.connectInput(p));
            EXPECT_EQ(p, providers.back());  // equal models: the provider itself is stored
            EXPECT_EQ(filter.inputCapacity(), capacityAfter[i]) << "after input " << i + 1;
        }
        EXPECT_EQ(filter.numInputs(), 11);
        // Checked again after the last growth, because enlarging the storage must carry the
        // earlier pointers over in their order.
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(filter.input(i), providers[size_t(i)]);
    }
    // Exactly one deletion per input: a smaller count would mean a leak, a larger one a double
    // deletion.
    EXPECT_EQ(deleted, 11);
}

TEST_F(ImageFilterTest, InitCodes)
{
    struct Case {
        int inputs;
        bool initTwice;
        int expectedCode;
        const char* message;
    } cases[] = {
        {0, false, ImageFilterException::NoValidInputs, "No valid inputs"},
        {2, false, ImageFilterException::TooManyInputs, "Too many connected inputs"},
        {1, true, ImageFilterException::InitAlreadyCalled, "Init has already been called"},
    };
    // Two inputs are too many only for the init that is given no data model; the span test below
    // passes a model and initialises two inputs without an exception.
    for (const Case& c : cases) {
        TestFilter filter;
        for (int i = 0; i < c.inputs; ++i) {
            RowProviderInterface* p = new ImgoTest::GeneratedRows(generic8, Size(4, 2));
            ASSERT_TRUE(filter.connectInput(p));
        }
        // Both init calls share one lambda. If the first call failed in the initTwice case, its
        // message and code would differ from the expected ones, so the test would still notice.
        const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
            filter.init(Size(4, 2));
            if (c.initTwice)
                filter.init(Size(4, 2));
        });
        ASSERT_TRUE(caught.thrown);
        EXPECT_EQ(caught.message, c.message);
        EXPECT_EQ(caught.code, c.expectedCode);
        EXPECT_NE(caught.className.find("ImageFilterException"), std::string::npos);
    }
    // This filter has neither inputs nor an init call, so the order of the checks shows: size()
    // and bytesPerRow() complain about the missing init, input(0) about the missing input.
    TestFilter notReady;
    const ImgoTest::Caught early = ImgoTest::catchImgo([&] { notReady.size(); });
    EXPECT_EQ(early.message, "Init has not been called");
    EXPECT_EQ(early.code, ImageFilterException::InitNotCalled);
    // A null provider is refused through the return value, not by an exception.
    RowProviderInterface* none = nullptr;
    EXPECT_FALSE(notReady.connectInput(none));
    EXPECT_EQ(ImgoTest::catchImgo([&] { notReady.bytesPerRow(); }).message, "Init has not been called");
    EXPECT_EQ(ImgoTest::catchImgo([&] { notReady.input(0); }).message, "No valid inputs");
    // Unlike the getters above, isValid() can be called before init and simply answers false.
    EXPECT_FALSE(notReady.isValid());
}

TEST_F(ImageFilterTest, InitTakesTheInputModelAndValidityFollowsInputs)
{
    TestFilter filter;
    // The concrete pointer is kept beside the interface pointer so that the test can change the
    // provider after the filter has taken it over. It stays usable only as long as the filter
    // lives.
    auto* raw = new ImgoTest::GeneratedRows(DataModel(DMA::UnsignedInteger, DMA::Bits16, 12), Size(5, 3));
    RowProviderInterface* p = raw;
    ASSERT_TRUE(filter.connectInput(p));
    filter.init(Size(5, 3));
    EXPECT_EQ(filter.dataModel().bitsUsedPerPixel(), 12);
    // Five pixels of 16 bits take 10 bytes, and the row is padded to 16. The 12 used bits do not
    // shrink the storage.
    EXPECT_EQ(filter.bytesPerRow(), 16);
    EXPECT_TRUE(filter.isValid());
    // Changed after init on purpose: the filter has to ask its input on each call and not remember
    // an answer from init.
    raw->valid = false;
    EXPECT_FALSE(filter.isValid());
}

TEST_F(ImageFilterTest, UnconvertibleInputStaysWithTheCaller)
{
    TestFilter filter;
    int deleted = 0;
    RowProviderInterface* p = new CountedRows(generic8, Size(4, 2), deleted);
    RowProviderInterface* original = p;
    EXPECT_FALSE(filter.connectInput(p, RgbModel()));  // generic data has no colour conversion
    // An unchanged pointer shows that no converter was put in front of the provider before the
    // refusal.
    EXPECT_EQ(p, original);
    EXPECT_EQ(filter.numInputs(), 0);
    EXPECT_EQ(deleted, 0);
    // After a refused connection the filter does not own the provider, so the test has to delete
    // it.
    delete p;
}

TEST_F(ImageFilterTest, SpansAreForwardedOnlyFromOneInputOfTheOutputSize)
{
    TestFilter single;
    auto* raw = new ImgoTest::GeneratedRows(generic8, Size(10, 2));
    // Each pair is a start and a length in pixels: the first span covers pixels 2 to 4, the second
    // only pixel 7.
    raw->spans = {{2, 3}, {7, 1}};
    RowProviderInterface* p = raw;
    ASSERT_TRUE(single.connectInput(p));
    single.init(Size(10, 2));
    EXPECT_TRUE(single.hasSpanInfo());
    EXPECT_EQ(single.numSpans(), 2);
    // Starting at -1 makes an output argument that was never written show up as a wrong value.
    int start = -1, length = -1;
    EXPECT_TRUE(single.getNextSpan(start, length));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);

    TestFilter two;
    // Both inputs have the output's size and a span of their own, so it is their number alone that
    // stops the forwarding.
    for (int i = 0; i < 2; ++i) {
        auto* q = new ImgoTest::GeneratedRows(generic8, Size(10, 2));
        q->spans = {{2, 3}};
        RowProviderInterface* r = q;
        ASSERT_TRUE(two.connectInput(r));
    }
    // With several inputs the model has to be given, since init without one throws TooManyInputs.
    two.init(Size(10, 2), generic8);
    EXPECT_FALSE(two.hasSpanInfo());
    // Without forwarding the filter still answers, with one span over the full width: start 0,
    // length 10.
    EXPECT_EQ(two.numSpans(), 1);
    EXPECT_TRUE(two.getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 10);

    TestFilter resized;  // one input of another size: no forwarding, but restart reaches it
    auto* s = new ImgoTest::GeneratedRows(generic8, Size(10, 2));
    s->spans = {{1, 1}};
    RowProviderInterface* t = s;
    ASSERT_TRUE(resized.connectInput(t));
    resized.init(Size(20, 4));
    EXPECT_FALSE(resized.hasSpanInfo());
    resized.restartSpans();
    EXPECT_EQ(s->restarts, 1);
}

TEST_F(ImageFilterTest, DataBufferCopiesAndAssignment)
{
    DataBuffer a(24);
    std::memset(a.data(), 7, 24);
    DataBuffer b(a);
    EXPECT_EQ(b.numBytes(), 24);
    EXPECT_NE(b.data(), a.data());
    // The last of the 24 bytes is checked, so a copy that stopped early would be noticed.
    EXPECT_EQ(b.data()[23], 7);

    DataBuffer empty;
    b = empty;
    EXPECT_EQ(b.numBytes(), 0);
    EXPECT_EQ(b.data(), nullptr);
    b = a;
    // Self-assignment has to keep the contents; releasing the old block before reading the source
    // would lose them.
    b = b;
    EXPECT_EQ(b.numBytes(), 24);
    b.setSize(0);
    EXPECT_EQ(b.data(), nullptr);

    unsigned char outside[16] = {};
    {
        StaticBuffer wrapped(outside, 16);
        EXPECT_EQ(wrapped.data(), outside);
    }  // not returned to the allocator: the sanitizer build would catch a bad free
    {
        // Resized or assigned, it lets go of the caller's memory without freeing it
        // and frees only the bytes it then owns.
        StaticBuffer resized(outside, 16);
        // 32 bytes do not fit the 16 wrapped ones, so the buffer has to move to memory of its own.
        resized.setSize(32);
        EXPECT_NE(resized.data(), outside);
        StaticBuffer assigned(outside, 16);
        // The source holds 24 bytes of value 7. The checks below expect them in a new block, not
        // written over the caller's array.
        assigned = a;
        EXPECT_NE(assigned.data(), outside);
        EXPECT_EQ(assigned.data()[0], 7);
    }
}

TEST_F(ImageFilterTest, FailedAllocationThrowsInUtf16)
{
    FailingAllocator failing;
    // The allocator is replaced for the whole session, so the previous one is kept and put back
    // before anything else allocates, and before the local allocator goes out of scope.
    MemoryAllocatorInterface* previous = session->setMemoryAllocator(&failing);
    // catchImgo turns the exception into a value, so control reaches the line that restores the
    // allocator even though the constructor throws.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([] { DataBuffer big(64); });
    session->setMemoryAllocator(previous);
    ASSERT_TRUE(caught.thrown);
    EXPECT_EQ(caught.message, "Allocation failed!");
    EXPECT_EQ(caught.messageType, StringBuffer::Utf16);
}

}  // namespace
