// The BMP codec's side files: world (".bpw"), resource (".res") files beside a BMP are
// offered with the frame's properties, and correlations set on a write frame become side
// files written after the image, on paths only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "codec/find_file_interface.h"
#include "codec/side_file_correlations.h"
#include "codecs/bmp_test_support.h"
#include "runtime/text_encoding.h"
#include "support/session_fixture.h"

namespace {

using namespace BmpTest;
using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
using ImgoTest::pathSpecifier;

// A correlation of another source (as another codec's header would give).
class HeaderCorrelation : public Imgo::FormatCodecCorrelation {
public:
    // The caller owns the copy, and the covariant return type spares a cast wherever the concrete
    // class is known.
    HeaderCorrelation* clone() const override { return new HeaderCorrelation(*this); }
};

// Answers every ".bpw" request with one file, wherever it lies.
class WorldFinder : public Imgo::FindFileInterface {
public:
    explicit WorldFinder(std::string world) : world_(std::move(world)) {}
    bool findFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::StringBuffer& wanted,
                  Imgo::FileSpecifier& found) override
    {
        // The request is recorded before its extension is judged, so asked also holds the requests
        // that are turned down.
        asked.push_back(Imgo::toUtf8(wanted));
        if (asked.back() != ".bpw")
            return false;
        found = pathSpecifier(world_);
        return true;
    }
    bool findImageFile(const Imgo::ImageFormatCodec*, const Imgo::FileSpecifier&, const Imgo::FileSpecifier&,
                       Imgo::FileSpecifier&) override
    {
        // Only side files can come through this finder; a request for an image file leaves found
        // untouched.
        return false;
    }
    std::vector<std::string> asked;

private:
    std::string world_;
};

