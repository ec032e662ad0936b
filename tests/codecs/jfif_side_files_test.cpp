// The JPEG codec's side files: a world, resource or TAB file beside a .jpg is offered with
// the frame's properties, and a correlation set on a frame written to a path becomes a
// side file written after the image (never for streams, refused or failed writes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "codec/side_file_correlations.h"
#include "jfif_test_support.h"
#include "runtime/text_encoding.h"

namespace {

using namespace JfifTest;
using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
using ImgoTest::pathSpecifier;

// A correlation of another source (as another codec's header would give).
class HeaderCorrelation : public Imgo::FormatCodecCorrelation {
public:
    // The caller owns the copy. The return type is narrowed to HeaderCorrelation, which C++ allows
    // for an overriding method that returns a pointer.
    HeaderCorrelation* clone() const override { return new HeaderCorrelation(*this); }
};

// The stream is a temporary, so the file is flushed and closed when the statement ends, and a read
// on the next line sees all of it. Binary mode keeps each newline a single byte on Windows.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string and no error, so compare the result with text
// that is not empty.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 20 x 10 gray JPEG (with the density given) at path.
void makeJpegFile(const std::string& path, int densityUnit = -1, int density = 1)
{
    // With densityUnit at -1 makeJpeg keeps libjpeg's own density fields and the density argument
    // has no effect.
    Make m;
    m.width = 20;
    m.height = 10;
    m.in = JCS_GRAYSCALE;
    m.densityUnit = densityUnit;
    m.xDensity = density;
    m.yDensity = density;
    const Bytes bytes = makeJpeg(m);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The frame's correlation (getProperty 7); the frame's set offers the same one.
std::unique_ptr<Imgo::FormatCodecCorrelation> readCorrelation(const std::string& path)
{
    // The image is opened by path and not as a stream, because only a path gives the codec a place
    // to look for neighbours. Codec, file and frame are destroyed on return, so the correlation
    // handed out has to live without them.
    JfifFormatCodec codec;
    const Imgo::FileSpecifier specifier = pathSpecifier(path);
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&specifier));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    // Null therefore stands for a missing frame as well as for a frame without a correlation; the
    // tests that expect null do not tell the two apart.
    if (frame == nullptr)
        return nullptr;
    std::unique_ptr<FormatCodecPropertyInterface> property(frame->getProperty(FormatCodecPropertyInterface::Correlation));
    std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // This compares presence only, not the values. The pointer from openProperty is not wrapped in
    // a unique_ptr, since the set keeps it, while the one from getProperty belongs to the caller.
    EXPECT_EQ(set->openProperty(FormatCodecPropertyInterface::Correlation) != nullptr, property != nullptr);
    return std::unique_ptr<Imgo::FormatCodecCorrelation>(
        dynamic_cast<Imgo::FormatCodecCorrelation*>(property.release()));
}

// Each pixel is x * 10 + y * 20, so a 3 x 2 picture holds the rows 0, 10, 20 and 20, 30, 40.
// Larger pictures wrap at 256 through the cast.
std::vector<Bytes> grayRows(int width, int height)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.push_back(static_cast<unsigned char>(x * 10 + y * 20));
        rows.push_back(row);
    }
    return rows;
}

// The -99 survives only when writeFrame throws, because the assignment to answer is then never
// reached. A test can so tell an exception from a returned code such as 0 or 1.
struct WriteResult {
    int answer = -99;
    ImgoTest::Caught failure;
};

