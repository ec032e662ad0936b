// The file read descriptor over fake codecs: codec choice and construction errors,
// file references and streams, frame selection and the data model of each kind of
// frame, closing and reopening, and copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec/file_read_descriptor.h"
#include "image/color/color_model.h"
#include "image/color/gray_models.h"
#include "image/color/packed_rgb_models.h"
#include "image/color/palette_model.h"
#include "runtime/file_reference.h"
#include "support/imgo_test_support.h"
#include "descriptor_fakes.h"

using namespace Imgo;
using namespace DescriptorTest;
using A = DataModelAttributes;

namespace {

::testing::AssertionResult threw(const ImgoTest::Caught& caught, const char* message, int code)
{
    if (!caught.thrown)
        return ::testing::AssertionFailure() << "nothing thrown";
    // The class name must equal typeid's name for FileDescriptorException exactly, so an exception
    // of a derived class also fails, and the failure text shows which class arrived.
    if (caught.className != typeid(FileDescriptorException).name())
        return ::testing::AssertionFailure() << "thrown " << caught.className;
    // Message and code must both match. Several failures below share the message
    // FileReadDescriptorImp::construct and differ in their code alone (4, 0 or 1), so the code is
    // what tells them apart.
    if (caught.message != message || caught.code != code)
        return ::testing::AssertionFailure() << "\"" << caught.message << "\" code " << caught.code;
    return ::testing::AssertionSuccess();
}

// Takes rows first, while Size takes the width first: frame(4, 6) is reported by getDataSize as
// Size(6, 4). The other fields keep the defaults of FrameSetup, which the tests below see as a
// Gray model.
FrameSetup frame(int rows, int columns)
{
    FrameSetup setup;
    setup.rows = rows;
    setup.columns = columns;
    return setup;
}

// Adds the same file and frame once per component. With one component the result stands for a
// single frame of a file; with two or more it is a composite reference, which the descriptor
// treats differently even though all its parts are equal.
FileSpecifier reference(const FileSpecifier& file, int frame, int components = 1)
{
    FileSpecifier ref;
    for (int i = 0; i < components; ++i)
        addFileReference(file, frame, ref);
    return ref;
}

// A streaming codec without the framework's streaming base.
class StreamClaimingCodec : public ImgoTest::CodecDouble {
public:
    // Answers true for DataStreams and false for every other feature, so the claim to read streams
    // is made without the class that would back it up.
    bool isFormatFeature(FormatFeature feature) const override { return feature == DataStreams; }
};

}  // namespace

TEST(FileReadDescriptorOpenTest, ConstructionFailuresThrowTheirCodes)
{
    FakeCodec codec({frame(4, 6), frame(2, 2)});
    // The session is declared after the codec it registers and is therefore destroyed first, so
    // the registered pointer stays valid for the session's whole life. Keep this order in each
    // test.
    SessionWithCodecs session({&codec});
    const FileSpecifier known = session.file("a.fake");

    // No registered codec recognises the file, or there is no name at all.
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(session.file("a.unknown")); }),
                      "FileReadDescriptorImp::construct", 4));
    // The braces matter: with parentheses, d(FileSpecifier()) would be parsed as the declaration
    // of a function and construct nothing.
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d{FileSpecifier()}; }),
                      "FileReadDescriptorImp::construct", 4));
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(FileSpecifier(), &codec); }),
                      "FileReadDescriptorImp::construct", 4));
    // No codec given, or one that opens no read file.
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] {
                          // The cast gives the null its codec pointer type, so the call selects
                          // the constructor that takes a codec. The file itself is readable and
                          // known here, which leaves the null codec as the reason for code 0.
                          FileReadDescriptor d(known, static_cast<const ImageFormatCodec*>(nullptr));
                      }),
                      "FileReadDescriptorImp::construct", 0));
    codec.opens = false;
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(known); }), "FileReadDescriptorImp::construct", 0));
    // Opening has to work again before the next case; otherwise the reference would fail with code
    // 0 for the unopened file instead of code 1 for its frame.
    codec.opens = true;
    // The frame a reference names is not in the file: the read file goes again.
    const int deletedBefore = codec.counts.readFilesDeleted;
    // The codec holds frames 0 and 1, so index 2 is the first one past the end. The file must be
    // opened before this can be found out.
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(reference(known, 2)); }),
                      "FileReadDescriptorImp::construct", 1));
    // The destructor of an object whose constructor throws does not run, so the read file has to
    // be released before the exception leaves. The count is compared with its earlier value
    // because the cases above share this codec.
    EXPECT_EQ(codec.counts.readFilesDeleted, deletedBefore + 1);
    // Streams need a codec that says it reads them and has the streaming base.
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(nullptr, &codec); }),
                      "FileReadDescriptorImp::construct", 1));
    StreamClaimingCodec claiming;
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(nullptr, &claiming); }),
                      "FileReadDescriptorImp::construct", 1));
    // The codec is rejected before any stream is opened, which is also why a null stream pointer
    // is enough for these cases.
    EXPECT_EQ(codec.counts.openStream, 0);
}