// 3 columns, 2 rows, 24 bits; a density when ppm is given.
void writeBmpFile(const std::string& path, std::int32_t ppm = 0)
{
    // Three pixels of 3 bytes make 9 bytes, padded to a stride of 12, so two rows need 2 * 12
    // bytes of pixels and the whole file has 54 + 24 = 78 bytes. With ppm 0 the header states no
    // density.
    Layout l;
    l.width = 3;
    l.height = 2;
    l.ppmX = l.ppmY = ppm;
    l.pixels.assign(2 * 12, 0x40);
    const Bytes bytes = build(l);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and a codec can open it as soon as the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    // Binary mode keeps each newline a single byte, which lets a test compare a side file byte for
    // byte with the text it wrote.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The world file of a 3 x 2 image whose lower-left corner lies at (8, 14), 4 units a pixel.
const std::string kWorld = "4\n0\n0\n-4\n10\n20\n";

// Both members own their objects, so a ReadBack can be inspected, or its correlations handed to a
// write frame, after the frame that was read has been destroyed.
struct ReadBack {
    std::unique_ptr<Imgo::FormatCodecCorrelation> first;          // getProperty(Correlation)
    std::vector<std::unique_ptr<Imgo::FormatCodecCorrelation>> all;  // those of the property set
};

// Collects the correlations of frame 0 in the two ways a frame offers them: the single answer of
// getProperty and the walk through its property set. With a finder, the overload that takes one is
// used, so the search for side files can go through it.
ReadBack readCorrelations(const BmpFormatCodec& codec, const std::string& path, Imgo::FindFileInterface* finder = nullptr)
{
    ReadBack back;
    const Imgo::FileSpecifier specifier = pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(finder != nullptr ? codec.openImage(&specifier, *finder)
                                                                         : codec.openImage(&specifier));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    // The frame keeps its correlations after the read file is gone.
    read.reset();
    // A frame that does not open gives an empty result, which looks the same as an image without
    // side files.
    if (frame == nullptr)
        return back;
    // getProperty passes ownership to the caller. Without a correlation p is null, and the cast of
    // null leaves first null as well, which is what the tests compare against.
    std::unique_ptr<FormatCodecPropertyInterface> p(frame->getProperty(FormatCodecPropertyInterface::Correlation));
    back.first.reset(dynamic_cast<Imgo::FormatCodecCorrelation*>(p.release()));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    for (set->start(); !set->endOfList(); set->step()) {
        // The opened property is only borrowed from the set until closeProperty, so a clone is
        // kept in its place. Each openProperty is paired with a closeProperty before step moves
        // on, also for properties of other kinds.
        const auto* c = dynamic_cast<const Imgo::FormatCodecCorrelation*>(set->openProperty());
        if (c != nullptr)
            back.all.emplace_back(c->clone());
        set->closeProperty();
    }
    return back;
}

template <typename T>
const T* findKind(const ReadBack& back)
{
    // Returns the first entry whose dynamic type is T or derives from it, or null. The pointer
    // still belongs to back, so back has to outlive its use.
    for (const auto& c : back.all)
        if (const auto* t = dynamic_cast<const T*>(c.get()))
            return t;
    return nullptr;
}

// The members are destroyed in reverse order: the codec goes first, then the scratch directory,
// and the session, which was set up before both, goes last.
class BmpSideFiles : public ::testing::Test {
protected:
    // A 3 x 2 RGB frame on path filled by fill, then written.
    int writeRgb(const std::string& path, const std::function<void(Imgo::WriteImageFileFrameInterface&)>& fill,
                 int stopAfter = -1)
    {
        // Returns the status of writeFrame: 1 for a finished image, 0 when the rows stopped early.
        // With stopAfter left at -1 both rows are delivered.
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(path)));
        return writeFrameOf(*file, fill, stopAfter);
    }

    int writeFrameOf(Imgo::WriteImageFileInterface& file,
                     const std::function<void(Imgo::WriteImageFileFrameInterface&)>& fill, int stopAfter = -1)
    {
        // Builds the same small frame for a path or a stream. The data model and the size are set
        // before fill runs, so fill meets a frame that is ready to write and can add properties or
        // change what was set.
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file.newFrame());
        frame->setDataModelType(DMA::Rgb);
        frame->setBitsPerPixel(32);
        frame->setBitsUsedPerPixel(24);
        // The row count comes first: 2 rows of 3 columns. Each pixel takes 32 bits in memory,
        // hence 3 * 4 = 12 bytes per row in Rows below, while only 24 of the 32 bits are used.
        frame->setDataSize(2, 3);
        fill(*frame);
        Rows rows({Bytes(12, 1), Bytes(12, 2)}, 3, 12);
        rows.stopAfter = stopAfter;
        return file.writeFrame(frame.get(), &rows);
    }

    ImgoTest::ScopedSession session_;
    ImgoTest::ScratchDirectory dir_;
    BmpFormatCodec codec_;
};

