// The file write descriptor over fake codecs: write files and outputs, frame
// descriptions, properties copied from a read descriptor, rows with progress and
// cancelling, and the compatible-codec queries.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/descriptor_row_providers.h"
#include "codec/file_read_descriptor.h"
#include "codec/file_write_descriptor.h"
#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "runtime/progress_callback.h"
#include "support/imgo_test_support.h"
#include "support/test_providers.h"
#include "descriptor_fakes.h"

using namespace Imgo;
using namespace DescriptorTest;
using A = DataModelAttributes;

namespace {

// Generated rows that say when they are deleted.
class TrackedRows : public ImgoTest::GeneratedRows {
public:
    // The flag is held by reference, so it must outlive the provider. It is set on deletion and
    // not cleared here, so callers start it at false.
    TrackedRows(const DataModel& model, Size size, bool& deleted) : GeneratedRows(model, size), deleted_(deleted) {}
    ~TrackedRows() override { deleted_ = true; }

private:
    bool& deleted_;
};

class RecordingProgress : public ProgressCallbackInterface {
public:
    // The call is recorded before it is answered, so the refused one shows up in calls too. With
    // stopAt at 10, done 9 answers true and done 10 answers false; a negative stopAt accepts all
    // rows.
    bool progress(int done, int total) override
    {
        calls.push_back(done);
        totals.push_back(total);
        return stopAt < 0 || done < stopAt;
    }
    std::vector<int> calls;
    std::vector<int> totals;
    int stopAt = -1;  // answers false from this row on
};

// Installs a host callback for the scope.
class InstalledProgress {
public:
    // The callback is borrowed, not owned. Declare it before this object, so that at scope end the
    // session lets go of it before it is destroyed.
    explicit InstalledProgress(IMGOSession* session, ProgressCallbackInterface* callback) : session_(session)
    {
        session_->setProgressCallback(callback);
    }
    // This clears the callback and does not bring back an earlier one, so nested installations
    // would not restore the outer callback.
    ~InstalledProgress() { session_->setProgressCallback(nullptr); }

private:
    IMGOSession* session_;
};

// A function-local static is built on the first call and lasts until the program ends, so the
// reference stays good for descriptors and providers alike.
const DataModel& gray()
{
    static const RgbGrayModel model;
    return model;
}

}  // namespace

TEST(FileWriteDescriptorTest, AReadOnlyCodecGivesADescriptorThatWritesNothing)
{
    FakeCodec codec;
    codec.capability = ImageFormatCodec::Reads;
    SessionWithCodecs session({&codec});
    // Construction succeeds even though the codec cannot write. The descriptor simply holds no
    // write file, and the calls below answer false, null or 0 instead of throwing.
    FileWriteDescriptor w(&codec);
    EXPECT_EQ(w.formatCodec(), &codec);
    EXPECT_EQ(codec.written.writeFiles, 0);
    EXPECT_FALSE(w.setFileSpecifier(ImgoTest::pathSpecifier(session.directory().file("out.fake"))));
    w.createImageFrame(gray(), Size(4, 4));
    EXPECT_EQ(codec.written.frames, 0);
    EXPECT_FALSE(w.requiredPropertiesSet());
    EXPECT_EQ(w.newPropertySetIterator(), nullptr);
    EXPECT_EQ(w.getProperty(FormatCodecPropertyInterface::Density), nullptr);
    const FakeIntProperty property(1, 5);
    EXPECT_FALSE(w.setProperty(&property));
    // The provider is consumed even when nothing can be written.
    bool deleted = false;
    EXPECT_EQ(w.writeImageFrame(new TrackedRows(gray(), Size(4, 4), deleted)), 0);
    EXPECT_TRUE(deleted);
}

