// FASTFormatCodec with its header lookups, read file, frames and row iterator.
#include "codecs/fast/fast_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/format_string.h"
#include "codec/grid_codec_skeleton.h"
#include "codec/resource_finder.h"
#include "codec/find_file_interface.h"
#include "codecs/fast/fast_properties.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

const Grid::Constants& constants() { return Grid::constants(Grid::FAST); }

const char kCannotOpen[] = "This frame can't be opened.";

// Probes by building a stream and dropping it at once. The exception arrives as a pointer, so the
// handler must delete it. Anything else thrown, such as std::bad_alloc, goes on to the caller.
bool opensForReading(const Imgo::FileSpecifier& file)
{
    try {
        FormatStreamIo stream(file);
        return true;
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    }
}

// The four parts start zeroed, so a part that splitFilePath leaves untouched reads as an empty
// string.
struct SplitPath {
    Imgo::WideChar drive[Imgo::kSplitPathPartSize] = {};
    Imgo::WideChar directory[Imgo::kSplitPathPartSize] = {};
    Imgo::WideChar name[Imgo::kSplitPathPartSize] = {};
    Imgo::WideChar extension[Imgo::kSplitPathPartSize] = {};

    explicit SplitPath(const Imgo::FileSpecifier& file)
    {
        // The UTF-16 text is held in a named local because splitFilePath reads it through a raw
        // pointer.
        const std::u16string path = Imgo::toUtf16(file.string());
        Imgo::splitFilePath(path.c_str(), drive, directory, name, extension);
    }
};

// The text must be non-null and zero-terminated, since the view finds its length by looking for
// the terminator.
Imgo::FileSpecifier pathOf(const Imgo::WideChar* text)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(std::u16string_view(text)), Imgo::FileSpecifier::FilePath);
}

// A band file name from the header must name a file in the header's folder.
bool isBareName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "../b".
    return name.find_first_of(u"/\\") == std::u16string::npos && name.find(u"..") == std::u16string::npos;
}

// Throws by pointer; whoever catches it takes over the object and has to delete it.
void throwCannotOpen() { throw new Imgo::IMGOException(Imgo::AsciiStringBuffer(kCannotOpen)); }

}  // namespace

// ---- FASTFormatCodec

void FASTFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                        unsigned int& build2, unsigned int& build3) const
{
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability FASTFormatCodec::codecCapability() { return constants().capability; }

bool FASTFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    // Only the specifier type and the opening are tested here; the name pattern and the header are
    // judged in isDecodableFile.
    return file.type() == Imgo::FileSpecifier::FilePath && opensForReading(file);
}

Imgo::ImageFormatCodec::FormatType FASTFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization FASTFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType FASTFormatCodec::getFormatFrameType() { return constants().frameType; }

bool FASTFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

bool FASTFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                          Imgo::StringBuffer* name) const
{
    // For built-in ids the name is not looked at and may be null; for Custom the name alone
    // decides.
    if (id != FormatCodecPropertyInterface::Custom)
        return id == FormatCodecPropertyInterface::Correlation || id == FormatCodecPropertyInterface::SampleFormat;
    if (name == nullptr)
        return false;
    // Id 2 is left out here just as in getFASTPropertyName; the two ranges have to change
    // together.
    for (int fastId = 1; fastId <= 27; ++fastId)
        if (fastId != 2 && matchesFASTPropertyName(FASTCustomProperty::FASTPropertyId(fastId), *name))
            return true;
    return false;
}

int FASTFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void FASTFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void FASTFormatCodec::getFormatName(Imgo::StringBuffer& text) const { Imgo::loadCodecText(constants().nameId, text); }

void FASTFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void FASTFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

bool FASTFormatCodec::getFASTPropertyName(int id, Imgo::StringBuffer& text) const
{
    if (id < 1 || id == 2 || id > 27)
        return false;
    loadFASTPropertyName(FASTCustomProperty::FASTPropertyId(id), text);
    return true;
}

