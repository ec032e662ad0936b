// The image handle: empty images, body kinds on copy and assignment, registration
// with the session, and the empty body's answers.
#include <gtest/gtest.h>

#include <memory>

#include "image/image.h"
#include "image/image_exceptions.h"
#include "image/image_rep.h"
#include "image/tiled_image.h"
#include "runtime/session.h"
#include "support/image_bodies.h"
#include "support/imgo_test_support.h"
#include "support/session_fixture.h"
#include "support/test_providers.h"

using namespace Imgo;
using DMA = DataModelAttributes;

namespace {

// A handle around a body of a kind the handle cannot copy (a stand-in for a
// static image).
class ForeignImage : public Image {
public:
    // The body registers with the session like any other, so a living ForeignImage adds one to the
    // number of registered images.
    ForeignImage() : Image(new ImgoTest::StandInBody) {}
};

class ImageHandleTest : public ::testing::Test {
protected:
    ImgoTest::ScopedSession session;
    const DataModel gray8{DMA::UnsignedInteger, DMA::Bits8, 8};

    // At 100 by 100 pixels the image fits into a single tile of 128.
    Image tiledImage() { return Image(Size(100, 100), &gray8, ImagePixel(DMA::PixelGeneric8), DataModel::Tile128); }
    // The pointer is only compared and never dereferenced, so the question can also be asked about
    // a body that has already been deleted.
    bool isRegistered(const ImageRep* body)
    {
        for (int i = 0; i < session->numRegisteredImages(); ++i)
            if (session->registeredImage(i) == body)
                return true;
        return false;
    }
};

TEST_F(ImageHandleTest, EmptyImagesAreEqualAndAnswerNullValues)
{
    Image a, b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    Image tiled = tiledImage();
    EXPECT_TRUE(a != tiled);
    EXPECT_TRUE(tiled != a);

    // An empty image does not hold a null pointer: it has a body of its own, which is registered
    // and answers each query below with a neutral value.
    ImageRep* body = a.imageRep();
    EXPECT_TRUE(isRegistered(body));
    // Arbitrary non-zero values, so that an implementation clearing the arguments would be
    // noticed.
    int rows = 7, columns = 9;
    EXPECT_EQ(body->numTiles(rows, columns), 0);
    EXPECT_EQ(rows, 7) << "the arguments are left as they were";
    EXPECT_EQ(columns, 9);
    EXPECT_EQ(body->size(), Size(0, 0));
    EXPECT_FALSE(body->isConstructed());
    EXPECT_EQ(body->dataModel()->bitsPerPixel(), DMA::Bits1);
    EXPECT_EQ(body->dataModel()->dataType(), DMA::NoData);
    EXPECT_EQ(body->clearColor().pixelType, DMA::PixelGeneric1);
    EXPECT_EQ(a.getUserBuffer(), nullptr);

    // Pasting into an empty image is the one reported error; the provider is consumed.
    const ImgoTest::Caught caught = ImgoTest::catchImgo(
        [&] { a.paste(new ImgoTest::GeneratedRows(gray8, Size(4, 4)), Offset(0, 0), false); });
    EXPECT_EQ(caught.message, "Attempted access of a non-constructed image");
    EXPECT_EQ(caught.code, ImageException::NotConstructed);
}

TEST_F(ImageHandleTest, CopiesFollowTheBodyKind)
{
    Image tiled = tiledImage();
    Image copy(tiled);
    ASSERT_NE(dynamic_cast<TiledImage*>(copy.imageRep()), nullptr);
    // The copy gets a second body of the same kind instead of sharing the first, so each handle
    // can delete its own.
    EXPECT_NE(copy.imageRep(), tiled.imageRep());
    EXPECT_TRUE(isRegistered(copy.imageRep()));

    Image empty;
    Image emptyCopy(empty);
    EXPECT_NE(dynamic_cast<NullImageImp*>(emptyCopy.imageRep()), nullptr);
    EXPECT_TRUE(emptyCopy == empty);

    ForeignImage foreign;
    // ForeignImage binds to the copy constructor's Image parameter, which finds neither a tiled
    // nor an empty body and throws. The message names the function that refused.
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { Image bad(foreign); });
    EXPECT_EQ(caught.message, "Image::Image");
    EXPECT_EQ(caught.code, ImageConstructionException::UnsupportedSource);
}