// Each case describes a frame that opens but whose attributes do not fit together. The failure
// therefore comes after the file and the frame are open, and both must be given back although the
// constructor throws.
TEST(FileReadDescriptorOpenTest, FramesThatNoModelDescribeThrowCode3)
{
    struct Case {
        const char* what;
        FrameSetup setup;
    };
    std::vector<Case> cases;
    FrameSetup palette = frame(2, 2);
    palette.type = A::Palette;
    // An 8-bit index reaches 256 entries, so 300 cannot all be addressed.
    palette.paletteEntries = 300;
    cases.push_back({"palette of 300 entries", palette});
    // The copy keeps the 300 entries while the pixel shrinks to one bit, which can tell two
    // entries apart.
    FrameSetup bitonal = palette;
    bitonal.type = A::Bitonal;
    bitonal.bits = A::Bits1;
    bitonal.bitsUsed = 1;
    cases.push_back({"bitonal of 300 entries", bitonal});
    // A 5-bit RGB frame needs both the packed data type and a known layout of bit fields. This
    // first variant has the layout 555 but leaves the data type at its default; the second has
    // them the other way round.
    FrameSetup packed = frame(2, 2);
    packed.type = A::Rgb5b;
    packed.bits = A::Bits16;
    packed.bitsUsed = 16;
    packed.bitFields = A::BitFields555;
    cases.push_back({"5-bit RGB not packed", packed});
    // push_back stored a copy of the setup, so changing it here leaves the previous case as it
    // was.
    packed.dataType = A::PackedBitFields;
    packed.bitFields = A::BitFieldsNotApplicable;
    cases.push_back({"5-bit RGB without bit fields", packed});

    for (const Case& c : cases) {
        // A new codec for each case starts its counters afresh, so the two comparisons below
        // balance opened against deleted objects for this case alone.
        FakeCodec codec({c.setup});
        SessionWithCodecs session({&codec});
        EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor d(session.file("a.fake")); }),
                          "FileReadDescriptor::FileReadDescriptor", 3))
            << c.what;
        EXPECT_EQ(codec.counts.framesDeleted, codec.counts.openFrame) << c.what;
        EXPECT_EQ(codec.counts.readFilesDeleted, codec.counts.openImage) << c.what;
    }
}

TEST(FileReadDescriptorOpenTest, TheSessionsLookupChoosesTheCodecAndAGivenCodecIsAskedNothing)
{
    // This codec is registered ahead of the fake one and does not recognise the file, so the
    // lookup has to go on past it.
    ImgoTest::CodecDouble other;
    FakeCodec codec({frame(4, 6)});
    SessionWithCodecs session({&other, &codec});
    const FileSpecifier file = session.file("a.fake");
    {
        FileReadDescriptor d(file);
        EXPECT_EQ(d.formatCodec(), &codec);
        EXPECT_EQ(d.selectedFrame(), 0);
        Size size;
        d.getDataSize(size);
        EXPECT_EQ(size, Size(6, 4));
        // A lower bound, because the number of times the lookup asks is not part of what is
        // tested; the explicit codec below is held to exactly zero.
        EXPECT_GE(codec.counts.isDecodable, 1);
    }
    // Clears what the lookup counted, so that the zero expected below belongs to the second
    // constructor.
    codec.counts.isDecodable = 0;
    FileReadDescriptor d(file, &codec);
    EXPECT_EQ(codec.counts.isDecodable, 0);
    EXPECT_EQ(d.formatCodec(), &codec);
}