// A 3 x 2 gray frame written to path, after fill has set its properties; adjust may
// change the rows before the write.
WriteResult writeGray(const std::string& path, const std::function<void(Imgo::WriteImageFileFrameInterface&)>& fill,
                      const std::function<void(PngCodecTest::MemoryRowIterator&)>& adjust = {})
{
    ImgoTest::ScopedSession session;
    JfifFormatCodec codec;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    // The path is given before the frame is made, and setWorld then finds a world correlation
    // waiting on the frame. A frame made for a stream offers none.
    EXPECT_TRUE(file->setFileSpecifier(pathSpecifier(path)));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(DMA::Gray);
    // Rows come first here, then columns, while grayRows takes the width first: both describe 3
    // columns by 2 rows. Swapping one of them would make the rows disagree with the frame.
    frame->setDataSize(2, 3);
    // The properties are set once model and size are known and before writeFrame, which is where
    // the side file is produced.
    fill(*frame);
    PngCodecTest::MemoryRowIterator rows(grayRows(3, 2), 3, 3);
    if (adjust)
        adjust(rows);
    WriteResult out;
    // An exception is caught into failure instead of ending the test, so callers can examine the
    // directory after a failed write.
    out.failure = ImgoTest::catchImgo([&] { out.answer = file->writeFrame(frame.get(), &rows); });
    return out;
}

// Fills the frame's own world correlation: insertion (500, 600), 2 units a pixel.
void setWorld(Imgo::WriteImageFileFrameInterface& frame)
{
    // The property is owned by this helper and freed on return, before writeFrame runs. The frame
    // therefore cannot rely on this pointer after setProperty.
    std::unique_ptr<FormatCodecPropertyInterface> p(frame.getProperty(FormatCodecPropertyInterface::Correlation));
    auto* world = dynamic_cast<FormatCodecWorldCorrelation*>(p.get());
    // A fatal assertion leaves only this helper, not the calling test, which goes on to write the
    // frame without a correlation.
    ASSERT_NE(world, nullptr);
    // Untouched, it is not taken.
    EXPECT_FALSE(frame.setProperty(world));
    // Once it has been given values, the same object that was refused above is accepted.
    world->setInsertionPoint(Imgo::Point3d(500.0, 600.0, 0.0));
    world->setResolution(Imgo::Vector2d{2.0, 2.0});
    EXPECT_TRUE(frame.setProperty(world));
}

}  // namespace

TEST(JfifSideFiles, WorldResourceAndTabFilesBesideAJpgAreOffered)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("map.jpg");
    makeJpegFile(path);
    // This is the baseline: a plain JPEG with nothing beside it has no correlation, so what
    // appears later comes from the side files.
    EXPECT_EQ(readCorrelation(path), nullptr);

    // a = 2, d = 0, b = 0, e = -2, c = 101, f = 199 over 10 rows: lower-left (100, 180).
    writeBytes(dir.file("map.jgw"), "2\n0\n0\n-2\n101\n199\n");
    // The file is opened afresh on each call, so a side file added since the last read is noticed.
    std::unique_ptr<Imgo::FormatCodecCorrelation> world = readCorrelation(path);
    ASSERT_NE(world, nullptr);
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(world.get()), nullptr);
    EXPECT_TRUE(world->isValid());
    Imgo::Point3d insertion;
    Imgo::Vector2d resolution;
    world->getInsertionPoint(insertion);
    world->getResolution(resolution);
    // A world file names the centre of the upper-left pixel. Half a pixel left of 101 is 100; the
    // top edge is 199 + 1 = 200, and 10 rows of 2 units below it lies 180.
    EXPECT_NEAR(insertion.x, 100, 1e-9);
    EXPECT_NEAR(insertion.y, 180, 1e-9);
    EXPECT_NEAR(resolution.x, 2, 1e-9);
    // The file's e is -2 because rows run downwards, but the resolution is given as a positive
    // size.
    EXPECT_NEAR(resolution.y, 2, 1e-9);

    // A world file that does not parse is not offered; the resource file beside it is.
    writeBytes(dir.file("map.jgw"), "2\n0\n0\n-2\n101\n");
    // The sixth number is missing. The broken file stays in place for the next step, where the
    // resource file must be found in spite of it.
    EXPECT_EQ(readCorrelation(path), nullptr);
    FormatCodecResourceCorrelation resource(pathSpecifier(path));
    resource.setImageBitsPerPixel(8);
    resource.setInsertionPoint(Imgo::Point3d(-7.0, 3.0, 0.0));
    // The file is written at this call, not when the object is destroyed, so the read below can
    // find it.
    resource.writeCorrelation();
    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(path);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(back.get()), nullptr);
    back->getInsertionPoint(insertion);
    EXPECT_EQ(insertion.x, -7);
    EXPECT_EQ(insertion.y, 3);

    // Both earlier side files go first, so that only the TAB file can answer the next read.
    std::filesystem::remove(dir.file("map.res"));
    std::filesystem::remove(dir.file("map.jgw"));
    writeBytes(dir.file("map.tab"), "!table\n(0,0) (0,0)\n(100,50) (200,100)\n");
    back = readCorrelation(path);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(dynamic_cast<FormatCodecTabCorrelation*>(back.get()), nullptr);
    back->getResolution(resolution);
    // The second control point puts pixel 200 at 100 units, and the first puts pixel 0 at 0, so a
    // pixel is 100 / 200 = 0.5 units wide.
    EXPECT_NEAR(resolution.x, 0.5, 1e-9);
}

