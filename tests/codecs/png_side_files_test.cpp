// The PNG codec's side files: a world or resource file beside a PNG is offered with the
// frame's properties, and a correlation set on a write frame becomes a side file written
// after the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "codec/side_file_correlations.h"
#include "runtime/text_encoding.h"
#include "png_codec_test_support.h"

namespace {

using namespace PngCodecTest;
using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
using ImgoTest::pathSpecifier;

// A concrete correlation of another source (as another codec's header would give).
class HeaderCorrelation : public Imgo::FormatCodecCorrelation {
public:
    // The codec sees this class only as a FormatCodecCorrelation, so the tests can show that
    // values from something other than a side file are accepted.
    HeaderCorrelation* clone() const override { return new HeaderCorrelation(*this); }
};

// Writes a small gray image and returns the result of writeFrame(): 0 when it was written, -1 when
// the target already exists. The codec's file and frame objects are gone on return, so callers
// look at the finished files.
int writeGray(PngFormatCodec& codec, const std::string& path,
              const std::function<void(Imgo::WriteImageFileFrameInterface&)>& fill)
{
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(DMA::Gray);
    // Rows come before columns: two rows of three pixels, matching the iterator below.
    frame->setDataSize(2, 3);
    frame->setBitsPerPixel(8);
    frame->setBitsUsedPerPixel(8);
    // Runs once the frame's layout is set and before anything is written, which is where a caller
    // attaches a correlation.
    fill(*frame);
    MemoryRowIterator rows({{1, 2, 3}, {4, 5, 6}}, 3, 3);
    return file->writeFrame(frame.get(), &rows);
}

// Opens the image anew and returns the correlation of its first frame. The result is null both
// when there is no frame and when the frame has no correlation.
std::unique_ptr<Imgo::FormatCodecCorrelation> readCorrelation(PngFormatCodec& codec, const std::string& path)
{
    const Imgo::FileSpecifier specifier = pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&specifier));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    if (frame == nullptr)
        return nullptr;
    std::unique_ptr<FormatCodecPropertyInterface> property(frame->getProperty(FormatCodecPropertyInterface::Correlation));
    // The frame's set offers the same correlation.
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    EXPECT_EQ(set->openProperty(FormatCodecPropertyInterface::Correlation) != nullptr, property != nullptr);
    // Ownership moves from property to the result. A null property passes through the cast as
    // null, so callers can test for a missing correlation.
    return std::unique_ptr<Imgo::FormatCodecCorrelation>(
        dynamic_cast<Imgo::FormatCodecCorrelation*>(property.release()));
}

TEST(PngSideFiles, WorldFileWrittenWithTheImageIsReadBack)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    const std::string path = dir.file("map.png");
    ASSERT_EQ(writeGray(codec, path,
                        [](Imgo::WriteImageFileFrameInterface& frame) {
                            std::unique_ptr<FormatCodecPropertyInterface> p(
                                frame.getProperty(FormatCodecPropertyInterface::Correlation));
                            // A new write frame already offers a world correlation to fill in; it
                            // is changed here and handed back to the frame.
                            auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(p.get());
                            // Inside a lambda this leaves only the lambda: the test has failed,
                            // but writeGray() still goes on to write the image.
                            ASSERT_NE(world, nullptr);
                            // Untouched, it is not taken.
                            EXPECT_FALSE(frame.setProperty(world));
                            world->setInsertionPoint(Imgo::Point3d(500.0, 600.0, 0.0));
                            world->setResolution(Imgo::Vector2d{2.0, 2.0});
                            // p ends with the lambda, before the image is written, so the frame
                            // cannot count on this object later.
                            EXPECT_TRUE(frame.setProperty(world));
                        }),
              0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("map.pgw")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("map.res")));

    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(codec, path);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isValid());
    Imgo::Point3d insertion;
    back->getInsertionPoint(insertion);
    // The values have been through the text of a world file, so they are compared with a
    // tolerance.
    EXPECT_NEAR(insertion.x, 500, 1e-9);
    EXPECT_NEAR(insertion.y, 600, 1e-9);
    Imgo::Vector2d resolution;
    back->getResolution(resolution);
    EXPECT_NEAR(resolution.x, 2, 1e-9);

    // Without side files the frame offers no correlation.
    std::filesystem::remove(dir.file("map.pgw"));
    // The same PNG now gives nothing, which shows that the values came from the side file and not
    // from the image.
    EXPECT_EQ(readCorrelation(codec, path), nullptr);
}