TEST(FileReadDescriptorOpenTest, FindingAndTestingFiles)
{
    FakeCodec codec({frame(4, 6)});
    SessionWithCodecs session({&codec});
    // Starts as null and must still be null after the two searches that answer NotThisFormat, so a
    // failed search leaves the caller's pointer alone.
    const ImageFormatCodec* found = nullptr;
    EXPECT_EQ(FileReadDescriptor::findImageFileCodec(FileSpecifier(), found), ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(codec.counts.isDecodable, 0);
    // A path whose file cannot be read is answered without asking a codec.
    const FileSpecifier missing = ImgoTest::pathSpecifier(session.directory().file("missing.fake"));
    EXPECT_EQ(FileReadDescriptor::findImageFileCodec(missing, found), ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(missing, &codec), ImageFormatCodec::NotThisFormat);
    EXPECT_EQ(codec.counts.isDecodable, 0);
    EXPECT_EQ(found, nullptr);

    const FileSpecifier file = session.file("a.fake");
    EXPECT_EQ(FileReadDescriptor::findImageFileCodec(file, found), ImageFormatCodec::Decodable);
    EXPECT_EQ(found, &codec);
    // A one-component reference is tested as its file.
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(reference(file, 0), &codec), ImageFormatCodec::Decodable);
    // A null codec means that the registered codecs are searched: a.fake is found decodable that
    // way, while b.other matches none of them and gives NotThisFormat.
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(file, nullptr), ImageFormatCodec::Decodable);
    EXPECT_EQ(FileReadDescriptor::isDecodableFile(session.file("b.other"), nullptr), ImageFormatCodec::NotThisFormat);
}

TEST(FileReadDescriptorOpenTest, AOneComponentReferenceOpensItsFileOnItsFrame)
{
    // The three frames differ in size, so the size alone shows which one is selected: index 2 has
    // 2 rows of 7 columns and must report Size(7, 2).
    FakeCodec codec({frame(4, 6), frame(3, 5), frame(2, 7)});
    SessionWithCodecs session({&codec});
    const FileSpecifier file = session.file("a.fake");
    const FileSpecifier ref = reference(file, 2);

    FileReadDescriptor d(ref);
    EXPECT_EQ(d.selectedFrame(), 2);
    ASSERT_EQ(codec.counts.opened.size(), 1u);
    // The codec is handed the plain file, and the frame number is applied by the descriptor
    // afterwards. The caller still gets the full reference back from getFileSpecifier.
    EXPECT_EQ(codec.counts.opened[0], file);
    Size size;
    d.getDataSize(size);
    EXPECT_EQ(size, Size(7, 2));
    FileSpecifier out;
    d.getFileSpecifier(out);
    EXPECT_EQ(out, ref);
    EXPECT_EQ(out.type(), FileSpecifier::FileReference);

    // Reopening reads the same file and frame.
    d.close();
    // Asking for the size is what reopens the file after close. Selecting frame 2 again is part of
    // that; a reopening that fell back to frame 0 would give Size(6, 4).
    d.getDataSize(size);
    EXPECT_EQ(size, Size(7, 2));
    ASSERT_EQ(codec.counts.opened.size(), 2u);
    EXPECT_EQ(codec.counts.opened[1], file);
}

TEST(FileReadDescriptorOpenTest, AReferenceOfSeveralComponentsGoesToTheCodecWholeAlsoWhenReopened)
{
    FakeCodec codec({frame(4, 6), frame(3, 5)});
    SessionWithCodecs session({&codec});
    const FileSpecifier ref = reference(session.file("a.fake"), 1, 2);
    FileReadDescriptor d(ref, &codec);
    // Both components name frame 1, yet frame 0 is selected: with several components the
    // descriptor takes no frame number from the reference and leaves its meaning to the codec.
    EXPECT_EQ(d.selectedFrame(), 0);
    d.close();
    // Counting the frames reopens the closed descriptor, which produces the second entry in the
    // list of opened files.
    EXPECT_EQ(d.numFrames(), 2);
    ASSERT_EQ(codec.counts.opened.size(), 2u);
    EXPECT_EQ(codec.counts.opened[0], ref);
    EXPECT_EQ(codec.counts.opened[1], ref);
}