TEST(FileWriteDescriptorTest, AttachingAnOutputFile)
{
    FakeCodec codec;
    SessionWithCodecs session({&codec});
    FileWriteDescriptor w(&codec);
    // The write file is made by the constructor, before an output file is known.
    EXPECT_EQ(codec.written.writeFiles, 1);
    const FileSpecifier file = ImgoTest::pathSpecifier(session.directory().file("out.fake"));
    EXPECT_FALSE(w.setFileSpecifier(FileSpecifier()));
    // The attempts that follow fail in different ways, by a refusal and by an exception, and both
    // come back as plain false. The descriptor stays usable, as the successful call further down
    // shows.
    codec.written.refuseFile = true;
    EXPECT_FALSE(w.setFileSpecifier(file));
    codec.written.refuseFile = false;
    codec.written.throwOnFile = true;
    EXPECT_FALSE(w.setFileSpecifier(file));  // the codec's exception is deleted
    codec.written.throwOnFile = false;
    FileSpecifier out;
    w.getFileSpecifier(out);
    // None of the failed attempts may leave its specifier behind; the descriptor still reports
    // that it has no file.
    EXPECT_EQ(out.type(), FileSpecifier::Unspecified);
    EXPECT_TRUE(w.setFileSpecifier(file));
    w.getFileSpecifier(out);
    EXPECT_EQ(out, file);
    EXPECT_EQ(codec.written.file, file);
}

TEST(FileWriteDescriptorTest, StreamsNeedAStreamingCodec)
{
    FakeCodec codec;
    SessionWithCodecs session({&codec});
    EmptyStream stream;
    {
        FileWriteDescriptor w(&codec);
        // Unlike setFileSpecifier, which answers false, a stream on a codec without streaming
        // raises an exception, so callers have to be ready to catch it.
        const auto caught = ImgoTest::catchImgo([&] { w.setOutputStream(&stream); });
        EXPECT_EQ(caught.className, typeid(FileDescriptorException).name());
        EXPECT_EQ(caught.message, "FileWriteDescriptorImp::setOutputStream **Codec not compatible**");
        EXPECT_EQ(caught.code, 4);
        // The refusal comes before the codec is asked for a stream write file.
        EXPECT_EQ(codec.written.streamWriteFiles, 0);
    }
    codec.streams = true;
    FileWriteDescriptor w(&codec);
    w.setOutputStream(&stream);
    EXPECT_EQ(codec.written.streamWriteFiles, 1);
    // The file write file made at construction was replaced.
    EXPECT_EQ(codec.written.writeFilesDeleted, codec.written.writeFiles - 1);
    w.createImageFrame(gray(), Size(2, 2));
    EXPECT_EQ(codec.written.frames, 1);
}