TEST(JfifSideFiles, TheHeaderDensityReachesTheSideFileAndStreamsHaveNone)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("dpi.jpg");
    // Density unit 1 is dots per inch in a JFIF header, which is why Inches is expected below.
    makeJpegFile(path, 1, 300);
    // A tag-directory resource file carries no resolution: the header's density stays.
    FormatCodecResourceCorrelation resource(pathSpecifier(path));
    resource.setImageBitsPerPixel(8);
    resource.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
    resource.writeCorrelation();
    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(path);
    ASSERT_NE(back, nullptr);
    Imgo::Vector2d resolution;
    // The preset differs from the expected answer, so a getResolutionUnits that left its argument
    // alone would fail the check.
    Imgo::FormatCodecCorrelation::Units units = Imgo::FormatCodecCorrelation::Unitless;
    back->getResolution(resolution);
    back->getResolutionUnits(units);
    EXPECT_EQ(resolution.x, 300);
    EXPECT_EQ(resolution.y, 300);
    EXPECT_EQ(units, Imgo::FormatCodecCorrelation::Inches);

    // The same bytes read from a caller's stream look for no side file.
    std::ifstream in(path, std::ios::binary);
    // The resource file is still on disk beside the image, so a null result cannot come from its
    // absence.
    MemoryStream stream(Bytes(std::istreambuf_iterator<char>(in), {}));
    JfifFormatCodec codec;
    std::unique_ptr<Imgo::ReadImageFileInterface> read(codec.openImage(&stream));
    std::unique_ptr<Imgo::ReadImageFileFrameInterface> frame(read->openFrame(0));
    ASSERT_NE(frame, nullptr);
    // The header in these bytes still says 300 per inch, which shows that a density alone does not
    // make a correlation.
    EXPECT_EQ(frame->getProperty(FormatCodecPropertyInterface::Correlation), nullptr);
}