TEST(FileReadDescriptorOpenTest, SelectingFrames)
{
    FakeCodec codec({frame(4, 6), frame(3, 5), frame(2, 7)});
    // Frame 2 is within the count of 3 but fails to open, which separates this failure from an
    // index out of range.
    codec.unopenableFrames = {2};
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    EXPECT_EQ(d.numFrames(), 3);

    const int opens = codec.counts.openImage;
    const int frames = codec.counts.openFrame;
    // Selecting the frame that is already current succeeds without opening the file or a frame
    // again.
    EXPECT_TRUE(d.setFrame(0));
    EXPECT_EQ(codec.counts.openImage, opens);
    EXPECT_EQ(codec.counts.openFrame, frames);

    EXPECT_FALSE(d.setFrame(3));
    EXPECT_FALSE(d.setFrame(-1));
    // A frame the codec cannot open keeps the previous one.
    EXPECT_FALSE(d.setFrame(2));
    EXPECT_EQ(d.selectedFrame(), 0);
    Size size;
    d.getDataSize(size);
    EXPECT_EQ(size, Size(6, 4));

    EXPECT_TRUE(d.setFrame(1));
    EXPECT_EQ(d.selectedFrame(), 1);
    d.getDataSize(size);
    EXPECT_EQ(size, Size(5, 3));
    // Only the change from frame 0 to frame 1 gave a frame back. The failed attempt on frame 2
    // must not release the current one, since the descriptor goes on using it.
    EXPECT_EQ(codec.counts.framesDeleted, 1);
}

TEST(FileReadDescriptorOpenTest, AFrameWithoutModelStaysSelectedAndReadsNothing)
{
    FrameSetup palette = frame(2, 2);
    palette.type = A::Palette;
    palette.paletteEntries = 300;
    FakeCodec codec({frame(4, 6), palette});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    // Unlike a frame that cannot be opened, this one opens and is then found to have no valid
    // model. The exception therefore arrives after the selection has moved to 1, and callers that
    // catch it must not assume the old frame is still current.
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { d.setFrame(1); }), "FileReadDescriptor::FileReadDescriptor", 3));
    EXPECT_EQ(d.selectedFrame(), 1);
    EXPECT_EQ(d.dataModel().dataModelType(), A::Generic);
    EXPECT_EQ(d.dataModel().dataType(), A::NoData);
    EXPECT_EQ(d.read(), nullptr);
    // The failure is not permanent: selecting a frame with a valid model restores the descriptor.
    EXPECT_TRUE(d.setFrame(0));
    EXPECT_EQ(d.dataModel().dataModelType(), A::Gray);
}

TEST(FileReadDescriptorOpenTest, CloseKeepsTheDescriptionAndQueriesReopen)
{
    FrameSetup turned = frame(4, 6);
    // This orientation exchanges the axes. The stored data is 6 wide and 4 high, and the oriented
    // size below is Size(4, 6).
    turned.orientation = ColumnsRightLeft;
    FakeCodec codec({frame(3, 3), turned});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(reference(session.file("a.fake"), 1));
    EXPECT_EQ(d.numClosureSetFiles(), 1);
    d.close();
    EXPECT_EQ(codec.counts.readFilesDeleted, 1);
    EXPECT_EQ(codec.counts.framesDeleted, 1);
    // The description stays; the files are not reopened for it.
    EXPECT_EQ(d.selectedFrame(), 1);
    EXPECT_EQ(d.dataModel().dataModelType(), A::Gray);
    EXPECT_EQ(d.numClosureSetFiles(), 0);
    // None of the three queries above reopened the file. Even the closure set is answered as 0
    // while closed, although it was 1 while open.
    EXPECT_EQ(codec.counts.openImage, 1);

    int rows = 0;
    int columns = 0;
    // Starts at 9 so that the 1 expected below must have been written by the call.
    int planes = 9;
    d.getDataSize(rows, columns, planes);
    EXPECT_EQ(codec.counts.openImage, 2);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(columns, 6);
    EXPECT_EQ(planes, 1);
    EXPECT_EQ(d.dataOrientation(), ColumnsRightLeft);
    Size oriented;
    d.getOrientedSize(oriented);
    EXPECT_EQ(oriented, Size(4, 6));
    // One frame is open again: the reopened one.
    EXPECT_EQ(codec.counts.openFrame - codec.counts.framesDeleted, 1);
}