TEST(FileWriteDescriptorTest, TheFrameDescriptionFollowsTheModelAndSize)
{
    FakeCodec codec;
    SessionWithCodecs session({&codec});
    FileWriteDescriptor w(&codec);
    // Size takes width first, then height: Size(7, 3) reaches the codec as 7 columns and 3 rows.
    w.createImageFrame(gray(), Size(7, 3));
    EXPECT_EQ(codec.written.type, A::Gray);
    EXPECT_EQ(codec.written.rows, 3);
    EXPECT_EQ(codec.written.columns, 7);
    EXPECT_EQ(codec.written.bitsPerPixel, 8);
    EXPECT_EQ(codec.written.bitsUsed, 8);
    // A gray description leaves this at -1, so the 3 seen further down can come only from the
    // palette model.
    EXPECT_EQ(codec.written.paletteEntries, -1);

    // A palette of 4 bits used goes to the codec as 8 bits used and R, G, B triples.
    const RgbColor entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 128}, {7, 8, 9, 255}};
    const RgbPaletteModel palette(4, 3, entries);
    w.createImageFrame(palette, Size(2, 2));
    EXPECT_EQ(codec.written.type, A::Palette);
    EXPECT_EQ(codec.written.bitsUsed, 8);
    EXPECT_EQ(codec.written.paletteEntries, 3);
    // The fourth value of each entry (0, 128, 255) is dropped, which leaves 3 entries of 3 bytes,
    // 9 bytes in order.
    EXPECT_EQ(codec.written.palette, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(codec.written.frames, 2);

    // A model and size the codec cannot write leave no description.
    codec.encodable = [](const DataModelAttributes&, Size size) { return size.width < 100; };
    // Width 200 fails the width < 100 test, so the frame count stays at 2. The palette description
    // made before does not survive either: requiredPropertiesSet turns false, so a later write
    // cannot go out under an outdated description.
    w.createImageFrame(gray(), Size(200, 2));
    EXPECT_EQ(codec.written.frames, 2);
    EXPECT_FALSE(w.requiredPropertiesSet());
    bool deleted = false;
    EXPECT_EQ(w.writeImageFrame(new TrackedRows(gray(), Size(200, 2), deleted)), 0);
    EXPECT_TRUE(deleted);

    // A 2 x 2 image passes the encodable test, so the failure now comes from the codec handing
    // back no frame. That case throws, whereas a model or size the codec cannot encode is turned
    // down silently.
    codec.written.noFrame = true;
    const auto caught = ImgoTest::catchImgo([&] { w.createImageFrame(gray(), Size(2, 2)); });
    EXPECT_EQ(caught.message, "FileWriteDescriptorImp::createImageFrame **Output file or stream not valid**");
    EXPECT_EQ(caught.code, 4);
    codec.written.noFrame = false;

    // After closeFile the next description comes with a new write file.
    w.closeFile();
    // The one write file deleted is the one the constructor made; the next description then makes
    // the second.
    EXPECT_EQ(codec.written.writeFilesDeleted, 1);
    w.createImageFrame(gray(), Size(2, 2));
    EXPECT_EQ(codec.written.writeFiles, 2);
    EXPECT_TRUE(w.requiredPropertiesSet());
}

TEST(FileWriteDescriptorTest, RowsReachTheWriterPackedAndTheProviderIsConsumed)
{
    FakeCodec codec;
    SessionWithCodecs session({&codec});
    FileWriteDescriptor w(&codec);
    const BitonalModel bitonal;
    w.createImageFrame(bitonal, Size(10, 3));
    bool deleted = false;
    // The result is 1 for a written frame and 0 otherwise. The provider is deleted in both cases,
    // so a caller must not touch or delete it after the call.
    EXPECT_EQ(w.writeImageFrame(new TrackedRows(bitonal, Size(10, 3), deleted)), 1);
    EXPECT_TRUE(deleted);
    // Ten 1-bit pixels are two bytes; GeneratedRows fills row r with the byte r.
    ASSERT_EQ(codec.written.rowData.size(), 3u);
    for (unsigned char r = 0; r < 3; ++r)
        EXPECT_EQ(codec.written.rowData[r], (std::vector<unsigned char>{r, r})) << int(r);
}

TEST(FileWriteDescriptorTest, ProgressAfterEveryRowBelow100RowsElseEverySecondRow)
{
    struct Case {
        int rows;
        std::vector<int> calls;
    };
    // The last row is not reported: 1 row gives no call, 2 rows give just 1, and 50 rows give 1 to
    // 49. With 200 rows the step is two, so the calls are 2, 4 and so on up to 198.
    std::vector<Case> cases = {{1, {}}, {2, {1}}, {50, {}}, {200, {}}};
    for (int r = 1; r < 50; ++r)
        cases[2].calls.push_back(r);
    for (int r = 2; r < 200; r += 2)
        cases[3].calls.push_back(r);

    FakeCodec codec;
    SessionWithCodecs session({&codec});
    for (const Case& c : cases) {
        RecordingProgress progress;
        // Locals are destroyed in reverse order: the descriptor first, then the installation, then
        // the progress object it points to. Moving progress below this line would break that.
        InstalledProgress installed(session.operator->(), &progress);
        FileWriteDescriptor w(&codec);
        w.createImageFrame(gray(), Size(3, c.rows));
        bool deleted = false;
        EXPECT_EQ(w.writeImageFrame(new TrackedRows(gray(), Size(3, c.rows), deleted)), 1);
        EXPECT_EQ(progress.calls, c.calls) << c.rows << " rows";
        for (const int total : progress.totals)
            EXPECT_EQ(total, c.rows);
        // The count is for this write alone, not a running sum over the cases.
        EXPECT_EQ(codec.written.rowData.size(), std::size_t(c.rows));
    }
}