// Starts with a lone image, adds both side files, then spoils one of them. The directory is read
// afresh at each stage, so every answer reflects the files present at that moment.
TEST_F(BmpSideFiles, WorldAndResourceFilesBesideABmpAreOffered)
{
    const std::string path = dir_.file("map.bmp");
    // The density of 2000 pixels per metre matters only further down, where it supplies the
    // resolution that the resource file lacks.
    writeBmpFile(path, 2000);
    // Nothing beside it: no correlation.
    EXPECT_EQ(readCorrelations(codec_, path).first, nullptr);
    EXPECT_TRUE(readCorrelations(codec_, path).all.empty());

    writeText(dir_.file("map.bpw"), kWorld);
    // The correlation is given the image's path and derives its own file name from it, map.bmp
    // becoming map.res. writeCorrelation puts the file on disk directly, without any image being
    // written.
    FormatCodecResourceCorrelation resource(pathSpecifier(path));
    resource.setImageBitsPerPixel(24);
    resource.setInsertionPoint(Imgo::Point3d(-7.0, 3.0, 0.0));
    resource.writeCorrelation();
    ASSERT_TRUE(std::filesystem::exists(dir_.file("map.res")));

    const ReadBack back = readCorrelations(codec_, path);
    // The world file comes first.
    ASSERT_NE(back.first, nullptr);
    ASSERT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(back.first.get()), nullptr);
    Imgo::Point3d insertion;
    back.first->getInsertionPoint(insertion);
    // The world file gives the centre of the upper-left pixel as (10, 20) with 4 units a pixel.
    // The left edge is 10 - 2 = 8; the top edge is 20 + 2 = 22, and two rows of 4 below it put the
    // bottom at 22 - 8 = 14.
    EXPECT_NEAR(insertion.x, 8, 1e-9);
    EXPECT_NEAR(insertion.y, 14, 1e-9);
    Imgo::Vector2d resolution;
    back.first->getResolution(resolution);
    EXPECT_NEAR(resolution.x, 4, 1e-9);
    EXPECT_NEAR(resolution.y, 4, 1e-9);

    // getProperty can name only one correlation, while the property set lists both side files.
    EXPECT_EQ(back.all.size(), 2u);
    const auto* res = findKind<FormatCodecResourceCorrelation>(back);
    ASSERT_NE(res, nullptr);
    res->getInsertionPoint(insertion);
    EXPECT_EQ(insertion.x, -7);
    EXPECT_EQ(insertion.y, 3);
    // A resource file keeps no pixel size: it comes from the image's density.
    res->getResolution(resolution);
    EXPECT_NEAR(resolution.x, 1.0 / 2000, 1e-12);
    EXPECT_NEAR(resolution.y, 1.0 / 2000, 1e-12);
    // Preset to a value other than the expected one, so that a call which leaves units alone fails
    // the check.
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    res->getResolutionUnits(units);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Meters);
    EXPECT_EQ(findKind<FormatCodecTabCorrelation>(back), nullptr);

    // A broken world file is not offered; the resource file still is.
    writeText(dir_.file("map.bpw"), "4\nnot a number\n");
    // The world file still exists but its second line is no number. It drops out as a whole, and
    // getProperty falls back to the next kind instead of returning null.
    const ReadBack broken = readCorrelations(codec_, path);
    ASSERT_NE(broken.first, nullptr);
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(broken.first.get()), nullptr);
    EXPECT_EQ(findKind<FormatCodecWorldCorrelation>(broken), nullptr);
}

// The world file lies in another directory under another extension, and nothing sits beside the
// image, so a correlation can only come by way of the finder.
TEST_F(BmpSideFiles, TheFinderLocatesTheWorldFile)
{
    const std::string path = dir_.file("map.bmp");
    writeBmpFile(path);
    std::filesystem::create_directory(dir_.file("elsewhere"));
    writeText(dir_.file("elsewhere/georef.txt"), kWorld);
    WorldFinder finder(dir_.file("elsewhere/georef.txt"));
    const ReadBack back = readCorrelations(codec_, path, &finder);
    ASSERT_NE(back.first, nullptr);
    Imgo::Point3d insertion;
    back.first->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 8, 1e-9);
    EXPECT_FALSE(finder.asked.empty());

    // cloneOpenImage keeps the finder.
    const Imgo::FileSpecifier specifier = pathSpecifier(path);
    // Opened without a finder, this file has no world file to offer. A correlation on the clone's
    // frame therefore shows that the finder passed to cloneOpenImage is the one in use.
    std::unique_ptr<Imgo::ReadImageFileInterface> open(codec_.openImage(&specifier));
    std::unique_ptr<Imgo::ReadImageFileInterface> clone(codec_.cloneOpenImage(open.get(), finder));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(clone->openFrame(0));
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<FormatCodecPropertyInterface> p(frame->getProperty(FormatCodecPropertyInterface::Correlation));
    EXPECT_NE(p, nullptr);
}