TEST(FileReadDescriptorOpenTest, ADescriptorThatCannotReopenAnswersNothing)
{
    FakeCodec codec({frame(4, 6)});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    d.close();
    codec.opens = false;
    // The odd starting value shows a difference between the two calls: getOrientedSize leaves its
    // argument untouched when reopening fails, while getDataSize overwrites it with Size(0, 0).
    Size size(9, 9);
    d.getOrientedSize(size);
    EXPECT_EQ(size, Size(9, 9));
    d.getDataSize(size);
    EXPECT_EQ(size, Size(0, 0));
    EXPECT_EQ(d.numFrames(), 0);
    EXPECT_EQ(d.dataOrientation(), RowsTopDown);
    EXPECT_EQ(d.loadMethod(), FileReadDescriptor::SequentialRows);
    EXPECT_EQ(d.read(), nullptr);
    EXPECT_EQ(d.newPropertySetIterator(), nullptr);
    EXPECT_EQ(d.getProperty(FormatCodecPropertyInterface::Transparency), nullptr);
}

TEST(FileReadDescriptorOpenTest, CopiesReadTheSameFrameThroughTheirOwnFiles)
{
    FakeCodec codec({frame(4, 6), frame(3, 5)});
    SessionWithCodecs session({&codec});
    FileReadDescriptor original(session.file("a.fake"));
    ASSERT_TRUE(original.setFrame(1));
    {
        FileReadDescriptor copy(original);
        EXPECT_EQ(copy.selectedFrame(), 1);
        EXPECT_EQ(copy.formatCodec(), &codec);
        EXPECT_EQ(codec.counts.openImage, 2);  // without a finder the copy opens the file by name
        // The copy has its own read file, so closing the original neither disturbs it nor makes it
        // open again; the count stays at 2.
        original.close();
        Size size;
        copy.getDataSize(size);
        EXPECT_EQ(size, Size(5, 3));
        EXPECT_EQ(codec.counts.openImage, 2);
    }
    // A copy of a closed descriptor keeps its frame and model and opens on demand.
    FileReadDescriptor closedCopy(original);
    EXPECT_EQ(closedCopy.selectedFrame(), 1);
    EXPECT_EQ(closedCopy.dataModel().dataModelType(), A::Gray);
    EXPECT_EQ(codec.counts.openImage, 2);
    // The cast reaches the implementation, whose currentFrame opens on demand. That call raises
    // the count from 2 to 3 and has to return to frame 1, the one copied from the closed original.
    auto* imp = dynamic_cast<FileReadDescriptorImp*>(closedCopy.rep());
    ASSERT_NE(imp, nullptr);
    ASSERT_NE(imp->currentFrame(), nullptr);
    EXPECT_EQ(imp->currentFrame()->frameIndex(), 1);
    EXPECT_EQ(codec.counts.openImage, 3);
}

TEST(FileReadDescriptorOpenTest, CopiesCloneTheOpenFileThroughTheSessionsFinder)
{
    // Both functions report that nothing was found. Having a finder in the session is enough to
    // make the copy use cloneOpenImage, where the previous test without a finder opened the file
    // by name.
    struct NoFiles : FindFileInterface {
        bool findFile(const ImageFormatCodec*, const FileSpecifier&, const StringBuffer&, FileSpecifier&) override
        {
            return false;
        }
        bool findImageFile(const ImageFormatCodec*, const FileSpecifier&, const FileSpecifier&,
                           FileSpecifier&) override
        {
            return false;
        }
    };
    FakeCodec codec({frame(4, 6)});
    SessionWithCodecs session({&codec});
    session->setFindFileInterface(new NoFiles);  // the session owns it
    FileReadDescriptor original(session.file("a.fake"));
    FileReadDescriptor copy(original);
    EXPECT_EQ(codec.counts.cloneOpenImage, 1);
    EXPECT_EQ(copy.selectedFrame(), 0);
}