TEST(JfifSideFiles, CorrelationsWrittenToAPathBecomeSideFilesReadBack)
{
    ImgoTest::ScratchDirectory dir;
    const std::string path = dir.file("out.jpg");
    WriteResult result = writeGray(path, setWorld);
    // The failure is checked first so that its message is printed; the answer alone would show
    // only -99.
    ASSERT_FALSE(result.failure.thrown) << result.failure.message;
    ASSERT_EQ(result.answer, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.jgw")));
    // One correlation gives one side file, of its own kind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.res")));
    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(path);
    ASSERT_NE(back, nullptr);
    Imgo::Point3d insertion;
    Imgo::Vector2d resolution;
    back->getInsertionPoint(insertion);
    back->getResolution(resolution);
    // The corner passes through a centre and back. With 2 rows of 2 units the top edge is 604, so
    // the upper-left pixel's centre is (501, 603), and reading turns that into (500, 600) again.
    EXPECT_NEAR(insertion.x, 500, 1e-9);
    EXPECT_NEAR(insertion.y, 600, 1e-9);
    EXPECT_NEAR(resolution.x, 2, 1e-9);

    // The frame offers its resource file too; filled, it is written as a resource file.
    const std::string other = dir.file("res.jpg");
    result = writeGray(other, [](Imgo::WriteImageFileFrameInterface& frame) {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        std::unique_ptr<FormatCodecResourceCorrelation> resource;
        // Each openProperty is paired with a closeProperty before the next step. The opened entry
        // belongs to the set, so a clone is kept for use after the walk.
        for (set->start(); !set->endOfList(); set->step()) {
            if (auto* r = dynamic_cast<FormatCodecResourceCorrelation*>(set->openProperty()))
                resource.reset(r->clone());
            set->closeProperty();
        }
        ASSERT_NE(resource, nullptr);
        // The insertion point alone is enough for the frame to take a resource correlation; no
        // resolution is set here.
        resource->setInsertionPoint(Imgo::Point3d(-3.0, 4.0, 0.0));
        EXPECT_TRUE(frame.setProperty(resource.get()));
    });
    ASSERT_EQ(result.answer, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("res.res")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("res.jgw")));
    back = readCorrelation(other);
    ASSERT_NE(back, nullptr);
    // The type shows which side file answered, which the insertion point alone would not.
    EXPECT_NE(dynamic_cast<FormatCodecResourceCorrelation*>(back.get()), nullptr);
    back->getInsertionPoint(insertion);
    EXPECT_EQ(insertion.x, -3);
    EXPECT_EQ(insertion.y, 4);
}