Imgo::ImageFormatCodec::FormatDecodability FASTFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                            Imgo::FindFileInterface* finder)
{
    // These tests come before the finder is stored, so a file turned away here leaves the previous
    // finder in place. The file is opened last, after the cheaper checks.
    if (file.type() != Imgo::FileSpecifier::FilePath || Imgo::toUtf16(file.string()).size() <= 1 ||
        !opensForReading(file))
        return NotThisFormat;
    // The pointer is kept after this call and is not owned. Later lookups through this codec use
    // it until another call replaces it, so it must stay valid that long. Null is allowed: the
    // lookups then search only the folder of the file.
    finder_ = finder;
    try {
        Imgo::FileSpecifier header;
        int kind = 0;
        if (!FindFASTHeaderFile(file, header, kind))
            return NotThisFormat;
        const FASTDataSet set(*this, header, kind);
        // The data set's status is converted by number, so its values must stay in step with those
        // of FormatDecodability.
        return FormatDecodability(set.status());
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool FASTFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

Imgo::ReadImageFileInterface* FASTFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                         Imgo::FindFileInterface& finder) const
{
    // Stored first because the overload below takes no finder and uses whichever one was set last.
    finder_ = &finder;
    return openImage(file);
}

Imgo::ReadImageFileInterface* FASTFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    if (file == nullptr)
        return nullptr;
    // Failures end here as a null result. The thrown pointer is deleted, so callers learn that the
    // product did not open but not why.
    try {
        return new FASTReadFile(this, *file);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::WriteImageFileInterface* FASTFormatCodec::writeImage() const { return nullptr; }

bool FASTFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

// Works on the last four characters of the base name, an underscore and a three-character code
// compared in upper case only. The code selects the header's suffix and kind, then the header is
// searched for under that name. The kind is written before the search, so it means something only
// when the result is true.
bool FASTFormatCodec::FindFASTHeaderFile(const Imgo::FileSpecifier& image, Imgo::FileSpecifier& header,
                                         int& kind) const
{
    SplitPath parts(image);
    std::u16string base(parts.name);
    const std::size_t n = base.size();
    if (n < 4 || base[n - 4] != u'_')
        return false;
    const char16_t a = base[n - 3], b = base[n - 2], c = base[n - 1];
    const char16_t* suffix = nullptr;
    if ((a == u'H' && b == u'R' && c == u'F') || (a == u'H' && b == u'T' && c == u'M') ||
        (a == u'H' && b == u'P' && c == u'N')) {
        // The given file is itself a header, so it is returned without any search, and the middle
        // letter gives the kind: HRF is 1, HTM is 2, HPN is 0.
        header = image;
        kind = b == u'R' ? 1 : b == u'T' ? 2 : 0;
        return true;
    }
    // Band codes map to the header that covers them: "_B10" leads to HRF and kind 1, "_B61" to HTM
    // and kind 2, "_B80" to HPN and kind 0. "_MTL" is treated like "_B80".
    if (a == u'B' && b != u'8' && c == u'0') {
        suffix = u"HRF";
        kind = 1;
    } else if (a == u'B' && b == u'6' && (c == u'1' || c == u'2')) {
        suffix = u"HTM";
        kind = 2;
    } else if ((a == u'B' && b == u'8' && c == u'0') || (a == u'M' && b == u'T' && c == u'L')) {
        suffix = u"HPN";
        kind = 0;
    } else {
        return false;
    }
    // Only the code is swapped and the rest of the name stays, so a base of "L71x_B10" becomes
    // "L71x_HRF". The length check above keeps n - 3 in range.
    base.replace(n - 3, 3, suffix);
    // The first pass tries the name as built; the second flips its third character between 1 and
    // 2, so "L71x_HRF" is retried as "L72x_HRF". Each pass asks the finder first and then looks in
    // the image's own folder, so both places are tried before the name changes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            if (base.size() < 3 || (base[2] != u'1' && base[2] != u'2'))
                return false;
            base[2] = base[2] == u'1' ? u'2' : u'1';
        }
        if (finder_ != nullptr) {
            Imgo::FileSpecifier found;
            const Imgo::StringBuffer wanted = Imgo::makeStringBuffer(base + u".FST");
            // A finder's answer counts only if the file also opens; otherwise the search goes on
            // in the folder.
            if (finder_->findFile(this, image, wanted, found) && opensForReading(found)) {
                header = found;
                return true;
            }
        }
        Imgo::WideChar joined[260];
        // makeFilePath gives 0 on success. A path that cannot be joined is treated as a miss, and
        // the loop carries on.
        if (makeFilePath(260, joined, parts.drive, parts.directory, base.c_str(), u"FST") == 0) {
            const Imgo::FileSpecifier candidate = pathOf(joined);
            if (opensForReading(candidate)) {
                header = candidate;
                return true;
            }
        }
    }
    return false;
}