TEST(FileReadDescriptorOpenTest, OnlyFileDescriptorsOfTheFrameworkAreCopied)
{
    FakeCodec codec({frame(4, 6)});
    codec.streams = true;
    SessionWithCodecs session({&codec});
    // Declared before the descriptor that reads it, so the stream is destroyed after it.
    EmptyStream stream;
    FileReadDescriptor onStream(&stream, &codec);
    EXPECT_EQ(codec.counts.openStream, 1);
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor copy(onStream); }),
                      "FileReadDescriptor::FileReadDescriptor", 3));

    // Implements the general interface without deriving from FileReadDescriptorImp. It can serve a
    // descriptor, but a copy of it is refused with the same code 3 as a stream.
    struct Foreign : FileReadDescriptorRep {
        void construct(const FileReadDescriptorRep*) override {}
        void open() override {}
        void close() override {}
        void getDataSize(Size&) override {}
        Orientation dataOrientation() override { return RowsTopDown; }
        const DataModel& dataModel() override { return model; }
        int selectedFrame() override { return 0; }
        bool setFrame(int) override { return false; }
        FileReadDescriptor::MethodType loadMethod() override { return FileReadDescriptor::SequentialRows; }
        RowProviderInterface* read() override { return nullptr; }
        // Held as a member because dataModel returns a reference, which must stay valid after the
        // call.
        DataModel model{A::UnsignedInteger, A::Bits8, 8};
    };
    FileReadDescriptor foreign(new Foreign);
    EXPECT_TRUE(threw(ImgoTest::catchImgo([&] { FileReadDescriptor copy(foreign); }),
                      "FileReadDescriptor::FileReadDescriptor", 3));
}

TEST(FileReadDescriptorOpenTest, StreamDescriptorsReadOnceAndCannotReopen)
{
    FrameSetup setup = frame(4, 6);
    // The frame offers sub-sampling, yet loadMethod must still answer DataStream: being on a
    // stream takes precedence over what the frame can do.
    setup.subSampling = true;
    FakeCodec codec({setup});
    codec.streams = true;
    SessionWithCodecs session({&codec});
    EmptyStream stream;
    FileReadDescriptor d(&stream, &codec);
    EXPECT_EQ(d.selectedFrame(), 0);
    EXPECT_EQ(d.loadMethod(), FileReadDescriptor::DataStream);
    auto* imp = dynamic_cast<FileReadDescriptorImp*>(d.rep());
    ASSERT_NE(imp, nullptr);
    EXPECT_TRUE(imp->isStream());
    // A stream has no file name, and the specifier passed in has to come back unchanged rather
    // than emptied.
    FileSpecifier out = ImgoTest::pathSpecifier("/untouched");
    d.getFileSpecifier(out);
    EXPECT_EQ(out, ImgoTest::pathSpecifier("/untouched"));
    d.close();
    Size size;
    // The size query would reopen a file, but a stream cannot be opened a second time. It gives
    // Size(0, 0), and the counters show that neither kind of opening was tried.
    d.getDataSize(size);
    EXPECT_EQ(size, Size(0, 0));
    EXPECT_EQ(codec.counts.openStream, 1);
    EXPECT_EQ(codec.counts.openImage, 0);

    // A stream the codec cannot open gives a descriptor whose reads answer null.
    codec.opens = false;
    // No exception here, in contrast to a file the codec fails to open, which throws code 0.
    // Callers have to look at the selected frame, -1, or at a null read.
    FileReadDescriptor unopened(&stream, &codec);
    EXPECT_EQ(unopened.selectedFrame(), -1);
    EXPECT_EQ(unopened.read(), nullptr);
}