TEST(PngSideFiles, ForeignCorrelationsGoToTheWorldFileAndFailedImagesWriteNone)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    // Shared by both writes below, so that they differ only in whether the image already exists.
    auto setHeader = [](Imgo::WriteImageFileFrameInterface& frame) {
        HeaderCorrelation header;
        header.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
        header.setResolution(Imgo::Vector2d{0.5, 0.5});
        // header is a local and ends before writeFrame() runs, so the test relies on the frame
        // having taken what it needs when this call returns.
        EXPECT_TRUE(frame.setProperty(&header));
    };
    const std::string path = dir.file("copy.png");
    ASSERT_EQ(writeGray(codec, path, setHeader), 0);
    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(codec, path);
    ASSERT_NE(back, nullptr);
    Imgo::Point3d insertion;
    back->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 1, 1e-9);
    EXPECT_NEAR(insertion.y, 2, 1e-9);

    // The image exists already: nothing is written, no side file either.
    std::filesystem::remove(dir.file("copy.pgw"));
    // copy.png is still there from the first write. Its world file was removed first, so that one
    // written by this failed attempt would be noticed.
    EXPECT_EQ(writeGray(codec, path, setHeader), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy.pgw")));

    // Streams have no side files: the correlation is offered by no one.
    MemoryStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&stream));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    EXPECT_EQ(frame->getProperty(FormatCodecPropertyInterface::Correlation), nullptr);
}

TEST(PngSideFiles, ACopiedSideFileCorrelationIsWrittenBesideTheNewImageOnly)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    const std::string source = dir.file("a.png");
    ASSERT_EQ(writeGray(codec, source, [](Imgo::WriteImageFileFrameInterface&) {}), 0);
    // Six lines: pixel width 4, two rotation terms of 0, pixel height -4 for rows running
    // downwards, then the position 10, 20 of the first pixel.
    const std::string sourceWorld = "4\n0\n0\n-4\n10\n20\n";
    // Placed by hand beside an image written without a correlation, so what is read back can only
    // come from this text.
    std::ofstream(dir.file("a.pgw"), std::ios::binary) << sourceWorld;
    std::unique_ptr<Imgo::FormatCodecCorrelation> read = readCorrelation(codec, source);
    ASSERT_NE(read, nullptr);

    const std::string target = dir.file("b.png");
    // The correlation was read from a.pgw and now goes to a frame for b.png. The checks below tell
    // whether the new image's path decides where it is written.
    ASSERT_EQ(writeGray(codec, target,
                        [&](Imgo::WriteImageFileFrameInterface& frame) { EXPECT_TRUE(frame.setProperty(read.get())); }),
              0);
    std::ifstream in(dir.file("a.pgw"), std::ios::binary);
    // Compares the whole text, so even rewriting the source with equal values in another format
    // would fail.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sourceWorld);
    std::unique_ptr<Imgo::FormatCodecCorrelation> copied = readCorrelation(codec, target);
    ASSERT_NE(copied, nullptr);
    Imgo::FileSpecifier file;
    // A cast to a reference throws std::bad_cast when the type does not match, so a correlation
    // without a side file fails the test here.
    dynamic_cast<Imgo::FormatCodecExternalCorrelation&>(*copied).getFileSpecifier(file);
    EXPECT_EQ(Imgo::toUtf8(file.string()), dir.file("b.pgw"));
    Imgo::Point3d a, b;
    read->getInsertionPoint(a);
    copied->getInsertionPoint(b);
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(PngSideFiles, ResourceFileBesideAPngIsOffered)
{
    ImgoTest::ScratchDirectory dir;
    PngFormatCodec codec;
    const std::string path = dir.file("r.png");
    ASSERT_EQ(writeGray(codec, path, [](Imgo::WriteImageFileFrameInterface&) {}), 0);
    // Built from the path of the PNG; writeCorrelation() then stores the resource file without the
    // image writer taking part.
    FormatCodecResourceCorrelation resource(pathSpecifier(path));
    resource.setImageBitsPerPixel(8);
    resource.setInsertionPoint(Imgo::Point3d(-7.0, 3.0, 0.0));
    resource.writeCorrelation();
    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(codec, path);
    ASSERT_NE(back, nullptr);
    // Checking the type tells a resource file from a world file. No world file exists here, so the
    // test says nothing about which of the two goes first.
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(back.get()), nullptr);
    Imgo::Point3d insertion;
    back->getInsertionPoint(insertion);
    EXPECT_EQ(insertion.x, -7);
}

}  // namespace