TEST(FileWriteDescriptorTest, ACallbackAnsweringFalseStopsTheWriteWhichThenReportsNothingWritten)
{
    FakeCodec codec;
    SessionWithCodecs session({&codec});
    RecordingProgress progress;
    // Below 100 rows the callback is asked after every row, so a stop at 10 takes effect exactly
    // there. With 200 rows a stop at an odd row would not be noticed until the next even one.
    progress.stopAt = 10;
    InstalledProgress installed(session.operator->(), &progress);
    // The second round has a writer that carries on after nextRow answers false. The result must
    // be 0 for it as well, so the descriptor cannot rely on the writer to report the stop.
    for (const bool ignoreStop : {false, true}) {
        progress.calls.clear();
        codec.written.ignoreStop = ignoreStop;
        FileWriteDescriptor w(&codec);
        w.createImageFrame(gray(), Size(3, 50));
        bool deleted = false;
        EXPECT_EQ(w.writeImageFrame(new TrackedRows(gray(), Size(3, 50), deleted)), 0) << ignoreStop;
        EXPECT_TRUE(deleted);
        // A writer that obeys has written rows 0 to 9 when the report for row 10 is refused, hence
        // 10 rows. One that ignores the stop writes all 50.
        EXPECT_EQ(codec.written.rowData.size(), ignoreStop ? 50u : 10u);
    }
}

TEST(RowProviderToRowIteratorTest, NextRowAnswersFalseUntilTheCallbackIsAskedAgain)
{
    ImgoTest::ScopedSession session;
    struct Once : ProgressCallbackInterface {
        // The first report is refused and later ones are accepted, which separates the latest
        // answer from the lasting cancelled state.
        bool progress(int, int) override { return ++calls > 1; }
        int calls = 0;
    } once;
    InstalledProgress installed(session.get(), &once);
    // With 200 rows a report is due on even rows only, so there are rows in between where no new
    // answer arrives.
    RowProviderToRowIterator rows(new ImgoTest::GeneratedRows(gray(), Size(5, 200)));
    EXPECT_EQ(rows.numRows(), 200);
    EXPECT_EQ(rows.numColumns(), 5);
    EXPECT_EQ(rows.bytesPerRow(), 5);
    // start stands on row 0, so the first nextRow moves to row 1. It has to come before nextRow.
    rows.start();
    EXPECT_TRUE(rows.nextRow());   // row 1: not reported
    EXPECT_FALSE(rows.nextRow());  // row 2: reported, refused
    EXPECT_FALSE(rows.nextRow());  // row 3: the last answer stands
    EXPECT_TRUE(rows.nextRow());   // row 4: reported, accepted
    // The accepted report on row 4 does not undo the earlier refusal. Because this flag stays set,
    // a write that ran on past a stop can still be reported as not written.
    EXPECT_TRUE(rows.wasCancelled());
    // A writer asking for rows past the last gets false, not stale rows.
    RowProviderToRowIterator one(new ImgoTest::GeneratedRows(gray(), Size(5, 1)));
    one.start();
    // start has already taken the single row, so the very first nextRow is past the end.
    EXPECT_FALSE(one.nextRow());
    one.finish();
    EXPECT_FALSE(one.nextRow());
}