// All checks on the write frame run inside the fill callback, before any row is written. An ASSERT
// that fails there leaves only the lambda, so the image is still written and the checks after it
// still run.
TEST_F(BmpSideFiles, CorrelationsSetOnAFrameAreWrittenBesideTheImage)
{
    const std::string path = dir_.file("out.bmp");
    ASSERT_EQ(writeRgb(path,
                       [](Imgo::WriteImageFileFrameInterface& frame) {
                           // The write frame hands out a correlation for the caller to fill in and
                           // own; changes to it reach the frame only through setProperty.
                           std::unique_ptr<FormatCodecPropertyInterface> p(
                               frame.getProperty(FormatCodecPropertyInterface::Correlation));
                           auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(p.get());
                           ASSERT_NE(world, nullptr);
                           Imgo::FileSpecifier named;
                           world->getFileSpecifier(named);
                           // The name follows from the image path given to setFileSpecifier,
                           // out.bmp becoming out.bpw, although neither file exists yet.
                           EXPECT_EQ(std::filesystem::path(Imgo::toUtf8(named.string())).filename(), "out.bpw");
                           // Untouched, it is not taken.
                           EXPECT_FALSE(frame.setProperty(world));
                           world->setInsertionPoint(Imgo::Point3d(500.0, 600.0, 0.0));
                           world->setResolution(Imgo::Vector2d{2.0, 2.0});
                           EXPECT_TRUE(frame.setProperty(world));

                           // The write frame offers a world and a resource file to fill.
                           std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
                           int correlations = 0;
                           for (set->start(); !set->endOfList(); set->step()) {
                               // The comparison counts as 0 or 1, so the sum is the number of
                               // correlations among all properties of the set.
                               correlations += set->openProperty()->getIdentifier() ==
                                               FormatCodecPropertyInterface::Correlation;
                               set->closeProperty();
                           }
                           EXPECT_EQ(correlations, 2);

                           // This correlation is built for an image in a directory that has
                           // nothing to do with the target. The frame takes it all the same, and
                           // out.res has to appear beside out.bmp, so the path of the written
                           // image decides.
                           FormatCodecResourceCorrelation resource(pathSpecifier("/nowhere/else.bmp"));
                           resource.setInsertionPoint(Imgo::Point3d(-7.0, 3.0, 0.0));
                           EXPECT_TRUE(frame.setProperty(&resource));
                       }),
              1);
    ASSERT_TRUE(std::filesystem::exists(dir_.file("out.bpw")));
    ASSERT_TRUE(std::filesystem::exists(dir_.file("out.res")));

    const ReadBack back = readCorrelations(codec_, path);
    ASSERT_NE(back.first, nullptr);
    Imgo::Point3d insertion;
    back.first->getInsertionPoint(insertion);
    // With 2 units a pixel and the corner at (500, 600), the upper-left pixel centre of the 2-row
    // image is x = 500 + 1 = 501 and y = 600 + 4 - 1 = 603. Reading turns that back into the
    // corner, which makes this a check of both directions.
    EXPECT_NEAR(insertion.x, 500, 1e-9);
    EXPECT_NEAR(insertion.y, 600, 1e-9);
    Imgo::Vector2d resolution;
    back.first->getResolution(resolution);
    EXPECT_NEAR(resolution.x, 2, 1e-9);
    const auto* res = findKind<FormatCodecResourceCorrelation>(back);
    ASSERT_NE(res, nullptr);
    res->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, -7, 1e-6);
    EXPECT_NEAR(insertion.y, 3, 1e-6);
}

// Passes a correlation read from one image on to another, as a copy of an image with its
// properties does, and checks that the source's side file stays as it was.
TEST_F(BmpSideFiles, ACopiedCorrelationGoesBesideTheNewImageOnly)
{
    const std::string source = dir_.file("a.bmp");
    writeBmpFile(source);
    writeText(dir_.file("a.bpw"), kWorld);
    // The result owns its correlations, so read.first can still be handed to the new frame
    // although the source image was closed long before.
    const ReadBack read = readCorrelations(codec_, source);
    ASSERT_NE(read.first, nullptr);

    HeaderCorrelation header;
    header.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
    header.setResolution(Imgo::Vector2d{0.5, 0.5});

    const std::string target = dir_.file("b.bmp");
    ASSERT_EQ(writeRgb(target,
                       [&](Imgo::WriteImageFileFrameInterface& frame) {
                           // A foreign correlation goes to the world file; the copied one replaces it.
                           EXPECT_TRUE(frame.setProperty(&header));
                           // Both calls fill the same slot, and the later one wins: b.bpw must
                           // carry the corner (8, 14) from kWorld, not the (1, 2) of header.
                           EXPECT_TRUE(frame.setProperty(read.first.get()));
                       }),
              1);
    // The copied correlation stems from a.bpw, yet writing b.bmp must not touch that file by a
    // single byte. No resource correlation was set either, so no b.res may appear.
    EXPECT_EQ(readText(dir_.file("a.bpw")), kWorld);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("b.res")));
    const ReadBack copied = readCorrelations(codec_, target);
    ASSERT_NE(copied.first, nullptr);
    Imgo::Point3d insertion;
    copied.first->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 8, 1e-9);
    EXPECT_NEAR(insertion.y, 14, 1e-9);

    // After resetProperties nothing is left to write.
    const std::string reset = dir_.file("c.bmp");
    ASSERT_EQ(writeRgb(reset,
                       [&](Imgo::WriteImageFileFrameInterface& frame) {
                           // The correlation is accepted first, so a missing c.bpw can only be the
                           // effect of resetProperties.
                           EXPECT_TRUE(frame.setProperty(&header));
                           frame.resetProperties();
                       }),
              1);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("c.bpw")));
}