TEST(JfifSideFiles, ForeignAndCopiedCorrelationsGoBesideTheNewImageOnly)
{
    ImgoTest::ScratchDirectory dir;
    // Another codec's correlation becomes the new image's world file.
    const std::string header = dir.file("header.jpg");
    ASSERT_EQ(writeGray(header,
                        [](Imgo::WriteImageFileFrameInterface& frame) {
                            // The correlation lives on the lambda's stack and is gone before
                            // writeFrame runs, so the frame must hold its values by itself.
                            HeaderCorrelation correlation;
                            correlation.setInsertionPoint(Imgo::Point3d(1.0, 2.0, 0.0));
                            correlation.setResolution(Imgo::Vector2d{0.5, 0.5});
                            EXPECT_TRUE(frame.setProperty(&correlation));
                        })
                  .answer,
              0);
    std::unique_ptr<Imgo::FormatCodecCorrelation> back = readCorrelation(header);
    ASSERT_NE(back, nullptr);
    // HeaderCorrelation names no file of its own, and its values come back as a world correlation.
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(back.get()), nullptr);
    Imgo::Point3d insertion;
    back->getInsertionPoint(insertion);
    EXPECT_NEAR(insertion.x, 1, 1e-9);
    EXPECT_NEAR(insertion.y, 2, 1e-9);

    // A world correlation read from a.jpg, set on b.jpg's frame: b.jgw is written, a.jgw
    // is left as it was.
    const std::string source = dir.file("a.jpg");
    makeJpegFile(source);
    // The text is kept so that a.jgw can be compared byte for byte after the second write.
    const std::string sourceWorld = "4\n0\n0\n-4\n10\n20\n";
    writeBytes(dir.file("a.jgw"), sourceWorld);
    // This correlation was loaded from a.jgw, so a writer that used its own file name would
    // overwrite the source.
    std::unique_ptr<Imgo::FormatCodecCorrelation> read = readCorrelation(source);
    ASSERT_NE(read, nullptr);
    const std::string target = dir.file("b.jpg");
    ASSERT_EQ(writeGray(target,
                        [&](Imgo::WriteImageFileFrameInterface& frame) { EXPECT_TRUE(frame.setProperty(read.get())); })
                  .answer,
              0);
    EXPECT_EQ(fileText(dir.file("a.jgw")), sourceWorld);
    std::unique_ptr<Imgo::FormatCodecCorrelation> copied = readCorrelation(target);
    ASSERT_NE(copied, nullptr);
    Imgo::FileSpecifier file;
    // The cast is to a reference, so a correlation that is not backed by a file throws
    // std::bad_cast here.
    dynamic_cast<Imgo::FormatCodecExternalCorrelation&>(*copied).getFileSpecifier(file);
    EXPECT_EQ(Imgo::toUtf8(file.string()), dir.file("b.jgw"));
    Imgo::Point3d a, b;
    read->getInsertionPoint(a);
    copied->getInsertionPoint(b);
    // The lower-left corner is what is kept, not the lines of the file. For a.jpg it is (8, -18):
    // 10 - 2, and 20 + 2 - 10 * 4. With only 2 rows of 4 units in b.jpg, that corner puts the
    // first pixel's centre at y = -12, not 20.
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(JfifSideFiles, RefusedAndFailedWritesLeaveNoSideFile)
{
    struct Case {
        const char* name;
        std::function<void(PngCodecTest::MemoryRowIterator&)> adjust;
        int answer;  // -99: an exception
    };
    // The two cases fail in different ways. Reporting 5 rows for a frame of 2 makes writeFrame
    // throw, while an iterator that stops at 1 makes it return 1 without an exception.
    const Case cases[] = {
        {"rows that do not fit", [](PngCodecTest::MemoryRowIterator& rows) { rows.rowsReported = 5; }, -99},
        {"rows stopped early", [](PngCodecTest::MemoryRowIterator& rows) { rows.stopAt = 1; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so a file left by one cannot be blamed on the other.
        ImgoTest::ScratchDirectory dir;
        const WriteResult result = writeGray(dir.file("bad.jpg"), setWorld, c.adjust);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(result.failure.thrown, c.answer == -99);
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.jgw")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.res")));
    }

    // A frame without its data model is refused before anything is written.
    ImgoTest::ScratchDirectory dir;
    ImgoTest::ScopedSession session;
    JfifFormatCodec codec;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage());
    ASSERT_TRUE(file->setFileSpecifier(pathSpecifier(dir.file("unset.jpg"))));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataSize(2, 3);
    // The correlation is accepted, so a side file is pending when the write is refused; the
    // missing data model is the one thing this frame lacks.
    setWorld(*frame);
    PngCodecTest::MemoryRowIterator rows(grayRows(3, 2), 3, 3);
    EXPECT_TRUE(ImgoTest::catchImgo([&] { file->writeFrame(frame.get(), &rows); }).thrown);
    EXPECT_FALSE(std::filesystem::exists(dir.file("unset.jgw")));
}

TEST(JfifSideFiles, StreamOutputOffersAndWritesNoSideFile)
{
    ImgoTest::ScratchDirectory dir;
    ImgoTest::ScopedSession session;
    JfifFormatCodec codec;
    MemoryStream stream;
    std::unique_ptr<Imgo::WriteImageFileInterface> file(codec.writeImage(&stream));
    std::unique_ptr<Imgo::WriteImageFileFrameInterface> frame(file->newFrame());
    frame->setDataModelType(DMA::Gray);
    frame->setDataSize(2, 3);
    EXPECT_EQ(frame->getProperty(FormatCodecPropertyInterface::Correlation), nullptr);
    // A correlation of a file elsewhere is kept but written nowhere.
    FormatCodecWorldCorrelation world(pathSpecifier(dir.file("elsewhere.jpg")));
    world.setInsertionPoint(Imgo::Point3d(1.0, 1.0, 0.0));
    // Acceptance here means only that the frame takes the property. With a stream as output there
    // is no image path to put a side file beside.
    EXPECT_TRUE(frame->setProperty(&world));
    PngCodecTest::MemoryRowIterator rows(grayRows(3, 2), 3, 3);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0);
    // The image itself did go out, so the empty directory below is not the result of a write that
    // never happened.
    EXPECT_FALSE(stream.bytes().empty());
    // Checking the whole directory covers a side file of any name, including one beside
    // elsewhere.jpg.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
