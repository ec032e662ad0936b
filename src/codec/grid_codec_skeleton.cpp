// The grid and imagery codecs' constants table and the behaviour they share: version,
// extensions, the recognition guard, side files, and the frame's property set.
#include "codec/grid_codec_skeleton.h"

#include <new>

#include "codec/codec_api_versions.h"
#include "codec/format_stream_io.h"
#include "codec/side_file_correlations.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

namespace Imgo::GridCodec {

namespace {

using C = ImageFormatCodec;

// Folds feature numbers into the mask that isFeature tests: bits({2, 3}) gives 4 + 8 = 12, and an
// empty list gives 0. Each number must lie in 0 to 31 to be a legal shift.
constexpr unsigned int bits(std::initializer_list<int> features)
{
    unsigned int mask = 0;
    for (const int f : features)
        mask |= 1u << f;
    return mask;
}

// Rows are found by position, so they must stand in the order of Which: a codec added to the enum
// needs its row at the same place. The letters list must keep its closing null within four
// entries, so three groups, as the DtedFormatCodec row has, are the limit.
constexpr Constants kTable[kCount] = {
    {"AAIGridFormatCodec", 14, 21100, 21102, 21103, 21110, {21100, 21101, 0}, 21100, false, 2,
     {"asc", nullptr}, kAAIGridFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::SingleFile,
     C::IndependentFrames, bits({2}), NeverValid},
    {"BAIGridFormatCodec", 15, 22100, 22101, 22102, 22109, {22100, 0, 0}, 22100, false, 1, {"adf", nullptr},
     kBAIGridFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::FileSet, C::IndependentFrames,
     bits({2}), NeverValid},
    {"DemFormatCodec", 17, 19100, 19100, 19101, 19102, {19103, 0, 0}, 19103, false, 1, {"dem", nullptr},
     kDemFormatCodecVersionRecord, C::ReadsAndWrites, C::RecognisedByContent, C::SingleFile, C::IndependentFrames,
     bits({0, 2, 3, 5}), CreatableFile},
    {"DoqFormatCodec", 18, 16100, 16100, 16101, 16102, {16103, 0, 0}, 0, true, 5, {"doq", nullptr},
     kDoqFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::SingleFile, C::IndependentFrames,
     bits({0, 2, 3}), CreatableFile},
    {"DtedFormatCodec", 19, 20100, 20100, 20101, 20102, {20103, 20104, 20105}, 20103, false, 3,
     {"dt0", "dt1", "dt2", nullptr}, kDtedFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::FileSet,
     C::IndependentFrames, bits({2, 3}), CreatableFile},
    {"GeospotFormatCodec", 5, 4100, 4100, 4101, 4102, {4103, 4112, 4113}, 0, false, 3, {"bil", "bip", "bsq", nullptr},
     kGeospotFormatCodecVersionRecord, C::Reads, C::WeakRecognition, C::FileSet, C::IndependentFrames, bits({0}),
     CreatableFile},
    {"EcwFormatCodec", 20, 2100, 2100, 2101, 2103, {2102, 0, 0}, 2102, false, 1, {"ecw", nullptr},
     kEcwFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::SingleFile, C::IndependentFrames, bits({1}),
     NeverValid},
    {"Jpeg2000FormatCodec", 24, 17100, 17100, 17101, 17110, {17102, 17103, 0}, 17102, false, 2, {"jp2", nullptr},
     kJpeg2000FormatCodecVersionRecord, C::ReadsAndWrites, C::RecognisedByContent, C::SingleFile,
     C::IndependentFrames, bits({0, 1}), CreatableFile},
    {"FASTFormatCodec", 22, 25100, 25100, 25101, 25102, {25103, 0, 0}, 25103, false, 1, {"fst", nullptr},
     kFASTFormatCodecVersionRecord, C::Reads, C::WeakRecognition, C::FileSet, C::IndependentFrames, bits({2, 3, 4}),
     OwnFileNameTest},
    {"NITFFormatCodec", 25, 24100, 24100, 24101, 24102, {24103, 0, 0}, 0, false, 1, {"ntf", nullptr},
     kNITFFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::SingleFile, C::IndependentFrames,
     bits({0, 1, 2, 3, 4}), OwnFileNameTest},
    {"MrSidFormatCodec", 27, 9100, 9100, 9101, 9102, {9103, 0, 0}, 9103, false, 1, {"sid", nullptr},
     kMrSidFormatCodecVersionRecord, C::Reads, C::RecognisedByContent, C::SingleFile, C::IndependentFrames,
     bits({1}), NeverValid},
};

}  // namespace

const Constants& constants(Which which)
{
    // A value outside the table, kCount included, falls back to row 0, so the reference is valid
    // for any argument.
    return kTable[which >= 0 && which < kCount ? which : 0];
}

void libVersionInfo(const Constants& c, unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                    unsigned int& build2, unsigned int& build3)
{
    readCodecLibVersion(c.versionRecord, codecMajor, codecMinor, build1, build2, build3);
}

bool isFeature(const Constants& c, ImageFormatCodec::FormatFeature feature)
{
    // The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined. No row sets bit 6, so DataStreams answers false for all of these
    // codecs.
    return feature >= 0 && feature < 32 && (c.features & (1u << feature)) != 0;
}

bool extensionText(const Constants& c, int index, StringBuffer& text)
{
    // Starts from the fallback and replaces it only when the index has an id of its own. For
    // DtedFormatCodec index 1 gives 20104 and index 3 falls back to 20103; for DoqFormatCodec
    // index 4 gives 16103 + 4 = 16107, while -1 keeps 0 and so answers false without loading.
    unsigned int id = c.otherId;
    if (c.idPlusIndex && index >= 0)
        id = c.extensionIds[0] + unsigned(index);
    else if (index >= 0 && index < 3 && c.extensionIds[index] != 0)
        id = c.extensionIds[index];
    return id != 0 && loadCodecText(id, text);
}

bool isExtensionMatch(const Constants& c, const char* extension)
{
    // This is a prefix test, so for "asc" both ".asc" and "ascii" match, but "ASC" does not.
    for (const char* const* letters = c.matchLetters; *letters != nullptr; ++letters)
        if (extensionBeginsWith(extension, *letters))
            return true;
    return false;
}

bool isValidFileName(const Constants& c, const FileSpecifier& file)
{
    // The rule is tested first, so a NeverValid codec never reaches canCreateFile, which touches
    // the disk. OwnFileNameTest also gives false here.
    return c.fileName == CreatableFile && canCreateFile(file);
}

bool refusedBeforeRecognition(const FileSpecifier& file)
{
    if (file.type() != FileSpecifier::FilePath)
        return true;
    // An empty path: no bytes, or only the terminator.
    const StringBuffer& path = file.string();
    const unsigned char* text = path.data();
    // Fewer than two bytes are refused so that text[1] may be read below.
    if (text == nullptr || path.numDataBytes() < 2)
        return true;
    const bool wide = path.type() == StringBuffer::Utf16 || path.type() == StringBuffer::TwoByte;
    // Both bytes of a wide unit must be zero: a character such as U+0100 has one zero byte and is
    // no terminator.
    return wide ? text[0] == 0 && text[1] == 0 : text[0] == 0;
}

std::unique_ptr<CorrelationPropertySetIterator> newSideFileSet(const ImageFormatCodec& codec,
                                                               const FileSpecifier& image, FindFileInterface* finder)
{
    try {
        auto set = std::make_unique<CorrelationPropertySetIterator>(CorrelationPropertySetIterator::ReadCorrelations,
                                                                    codec, image, finder);
        // A set with no entries counts as not made. Exceptions other than bad_alloc pass on to the
        // caller.
        if (set->numProperties() < 1)
            return nullptr;
        set->start();
        return set;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- ReadFile

ReadFile::ReadFile(const ImageFormatCodec* codec, const FileSpecifier& file,
                   std::unique_ptr<CorrelationPropertySetIterator> sideFiles)
    : codec_(codec), file_(file), sideFiles_(std::move(sideFiles))
{
}

// Defined here because the header only forward-declares CorrelationPropertySetIterator, and
// unique_ptr needs the full type to delete it.
ReadFile::~ReadFile() = default;

FileSpecifier ReadFile::getClosureSetFilename(int /*index*/) { return file_; }

ReadImageFileFrameInterface* ReadFile::openFrame(int index)
{
    if (numFrames() < 1 || index < 0 || index >= numFrames())
        return nullptr;
    // The codec interface's recognition is not const; asking it changes nothing.
    auto* codec = const_cast<ImageFormatCodec*>(codec_);
    try {
        // Recognition runs again on each call, so a file removed or replaced since it was opened
        // gives null instead of a frame. The null finder leaves side files out of the question.
        if (codec->isDecodableFile(file_, nullptr) != ImageFormatCodec::Decodable)
            return nullptr;
        return newFrame(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- ReadFileFrame

ReadFileFrame::ReadFileFrame(CorrelationPropertySetIterator* sideFiles) : sideFiles_(sideFiles) {}

// Frees properties_ but not sideFiles_, which is borrowed; the set's owner must outlive the frame.
ReadFileFrame::~ReadFileFrame() = default;

// Kept out of the base constructor because it reaches pure virtual methods that the derived class
// supplies. Until it runs, or when the parsed file is invalid, properties_ stays null and both
// getProperty forms answer null.
void ReadFileFrame::buildPropertySet()
{
    if (parsedFileValid())
        properties_.reset(newPropertySetIterator());
}

FormatCodecPropertySetIterator* ReadFileFrame::newPropertySetIterator()
{
    if (!parsedFileValid())
        return nullptr;
    std::unique_ptr<PropertySet> set = newOwnProperties();
    if (set == nullptr || sideFiles_ == nullptr)
        return set.release();
    // The flag is set only after the read succeeds, so an exception leaves the read to be tried
    // again by the next call. getDataSize must already give the right size when the derived
    // constructor calls buildPropertySet.
    if (!sideFilesRead_) {
        int rows = 0, columns = 0;
        getDataSize(rows, columns);
        readSideFileCorrelations(*sideFiles_, rows, columns);
        sideFilesRead_ = true;
    }
    // Each openProperty is paired with a closeProperty, also for entries that are skipped. The set
    // keeps a clone, so closing the original afterwards does it no harm. The walk moves the cursor
    // of the borrowed set, so two walks over it must not overlap.
    for (sideFiles_->start(); !sideFiles_->endOfList(); sideFiles_->step()) {
        const auto* correlation = dynamic_cast<const FormatCodecCorrelation*>(sideFiles_->openProperty());
        if (correlation != nullptr && correlation->isValid())
            set->append(correlation);
        sideFiles_->closeProperty();
    }
    sideFiles_->start();
    set->start();
    return set.release();
}

namespace {

// Walks the set until a match yields a clone, which the caller owns. The clone is taken before
// closeProperty ends the access to the original, and the set is rewound afterwards for the next
// search.
template <class Matches>
FormatCodecPropertyInterface* firstMatch(FormatCodecPropertySetIterator* set, Matches matches)
{
    if (set == nullptr)
        return nullptr;
    FormatCodecPropertyInterface* copy = nullptr;
    for (set->start(); !set->endOfList() && copy == nullptr; set->step()) {
        const FormatCodecPropertyInterface* p = set->openProperty();
        if (p != nullptr && matches(*p))
            copy = p->clone();
        set->closeProperty();
    }
    set->start();
    return copy;
}

}  // namespace

FormatCodecPropertyInterface* ReadFileFrame::getProperty(const StringBuffer& name)
{
    if (!parsedFileValid())
        return nullptr;
    // Searches the frame's private set, so iterators handed out by newPropertySetIterator keep
    // their position.
    return firstMatch(properties_.get(), [&](const FormatCodecPropertyInterface& p) { return p.getName() == name; });
}

FormatCodecPropertyInterface* ReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    if (!parsedFileValid())
        return nullptr;
    // Custom properties share one identifier, so asking for it gives the first of them; the form
    // taking a name tells them apart.
    return firstMatch(properties_.get(),
                      [&](const FormatCodecPropertyInterface& p) { return p.getIdentifier() == id; });
}

}  // namespace Imgo::GridCodec