TEST(FileReadDescriptorOpenTest, TheDataModelOfEachKindOfFrame)
{
    // The fields up to channelOrder set up the frame and the last four hold the expected model.
    // OrderNotApplicable in the last field means that the order is not checked.
    struct Case {
        const char* what;
        A::DataModelType type;
        A::BitsPerPixel bits;
        int bitsUsed;
        A::DataType dataType;
        A::BitFields fields;
        int transparency;
        int channelOrder;
        // expected
        A::DataModelType modelType;
        A::BitsPerPixel modelBits;
        int modelBitsUsed;
        A::ChannelOrder order;
    };
    const A::DataType u = A::UnsignedInteger;
    const A::BitFields none = A::BitFieldsNotApplicable;
    // Two things add alpha to an RGB model: transparency 0, or more used bits than the three
    // colours need. 48 bits with transparency 0 become 64, and so do 49 bits without it.
    // Transparency 3, key colours, leaves 24 bits at 24. Channel order 1 gives BGRA, 0 and -1 give
    // RGBA, and the gray row ignores it.
    const Case cases[] = {
        {"RGB 24", A::Rgb, A::Bits32, 24, u, none, -1, -1, A::Rgb, A::Bits32, 24, A::OrderRGBA},
        {"RGB 24 with alpha", A::Rgb, A::Bits32, 24, u, none, 0, -1, A::Rgb, A::Bits32, 32, A::OrderRGBA},
        {"RGB 24 with key colours", A::Rgb, A::Bits32, 24, u, none, 3, -1, A::Rgb, A::Bits32, 24, A::OrderRGBA},
        {"RGB 32", A::Rgb, A::Bits32, 32, u, none, -1, -1, A::Rgb, A::Bits32, 32, A::OrderRGBA},
        {"RGB 24 blue first", A::Rgb, A::Bits32, 24, u, none, -1, 1, A::Rgb, A::Bits32, 24, A::OrderBGRA},
        {"RGB 24 red first", A::Rgb, A::Bits32, 24, u, none, -1, 0, A::Rgb, A::Bits32, 24, A::OrderRGBA},
        {"gray", A::Gray, A::Bits8, 8, u, none, -1, 1, A::Gray, A::Bits8, 8, A::OrderRGBA},
        {"5-5-5", A::Rgb5b, A::Bits16, 16, A::PackedBitFields, A::BitFields555, -1, 1, A::Rgb5b, A::Bits16, 16,
         A::OrderBGRA},
        {"5-6-5", A::Rgb5b, A::Bits16, 16, A::PackedBitFields, A::BitFields565, -1, -1, A::Rgb5b, A::Bits16, 16,
         A::OrderRGBA},
        {"10-bit RGB", A::Rgb10, A::Bits32, 30, u, none, -1, -1, A::Rgb10, A::Bits32, 30, A::OrderRGBA},
        {"10-bit RGB with alpha", A::Rgb10, A::Bits32, 30, u, none, 0, -1, A::Rgb10, A::Bits32, 32, A::OrderRGBA},
        {"10-bit RGBA", A::Rgb10, A::Bits32, 31, u, none, -1, 1, A::Rgb10, A::Bits32, 32, A::OrderBGRA},
        {"16-bit RGB", A::Rgb16i, A::Bits64, 48, u, none, -1, -1, A::Rgb16i, A::Bits64, 48, A::OrderRGBA},
        {"16-bit RGB with alpha", A::Rgb16i, A::Bits64, 48, u, none, 0, -1, A::Rgb16i, A::Bits64, 64, A::OrderRGBA},
        {"16-bit RGBA", A::Rgb16i, A::Bits64, 49, u, none, -1, -1, A::Rgb16i, A::Bits64, 64, A::OrderRGBA},
        {"half RGB", A::Rgb16f, A::Bits64, 48, A::HalfFloat, none, -1, -1, A::Rgb16f, A::Bits64, 48, A::OrderRGBA},
        {"half RGBA", A::Rgb16f, A::Bits64, 64, A::HalfFloat, none, -1, 1, A::Rgb16f, A::Bits64, 64, A::OrderBGRA},
        {"float RGB", A::Rgb32f, A::Bits128, 96, A::Float, none, -1, -1, A::Rgb32f, A::Bits128, 96, A::OrderRGBA},
        {"float RGB with alpha", A::Rgb32f, A::Bits128, 96, A::Float, none, 0, -1, A::Rgb32f, A::Bits128, 128,
         A::OrderRGBA},
        {"float RGBA", A::Rgb32f, A::Bits128, 97, A::Float, none, -1, -1, A::Rgb32f, A::Bits128, 128, A::OrderRGBA},
        {"16-bit gray", A::Gray16i, A::Bits16, 12, A::SignedInteger, none, -1, -1, A::Gray16i, A::Bits16, 12,
         A::OrderNotApplicable},
        {"half gray", A::Gray16f, A::Bits16, 16, A::HalfFloat, none, -1, -1, A::Gray16f, A::Bits16, 16,
         A::OrderNotApplicable},
        {"float gray", A::Gray32f, A::Bits32, 32, A::Float, none, -1, -1, A::Gray32f, A::Bits32, 32,
         A::OrderNotApplicable},
        {"32-bit gray", A::Gray32i, A::Bits32, 20, A::SignedInteger, none, -1, -1, A::Gray32i, A::Bits32, 20,
         A::OrderNotApplicable},
        {"generic", A::Generic, A::Bits64, 40, A::Float, none, -1, -1, A::Generic, A::Bits64, 40,
         A::OrderNotApplicable},
    };
    for (const Case& c : cases) {
        FrameSetup setup = frame(2, 2);
        setup.type = c.type;
        setup.bits = c.bits;
        setup.bitsUsed = c.bitsUsed;
        setup.dataType = c.dataType;
        setup.bitFields = c.fields;
        setup.transparencyModel = c.transparency;
        setup.channelOrder = c.channelOrder;
        FakeCodec codec({setup});
        SessionWithCodecs session({&codec});
        FileReadDescriptor d(session.file("a.fake"));
        const DataModel& model = d.dataModel();
        EXPECT_EQ(model.dataModelType(), c.modelType) << c.what;
        EXPECT_EQ(model.bitsPerPixel(), c.modelBits) << c.what;
        EXPECT_EQ(model.bitsUsedPerPixel(), c.modelBitsUsed) << c.what;
        if (c.order != A::OrderNotApplicable) {
            EXPECT_EQ(model.channelOrder(), c.order) << c.what;
        }
        // These three kinds take their data type from the frame, so it is compared with the input.
        if (c.type == A::Gray16i || c.type == A::Gray32i || c.type == A::Generic) {
            EXPECT_EQ(model.dataType(), c.dataType) << c.what;
        }
        if (c.type == A::Rgb5b) {
            EXPECT_EQ(model.bitFields(), c.fields) << c.what;
        }
    }
}