bool FASTFormatCodec::FindFASTDataFile(const Imgo::FileSpecifier& bandFile, const Imgo::FileSpecifier& header,
                                       Imgo::FileSpecifier& found) const
{
    const std::u16string name = Imgo::toUtf16(bandFile.string());
    // The name comes from the header's text, so it is checked before either the finder or the path
    // join sees it.
    if (!isBareName(name))
        return false;
    if (finder_ != nullptr) {
        Imgo::FileSpecifier candidate;
        if (finder_->findFile(this, header, bandFile.string(), candidate) && opensForReading(candidate)) {
            found = candidate;
            return true;
        }
    }
    SplitPath parts(header);
    Imgo::WideChar joined[260];
    // The extension is null because the name from the header is used whole, unlike the header
    // search, which adds FST itself.
    if (makeFilePath(260, joined, parts.drive, parts.directory, name.c_str(), nullptr) != 0)
        return false;
    const Imgo::FileSpecifier candidate = pathOf(joined);
    if (!opensForReading(candidate))
        return false;
    found = candidate;
    return true;
}

// ---- FASTReadFile

FASTReadFile::FASTReadFile(const FASTFormatCodec* codec, const Imgo::FileSpecifier& file)
    : codec_(codec), file_(file)
{
    int kind = 0;
    if (!codec->FindFASTHeaderFile(file, header_, kind))
        throwCannotOpen();
    // The data set needs the header and kind found just above, and this object then owns it for
    // the frames to refer to.
    dataSet_ = std::make_unique<FASTDataSet>(*codec, header_, kind);
    if (dataSet_->status() != FASTDataSet::Usable) {
        dataSet_.reset();
        throwCannotOpen();
    }
    // This count bounds each index into the accepted bands, both for frames and for the closure
    // set.
    frames_ = dataSet_->adm().acceptedCount;
}

FASTReadFile::~FASTReadFile() = default;

Imgo::FileSpecifier FASTReadFile::getClosureSetFilename(int index)
{
    if (index == 0)
        return header_;
    // Band files follow the header, shifted by one: with 3 frames, index 3 gives accepted[2] and
    // index 4 is out of range.
    if (index >= 1 && index <= frames_)
        return dataSet_->adm().accepted[std::size_t(index - 1)].resolved;
    return pathOf(u"");
}