// Goes through the ways a write can fail, then through a stream. Each case sets a valid
// correlation, so a missing side file is due to the failure or the stream and not to a lack of
// data.
TEST_F(BmpSideFiles, FailedImagesAndStreamsWriteNoSideFile)
{
    auto setHeader = [](Imgo::WriteImageFileFrameInterface& frame) {
        // This object is gone when the lambda returns, before writeFrame runs, so the frame has to
        // hold its own copy rather than this pointer.
        HeaderCorrelation header;
        header.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
        EXPECT_TRUE(frame.setProperty(&header));
    };

    // Rows that stop early: neither the image nor a side file is left.
    const std::string stopped = dir_.file("stopped.bmp");
    // With stopAfter at 1 the first nextRow already returns false: one of two rows is delivered,
    // and the status is 0 without an exception.
    EXPECT_EQ(writeRgb(stopped, setHeader, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("stopped.bpw")));

    // A refused frame (rows that do not fit it) creates nothing.
    const std::string refused = dir_.file("refused.bmp");
    {
        std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage());
        ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(refused)));
        std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
        frame->setDataModelType(DMA::Rgb);
        frame->setBitsUsedPerPixel(24);
        // The frame announces 5 rows while the iterator below has 2, which makes writeFrame refuse
        // before it creates a file.
        frame->setDataSize(5, 3);
        setHeader(*frame);
        Rows rows({Bytes(12, 1), Bytes(12, 2)}, 3, 12);
        // The codec throws a pointer to an exception on the heap. The inner handler deletes it and
        // throws an int instead, so nothing leaks and EXPECT_THROW has a plain type to match; any
        // other exception fails the test.
        EXPECT_THROW(
            {
                try {
                    file->writeFrame(frame.get(), &rows);
                } catch (Imgo::FormatCodecException* e) {
                    delete e;
                    throw 1;
                }
            },
            int);
    }
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("refused.bpw")));

    // A path that cannot be created: no side file either.
    const std::string missing = dir_.file("no-such-directory/x.bmp");
    EXPECT_ANY_THROW({
        try {
            writeRgb(missing, setHeader);
        } catch (Imgo::IMGOException* e) {
            delete e;
            throw 1;
        }
    });
    // The codec must not create the missing directory on the way either.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("no-such-directory")));

    // A caller's stream has no side files: none is offered, and a valid correlation is
    // taken (so that copying a source's properties succeeds) without effect.
    MemoryStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec_.writeImage(&stream));
    EXPECT_EQ(writeFrameOf(*file,
                           [&](Imgo::WriteImageFileFrameInterface& frame) {
                               EXPECT_EQ(frame.getProperty(FormatCodecPropertyInterface::Correlation), nullptr);
                               setHeader(frame);
                           }),
              1);
    EXPECT_FALSE(stream.bytes().empty());
    // The scratch directory is shared by all cases above, so this also proves that stopped.bmp
    // itself is gone and that the stream case put nothing on disk.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