TEST_F(ImageHandleTest, AssignmentReplacesTheBodyOrLeavesTheTargetAsItWas)
{
    Image target = tiledImage();
    ImageRep* before = target.imageRep();
    // Counted before the foreign image exists, so that the check after the failed assignment can
    // account for it exactly.
    const int registered = session->numRegisteredImages();

    ForeignImage foreign;
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] { target = foreign; });
    EXPECT_EQ(caught.message, "Image::operator=");
    EXPECT_EQ(caught.code, ImageConstructionException::UnsupportedSource);
    EXPECT_EQ(target.imageRep(), before) << "the target keeps its body";
    EXPECT_TRUE(isRegistered(before)) << "and its registration";
    // A refused assignment must neither drop the target's body nor leave a half-made one behind.
    // The count therefore grows by one and no more.
    EXPECT_EQ(session->numRegisteredImages(), registered + 1);  // the foreign one

    Image other = tiledImage();
    target = other;
    EXPECT_FALSE(isRegistered(before)) << "the replaced body is unregistered and deleted";
    EXPECT_NE(dynamic_cast<TiledImage*>(target.imageRep()), nullptr);
    EXPECT_TRUE(isRegistered(target.imageRep()));
    // Assigning an empty image replaces the tiled body with a null body; the handle is never left
    // without one.
    target = Image();
    EXPECT_NE(dynamic_cast<NullImageImp*>(target.imageRep()), nullptr);

    // Assigning a provider builds a tiled body from its rows and takes the size, 40 by 30, from
    // the provider. The target was empty just before, so this also covers the change from a null
    // body to a tiled one.
    target = new ImgoTest::GeneratedRows(gray8, Size(40, 30));
    ASSERT_NE(dynamic_cast<TiledImage*>(target.imageRep()), nullptr);
    EXPECT_EQ(target.imageRep()->size(), Size(40, 30));
    EXPECT_TRUE(isRegistered(target.imageRep()));
}

TEST_F(ImageHandleTest, DestroyingHandlesUnregistersTheirBodies)
{
    {
        Image a = tiledImage();
        Image b(a);
        Image c;
        // The empty image counts too: one tiled body, its copy and one null body make three.
        EXPECT_EQ(session->numRegisteredImages(), 3);
    }
    EXPECT_EQ(session->numRegisteredImages(), 0);
    // Images once gone, the paging mode may change again.
    EXPECT_EQ(session->setPagingMode(1), 0);
}

TEST_F(ImageHandleTest, AProviderOfAnUnknownOrientationIsStillConsumed)
{
    // An orientation outside 0 to 7 is refused without leaking the provider (the
    // sanitizer build checks the leak).
    const ImgoTest::Caught caught = ImgoTest::catchImgo([&] {
        // 8 is the first value past the valid range of 0 to 7.
        Image image(new ImgoTest::GeneratedRows(gray8, Size(10, 10)), Orientation(8), DataModel::TileAuto);
    });
    EXPECT_TRUE(caught.thrown);
    EXPECT_EQ(caught.code, ImageConstructionException::StorageUnavailable);
    // The constructor threw, so no handle exists whose destructor could unregister a body. The
    // constructor itself must leave nothing registered.
    EXPECT_EQ(session->numRegisteredImages(), 0);
    // The orientation is valid here, so the null provider alone causes the failure, and it has a
    // code of its own.
    const ImgoTest::Caught none =
        ImgoTest::catchImgo([&] { Image image(nullptr, RowsTopDown, DataModel::TileAuto); });
    EXPECT_EQ(none.code, ImageConstructionException::NothingToRead);
}

}  // namespace