Imgo::ReadImageFileFrameInterface* FASTReadFile::openFrame(int index)
{
    if (index < 0 || index >= frames_)
        return nullptr;
    // The frame keeps pointers to this band and to the data set, both owned by the read file, so
    // the read file must outlive its frames.
    const FASTBand& band = dataSet_->adm().accepted[std::size_t(index)];
    try {
        return new FASTReadFileFrame(band.resolved, *dataSet_, band, index);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- FASTReadFileFrame

FASTReadFileFrame::FASTReadFileFrame(const Imgo::FileSpecifier& bandFile, const FASTDataSet& dataSet,
                                     const FASTBand& band, int index)
    : bandFile_(bandFile), dataSet_(&dataSet), band_(&band), index_(index),
      rows_(std::min(dataSet.adm().imageRows, dataSet.adm().linesPerBand)), columns_(dataSet.adm().pixelsPerLine),
      bytesPerRow_(dataSet.adm().pixelsPerLine)
{
    // Only the band's lines are backed by the checked file size: more image rows than
    // that would be rows without pixels.
    try {
        // One stream is opened per frame and shared by its row iterators. A failure is replaced by
        // the same message the read file uses.
        stream_ = std::make_unique<FormatStreamIo>(bandFile_);
    } catch (Imgo::IMGOException* e) {
        delete e;
        throwCannotOpen();
    }
}

FASTReadFileFrame::~FASTReadFileFrame() = default;

void FASTReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType FASTReadFileFrame::dataModelType() { return DMA::DataModelType(3); }
DMA::BitsPerPixel FASTReadFileFrame::bitsPerPixel() { return DMA::BitsPerPixel(1); }
DMA::DataType FASTReadFileFrame::dataType() { return DMA::DataType(3); }
DMA::BitFields FASTReadFileFrame::bitFields() { return DMA::BitFields(0); }

Imgo::RowIteratorInterface* FASTReadFileFrame::newRowIterator()
{
    // The iterator borrows the frame's stream, so the frame must outlive it. Iterators of one
    // frame can be used in turn because getRow seeks before each read.
    return new FASTRowIterator_8_8(stream_.get(), rows_, columns_, bytesPerRow_);
}

Imgo::FormatCodecPropertySetIterator* FASTReadFileFrame::newPropertySetIterator()
{
    try {
        return newFASTPropertySetIterator(bandFile_, *dataSet_, index_);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::FormatCodecPropertyInterface* FASTReadFileFrame::getProperty(const Imgo::StringBuffer& name)
{
    // The set is built anew for each query and freed on return, so the caller receives a clone and
    // not the set's own property. If two properties match, the first one wins.
    const std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    if (set == nullptr)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step()) {
        FormatCodecPropertyInterface* p = set->openProperty();
        if (p != nullptr && stringBuffersMatch(p->getName(), name)) {
            // The clone is taken while the property is still open, and closeProperty is called on
            // each path, including when nothing was opened.
            FormatCodecPropertyInterface* copy = p->clone();
            set->closeProperty();
            return copy;
        }
        set->closeProperty();
    }
    return nullptr;
}

Imgo::FormatCodecPropertyInterface* FASTReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    // Same walk as the lookup by name; when several properties share an id, only the first in the
    // set's order can be reached this way.
    const std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(newPropertySetIterator());
    if (set == nullptr)
        return nullptr;
    for (set->start(); !set->endOfList(); set->step()) {
        FormatCodecPropertyInterface* p = set->openProperty();
        if (p != nullptr && p->getIdentifier() == id) {
            FormatCodecPropertyInterface* copy = p->clone();
            set->closeProperty();
            return copy;
        }
        set->closeProperty();
    }
    return nullptr;
}

// ---- FASTRowIterator_8_8

FASTRowIterator_8_8::FASTRowIterator_8_8(FormatStreamIo* stream, int rows, int columns, int bytesPerRow)
    : stream_(stream), endRow_(rows - 1), endColumn_(columns - 1), rows_(rows), columns_(columns),
      bytesPerRow_(bytesPerRow)
{
}

// Must run before the first getRow: until then the width is 0 and getRow leaves the buffer alone.
// The width is fixed here, so a changed region needs another start.
void FASTRowIterator_8_8::start()
{
    current_ = startRow_;
    width_ = endColumn_ - startColumn_ + 1;
}

// Gives true even beyond the end of the region, so the caller has to count rows with numRows.
bool FASTRowIterator_8_8::nextRow()
{
    ++current_;
    return true;
}

void FASTRowIterator_8_8::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int size = row.numBytes();
    if (out == nullptr || size <= 0 || width_ <= 0)
        return;
    // Pixels are one byte each and row 0 begins at byte 0, so with 6000 bytes per row, row 10 from
    // column 25 starts at 60025. The product is widened first because 60000 x 40000 is 2400000000,
    // more than a 32-bit int holds.
    const long long at = static_cast<long long>(bytesPerRow_) * current_ + startColumn_;
    // A short buffer gets as many pixels as fit; in a longer one the bytes after the region's
    // width are not written.
    const int want = std::min(width_, size);
    // Starts at 0 so that a failed seek, which skips the read, is caught by the same comparison as
    // a short read.
    int got = 0;
    if (stream_->seek64(at, Imgo::SeekableDataStreamInterface::FromStart) == at)
        stream_->read(want, out, got);
    // A band file cut short after opening: the row is not there to deliver.
    if (got != want)
        throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                             Imgo::FormatCodecException::CorruptFile);
}

// Restores the region the constructor sets. End row and column are inclusive, hence the minus one.
void FASTRowIterator_8_8::setFullRegion()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void FASTRowIterator_8_8::setRegionStart(int row, int column)
{
    // Out-of-range values are pulled to the nearest edge: with 100 rows, 250 becomes 99 and -5
    // becomes 0. The inner max keeps the upper limit at 0 for an empty image, since std::clamp
    // requires the limits to be in order.
    startRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    startColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

void FASTRowIterator_8_8::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

void FASTRowIterator_8_8::setRegionEnd(int row, int column)
{
    // The end is clamped to the image but not compared with the start. Starting at column 10 and
    // ending at column 5 gives a width of -4, and getRow then returns without reading.
    endRow_ = std::clamp(row, 0, std::max(rows_ - 1, 0));
    endColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
}

void FASTRowIterator_8_8::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}