TEST(FileWriteDescriptorTest, PropertiesCopiedFromAReadDescriptor)
{
    FakeCodec reader;
    reader.capability = ImageFormatCodec::Reads;
    // The properties are given as factories that make a new object per call. Here they carry tags
    // 1 and 2 with the values 10 and 20.
    reader.frameProperties = {[] { return new FakeIntProperty(1, 10); }, [] { return new FakeIntProperty(2, 20); }};
    FakeCodec writer;
    // Only the reader is registered, since the read descriptor has to find a codec for its file.
    // The writer is handed to its descriptor directly.
    SessionWithCodecs session({&reader});
    FileReadDescriptor source(session.file("a.fake"));

    FileWriteDescriptor w(&writer);
    EXPECT_FALSE(w.setProperties(&source));  // no frame description yet
    EXPECT_FALSE(w.setProperties(nullptr));
    w.createImageFrame(gray(), Size(2, 2));
    writer.written.acceptedTags = {1, 2};
    EXPECT_TRUE(w.setProperties(&source));
    EXPECT_EQ(writer.written.heldTags, (std::vector<int>{1, 2}));

    // The first refusal resets the frame to the codec's defaults.
    w.createImageFrame(gray(), Size(2, 2));
    writer.written.acceptedTags = {1};
    // Tag 1 is accepted and tag 2 refused. The reset also takes away tag 1, so the frame ends with
    // no copied properties instead of a partial set.
    EXPECT_FALSE(w.setProperties(&source));
    EXPECT_EQ(writer.written.resets, 1);
    EXPECT_TRUE(writer.written.heldTags.empty());
}

TEST(FileWriteDescriptorTest, CompatibleCodecsInRegistrationOrder)
{
    const auto acceptsOneBit = [](const DataModelAttributes& model, Size) {
        return model.bitsPerPixel() == A::Bits1;
    };
    FakeCodec readOnly;
    readOnly.capability = ImageFormatCodec::Reads;
    FakeCodec oneBit;
    oneBit.encodable = acceptsOneBit;
    FakeCodec eightBit;
    eightBit.capability = ImageFormatCodec::Writes;
    eightBit.encodable = [](const DataModelAttributes& model, Size) { return model.bitsPerPixel() == A::Bits8; };
    // With no encodable function set, this codec accepts both models and so appears in both lists.
    FakeCodec any;
    SessionWithCodecs session({&readOnly, &oneBit, &eightBit, &any});

    const BitonalModel bitonal;
    const ImageFormatCodec** codecs = nullptr;
    int count = -1;
    // The array is allocated for the caller, who frees it with delete[]. The codecs it points to
    // belong to others and must not be deleted.
    FileWriteDescriptor::getCompatibleFormatCodecs(&bitonal, Size(10, 10), codecs, count);
    ASSERT_EQ(count, 2);
    // The bitonal model has 1 bit per pixel: readOnly is out because it cannot write and eightBit
    // because it wants 8 bits. What remains keeps the order of registration.
    EXPECT_EQ(codecs[0], &oneBit);
    EXPECT_EQ(codecs[1], &any);
    delete[] codecs;
    // The same pointer variable is filled again, so the first array had to be freed before this
    // call.
    FileWriteDescriptor::getCompatibleFormatCodecs(&gray(), Size(10, 10), codecs, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(codecs[0], &eightBit);
    EXPECT_EQ(codecs[1], &any);
    delete[] codecs;

    EXPECT_TRUE(FileWriteDescriptor::isCompatibleFormatCodec(&oneBit, &bitonal, Size(1, 1)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(&readOnly, &bitonal, Size(1, 1)));
    // A null codec or a null model is answered with false, so callers need no check of their own.
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(nullptr, &bitonal, Size(1, 1)));
    EXPECT_FALSE(FileWriteDescriptor::isCompatibleFormatCodec(&any, nullptr, Size(1, 1)));
}