TEST(FileReadDescriptorOpenTest, PaletteFramesTakeTheirEntriesAndAlphas)
{
    FrameSetup setup = frame(2, 2);
    setup.type = A::Palette;
    setup.bitsUsed = 4;
    setup.paletteEntries = 3;
    setup.channelOrder = 1;  // not an RGB frame: ignored
    setup.transparencyModel = 1;
    // Two alphas for three entries: entries 0 and 1 take 0 and 128, and entry 2, which has none,
    // must come out opaque with 255.
    setup.paletteAlphas = {0, 128};
    FakeCodec codec({setup});
    SessionWithCodecs session({&codec});
    FileReadDescriptor d(session.file("a.fake"));
    const auto* palette = dynamic_cast<const RgbPaletteModel*>(&d.dataModel());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->numEntries(), 3);
    EXPECT_EQ(palette->bitsUsedPerPixel(), 4);
    EXPECT_EQ(palette->channelOrder(), A::OrderRGBA);
    RgbColor entries[3] = {};
    palette->getEntries(0, 3, entries);
    // The fake palette holds the bytes 1, 2, 3, ... in R, G, B order.
    EXPECT_EQ(entries[0], (RgbColor{1, 2, 3, 0}));
    EXPECT_EQ(entries[1], (RgbColor{4, 5, 6, 128}));
    EXPECT_EQ(entries[2], (RgbColor{7, 8, 9, 255}));

    // Without palette alphas every entry is opaque; bitonal frames likewise.
    FrameSetup bitonal = frame(2, 2);
    bitonal.type = A::Bitonal;
    bitonal.bits = A::Bits1;
    bitonal.bitsUsed = 1;
    bitonal.paletteEntries = 2;
    FrameSetup plainBitonal = bitonal;
    plainBitonal.paletteEntries = 0;
    FakeCodec bitonalCodec({bitonal, plainBitonal});
    // This codec is not registered with the session, so it is passed explicitly.
    FileReadDescriptor b(session.file("b.fake"), &bitonalCodec);
    const auto* two = dynamic_cast<const BitonalModel*>(&b.dataModel());
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->numEntries(), 2);
    RgbColor pair[2] = {};
    two->getEntries(2, pair);
    EXPECT_EQ(pair[1], (RgbColor{4, 5, 6, 255}));
    ASSERT_TRUE(b.setFrame(1));
    // Selecting another frame brings another model, so it is fetched again instead of reusing the
    // earlier pointer.
    const auto* plain = dynamic_cast<const BitonalModel*>(&b.dataModel());
    ASSERT_NE(plain, nullptr);
    // A bitonal frame without a palette is valid and still gets a BitonalModel, just with no
    // entries; too many entries are an error, none are not.
    EXPECT_EQ(plain->numEntries(), 0);
}
