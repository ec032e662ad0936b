// QBTiffFormatCodec: recognition of QBTiff directories, the read file of the leading
// run of them, its band frames and their row iterators.
#include "codecs/qbtiff/qbtiff_codec.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "codec/codec_api_versions.h"
#include "codec/codec_exceptions.h"
#include "codec/format_stream_io.h"
#include "codec/format_string.h"
#include "codec/side_file_correlations.h"
#include "codecs/qbtiff/qbtiff_properties.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FileSpecifier;
using Imgo::FormatCodecPropertyInterface;
using Imgo::StringBuffer;

namespace {

// A static inside a function is built on first use, and C++ makes that thread-safe, so the lock
// exists even if a codec is used during the start-up of other statics.
std::mutex& csvMutex()
{
    static std::mutex mutex;
    return mutex;
}

// One directory is shared by all codec objects. The reference is to be used only while csvMutex()
// is held.
StringBuffer& csvDirectory()
{
    static StringBuffer directory;
    return directory;
}

// Indexed by the value of TiffId. A 0 marks an id that is valid but has no text to load, and
// getTiffPropertyName() then leaves the name as it was.
constexpr unsigned kPropertyNameIds[17] = {0,     23171, 23133, 23147, 23149, 23161, 23139, 23145, 23151,
                                           23153, 23155, 23157, 23159, 0,     23175, 23180, 0};

[[noreturn]] void throwAllocationFailed()
{
    throw new Imgo::IMGOException(Imgo::makeStringBuffer(u"Allocation failed!"));
}

[[noreturn]] void throwCorrupt()
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer("Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// Only a classic TIFF header is handed to libtiff.
bool hasTiffHeader(const FileSpecifier& file)
{
    // Zeroed so that a file shorter than 8 bytes leaves defined values behind; the count that
    // arrived goes along to tiffHeaderKind().
    unsigned char header[8] = {};
    int got = 0;
    FormatStreamIo stream;
    try {
        stream.openFile(file, false);
        stream.read(8, header, got);
        stream.close();
    } catch (Imgo::IMGOException* e) {
        delete e;
        return false;
    }
    return tiffHeaderKind(header, got) == TiffClassic;
}

TiffHandle openForReading(const FileSpecifier& file)
{
    // The cheap tests on the specifier come first, so hasTiffHeader() opens a file only for a real
    // path.
    if (file.type() != FileSpecifier::FilePath || file.string().numDataBytes() < 2 || !hasTiffHeader(file))
        return nullptr;
    // "m": no mapping, so that a file cut short while open cannot fault.
    return tiffOpenFile(Imgo::toFileName(file.string()), "rm");
}

}  // namespace

// ---- directory test

bool isQBTiffCurrentDirectory(TIFF* tif, bool strict)
{
    // Looks at the directory currently selected in `tif`, from the cheapest test to the band list
    // text. It accepts uncompressed unsigned 8 or 16-bit RGB in strips, with at least three
    // samples in separate planes and a band list in the description.
    if (tif == nullptr)
        return false;
    std::uint16_t compression = COMPRESSION_NONE, bps = 1, sampleFormat = SAMPLEFORMAT_UINT, spp = 1;
    std::uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG;
    // The Defaulted calls supply the TIFF default when a tag is absent, so a file without a
    // compression tag counts as uncompressed.
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    if ((bps != 8 && bps != 16) || sampleFormat != SAMPLEFORMAT_UINT || spp < 3)
        return false;
    if (strict) {
        // Reduced-size images are turned away in strict mode. isDecodableFile() asks strictly,
        // while the read file and its frames do not.
        std::uint32_t subfile = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfile);
        if (subfile & FILETYPE_REDUCEDIMAGE)
            return false;
    }
    // Photometric has no default in TIFF, so an absent tag fails the test. Tiles are excluded
    // because the row iterators read by scanline.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB ||
        TIFFIsTiled(tif))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Separate planes are what allows one band to be read alone: the iterators pass the band as
    // the sample number to TIFFReadScanline.
    return planar == PLANARCONFIG_SEPARATE && tiffHasBandListDescription(tif);
}

bool isQBTiffDirectory(TIFF* tif, int directory, bool strict)
{
    // Selecting the directory is a lasting change to the handle. After a true result the caller
    // can read tags and rows of that directory at once, which the frame constructor relies on.
    if (tif == nullptr || directory < 0 || !TIFFSetDirectory(tif, static_cast<tdir_t>(directory)))
        return false;
    return isQBTiffCurrentDirectory(tif, strict);
}

// ---- QBTiffFormatCodec

QBTiffFormatCodec::QBTiffFormatCodec()
{
    tiffSilenceHandlers();
}

QBTiffFormatCodec::~QBTiffFormatCodec() = default;

void QBTiffFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                          unsigned int& build2, unsigned int& build3) const
{
    Imgo::readCodecLibVersion(Imgo::kQBTiffFormatCodecVersionRecord, codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability QBTiffFormatCodec::codecCapability()
{
    return static_cast<CodecCapability>(1);
}

Imgo::ImageFormatCodec::FormatType QBTiffFormatCodec::getFormatDecodabilityType()
{
    return static_cast<FormatType>(0);
}

Imgo::ImageFormatCodec::FormatOrganization QBTiffFormatCodec::getFormatOrganization()
{
    return static_cast<FormatOrganization>(0);
}

Imgo::ImageFormatCodec::FormatFrameType QBTiffFormatCodec::getFormatFrameType()
{
    return static_cast<FormatFrameType>(0);
}

bool QBTiffFormatCodec::isFormatFeature(FormatFeature feature) const
{
    const int value = static_cast<int>(feature);
    return value >= 0 && value <= 5;
}

bool QBTiffFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                            StringBuffer* name) const
{
    const int value = static_cast<int>(id);
    // Ids 2 to 6 are accepted whether or not a name is given. Id 0 covers properties told apart by
    // name, so without a name it cannot be answered and counts as unsupported.
    if (value >= 2 && value <= 6)
        return true;
    if (value != 0 || name == nullptr)
        return false;
    return namesTiffProperty(*this, *name);
}

int QBTiffFormatCodec::getNumExtensions() const
{
    return 2;
}

void QBTiffFormatCodec::getExtensionText(int index, StringBuffer& text) const
{
    // An index other than 1 gets the first extension, including one out of range.
    Imgo::loadCodecText(index == 1 ? 23104 : 23103, text);
}

void QBTiffFormatCodec::getFormatName(StringBuffer& text) const
{
    Imgo::loadCodecText(23100, text);
}

void QBTiffFormatCodec::getDescriptionText(StringBuffer& text) const
{
    Imgo::loadCodecText(23101, text);
}

void QBTiffFormatCodec::getCopyrightText(StringBuffer& text) const
{
    Imgo::loadCodecText(23102, text);
}

// Opens the file and looks at its directories, since the name says nothing about this format. It
// counts bands over all strict matches and closes the file again before returning.
Imgo::ImageFormatCodec::FormatDecodability QBTiffFormatCodec::isDecodableFile(const FileSpecifier& file,
                                                                              Imgo::FindFileInterface* /*finder*/)
{
    try {
        TiffHandle tif = openForReading(file);
        if (!tif)
            return NotThisFormat;
        long long bands = 0;
        // Directories that fail are skipped: a later one may still be QBTiff.
        tiffEachDirectory(tif.get(), [&](int) {
            if (isQBTiffCurrentDirectory(tif.get(), true)) {
                std::uint16_t spp = 0;
                TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
                bands += spp;
            }
            // True continues with the next directory. The constructor of QBTiffReadFile returns
            // false instead, to stop at the first one that does not match.
            return true;
        });
        return bands >= 1 ? Decodable : NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool QBTiffFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

// A file that cannot be read as QBTiff still yields an object here, one with zero frames, so the
// caller should look at numFrames(). Null is returned just for a null file.
Imgo::ReadImageFileInterface* QBTiffFormatCodec::openImage(const FileSpecifier* file,
                                                           Imgo::FindFileInterface& finder) const
{
    if (file == nullptr)
        return nullptr;
    try {
        // Held by a unique_ptr until the read file takes it over, so it is released if the next
        // allocation throws.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*this, *file, &finder));
        return new QBTiffReadFile(this, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::ReadImageFileInterface* QBTiffFormatCodec::openImage(const FileSpecifier* file) const
{
    if (file == nullptr)
        return nullptr;
    try {
        // Without a finder, null goes to the side file search; the rest is the same as in the
        // other overload.
        std::unique_ptr<CorrelationPropertySetIterator> correlations(newSideFileCorrelations(*this, *file, nullptr));
        return new QBTiffReadFile(this, *file, std::move(correlations));
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

Imgo::WriteImageFileInterface* QBTiffFormatCodec::writeImage() const
{
    return nullptr;
}

bool QBTiffFormatCodec::isExtensionMatch(const char* /*extension*/) const
{
    // The extension is no evidence for this format; recognition rests on isDecodableFile().
    return false;
}

bool QBTiffFormatCodec::getTiffPropertyName(TiffId id, StringBuffer& name) const
{
    const int value = static_cast<int>(id);
    if (value < 0 || value > 16)
        return false;
    // True means that the id is in range, not that a name was set: ids 0, 13 and 16 have no text.
    if (kPropertyNameIds[value] != 0)
        Imgo::loadCodecText(kPropertyNameIds[value], name);
    return true;
}

void QBTiffFormatCodec::setPathToCsvFiles(const StringBuffer& directory)
{
    std::lock_guard<std::mutex> lock(csvMutex());
    csvDirectory() = directory;
}

void QBTiffFormatCodec::getPathToCsvFiles(StringBuffer& directory) const
{
    std::lock_guard<std::mutex> lock(csvMutex());
    // The text is assigned to the caller's buffer under the lock; handing out a reference would
    // let it be read while another thread sets it.
    directory = csvDirectory();
}

void QBTiffFormatCodec::getPrivateTagName(unsigned short tag, StringBuffer& name) const
{
    char text[80];
    // Padded to five digits, the width of the largest tag number: 700 gives
    // "$TIFF_Private_Tag#00700", and 65535 fits without padding.
    std::snprintf(text, sizeof text, "$TIFF_Private_Tag#%05d", static_cast<int>(tag));
    name = Imgo::AsciiStringBuffer(text);
}

// ---- QBTiffReadFile

QBTiffReadFile::QBTiffReadFile(const Imgo::ImageFormatCodec* codec, const FileSpecifier& file,
                               std::unique_ptr<CorrelationPropertySetIterator> correlations)
    : codec_(dynamic_cast<const QBTiffFormatCodec*>(codec)), file_(file), correlations_(std::move(correlations))
{
    // This handle serves the constructor alone; each frame opens its own. If the file cannot be
    // opened, the lists stay empty and there are no frames.
    TiffHandle tif = openForReading(file_);
    if (!tif)
        return;
    // Only the leading run of QBTiff directories is read. Every band needs bytes of its
    // own, so a table longer than the file is a hostile one and is cut there.
    const toff_t fileSize = TIFFGetSizeProc(tif.get())(TIFFClientdata(tif.get()));
    tiffEachDirectory(tif.get(), [&](int directory) {
        if (!isQBTiffCurrentDirectory(tif.get(), false))
            return false;
        std::uint16_t spp = 0;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
        // Tested before the bands are added, so a repeated or invented directory with up to 65535
        // samples cannot grow the lists beyond the file's size.
        if (directories_.size() + spp > fileSize)
            return false;
        for (int band = 0; band < spp; ++band) {
            // The two lists run in parallel, one entry per frame. Directories with 4 and 3 bands
            // give frames 0 to 6, and frame 5 is band 1 of directory 1.
            directories_.push_back(directory);
            bands_.push_back(band);
        }
        return true;
    });
    // Frame numbers are int in this interface, so the count is clamped; entries beyond it could
    // not be addressed.
    frameCount_ = static_cast<int>(std::min<std::size_t>(directories_.size(), INT_MAX));
}

QBTiffReadFile::~QBTiffReadFile() = default;

const Imgo::ImageFormatCodec* QBTiffReadFile::formatCodec() const
{
    return codec_;
}

const FileSpecifier& QBTiffReadFile::fileSpecifier() const
{
    return file_;
}

int QBTiffReadFile::numClosureSetFiles()
{
    return 1;
}

FileSpecifier QBTiffReadFile::getClosureSetFilename(int /*index*/)
{
    // The set consists of the image file itself, so the index makes no difference.
    return file_;
}

int QBTiffReadFile::numFrames()
{
    return frameCount_;
}

// The caller owns the frame, but the frame holds plain pointers to this object and its
// correlations, so the read file must outlive it. Null means a bad index or a file that no longer
// has this band.
Imgo::ReadImageFileFrameInterface* QBTiffReadFile::openFrame(int index)
{
    if (index < 0 || index >= frameCount_)
        return nullptr;
    try {
        auto frame = std::make_unique<QBTiffReadFileFrame>(codec_, file_, this, correlations_.get(),
                                                           directories_[index], bands_[index]);
        if (!frame->ready())
            return nullptr;
        // The side files are read after the frame has opened, because they need its rows and
        // columns. The set belongs to the read file and is shared by its frames.
        if (correlations_ != nullptr) {
            int rows = 0, columns = 0;
            frame->getDataSize(rows, columns);
            readSideFileCorrelations(*correlations_, rows, columns);
        }
        return frame.release();
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- QBTiffReadFileFrame

QBTiffReadFileFrame::QBTiffReadFileFrame(const QBTiffFormatCodec* codec, const FileSpecifier& file,
                                         QBTiffReadFile* readFile, CorrelationPropertySetIterator* sideFiles,
                                         int directory, int band)
    : file_(file),
      codec_(codec),
      readFile_(readFile),
      sideFiles_(sideFiles),
      directory_(directory),
      band_(band),
      modelType_(DMA::DataModelType(3)),
      bitsPerPixel_(DMA::BitsPerPixel(1))
{
    // A handle per frame keeps libtiff's current directory apart: frames from different
    // directories can be read in turn without selecting theirs again.
    tif_ = openForReading(file_);
    // The file is looked at again: it may have changed since the read file was made.
    if (!tif_ || !isQBTiffDirectory(tif_.get(), directory_, false)) {
        tif_.reset();
        return;
    }
    // Zero at first, so a directory without a size tag is caught by the zero test below.
    std::uint32_t rows = 0, columns = 0;
    TIFFGetField(tif_.get(), TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetField(tif_.get(), TIFFTAG_IMAGEWIDTH, &columns);
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel_);
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_BITSPERSAMPLE, &bitsPerSample_);
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat_);
    // A band's plane is stored whole (no compression): one that the file cannot hold is
    // refused before any buffer is sized by it.
    const std::uint64_t planeBytes = std::uint64_t(rows) * columns * (bitsPerSample_ / 8);
    const toff_t fileSize = TIFFGetSizeProc(tif_.get())(TIFFClientdata(tif_.get()));
    // The order matters. planeBytes may have wrapped for extreme sizes, but those fail the INT_MAX
    // tests; within them the product stays below 2^63. Columns are held to half of INT_MAX since
    // the iterator keeps the bytes of a row, two per sample at most, in an int.
    if (rows == 0 || columns == 0 || rows > INT_MAX || columns > INT_MAX / 2 || band_ >= samplesPerPixel_ ||
        planeBytes > fileSize) {
        tif_.reset();
        return;
    }
    rows_ = static_cast<int>(rows);
    columns_ = static_cast<int>(columns);
    // 16-bit bands report 11 bits in use. The figure is fixed and no samples are examined for it.
    if (bitsPerSample_ == 16) {
        modelType_ = DMA::DataModelType(10);
        bitsPerPixel_ = DMA::BitsPerPixel(2);
        bitsUsed_ = 11;
    }
}

QBTiffReadFileFrame::~QBTiffReadFileFrame() = default;

bool QBTiffReadFileFrame::isAccessModeSupported(int mode)
{
    return mode == SequentialRows || mode == SubRegionRows;
}

int QBTiffReadFileFrame::frameIndex()
{
    // This is the number of the TIFF directory, so the bands of one directory return the same
    // value. It is not the index that was given to openFrame().
    return directory_;
}

void QBTiffReadFileFrame::getDataSize(int& rows, int& columns)
{
    rows = rows_;
    columns = columns_;
}

DMA::DataModelType QBTiffReadFileFrame::dataModelType()
{
    return modelType_;
}

DMA::BitsPerPixel QBTiffReadFileFrame::bitsPerPixel()
{
    return bitsPerPixel_;
}

int QBTiffReadFileFrame::bitsUsedPerPixel()
{
    return bitsUsed_;
}

DMA::DataType QBTiffReadFileFrame::dataType()
{
    return DMA::DataType(3);
}

DMA::BitFields QBTiffReadFileFrame::bitFields()
{
    return DMA::BitFieldsNotApplicable;
}

Imgo::Orientation QBTiffReadFileFrame::dataOrientation()
{
    {
        // Geo-referencing that mirrors the raster decides the orientation over the tag.
        QBGeoTIFFUtils geo(tif_.get(), false);
        if (geo.isCorrelationValid()) {
            const bool x = geo.isXFlipped(), y = geo.isYFlipped();
            return static_cast<Imgo::Orientation>(x && !y ? 1 : y && !x ? 2 : 0);
        }
    }
    // Indexed by the TIFF orientation tag, 1 to 8; entry 0 is a filler. The order differs from
    // TIFF's: tag 3 maps to 3 but tag 4 to 2, and tag 8 to 6. A value out of range counts as 0,
    // the same as tag 1.
    static constexpr int map[9] = {0, 0, 1, 3, 2, 4, 5, 7, 6};
    std::uint16_t tag = 1;
    TIFFGetFieldDefaulted(tif_.get(), TIFFTAG_ORIENTATION, &tag);
    return static_cast<Imgo::Orientation>(tag >= 1 && tag <= 8 ? map[tag] : 0);
}

int QBTiffReadFileFrame::numPaletteEntries()
{
    return 0;
}

void QBTiffReadFileFrame::getPalette(int /*count*/, unsigned char* /*rgb*/) {}

// The iterator borrows this frame's TIFF handle and must not be used after the frame is gone. The
// caller owns the iterator.
Imgo::RowIteratorInterface* QBTiffReadFileFrame::newRowIterator()
{
    try {
        if (bitsPerSample_ == 8)
            return new QBTiffRowIteratorUC8Bit(tif_.get(), band_, rows_, columns_);
        if (bitsPerSample_ == 16)
            return new QBTiffRowIteratorUC16Bit(tif_.get(), band_, rows_, columns_);
        return nullptr;
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

bool QBTiffReadFileFrame::isTiled(int /*count*/, const int* /*tileEdges*/)
{
    return false;
}

// The set is built anew on each call from the frame's handle and the shared side files, and the
// caller owns it.
Imgo::FormatCodecPropertySetIterator* QBTiffReadFileFrame::newPropertySetIterator()
{
    try {
        return newQBTiffFramePropertySet(tif_.get(), file_, codec_, sideFiles_);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

FormatCodecPropertyInterface* QBTiffReadFileFrame::getProperty(const StringBuffer& name)
{
    // A name that denotes a private tag is answered from the directory by number. Other names are
    // searched for in the frame's property set.
    const int tag = privateTagNumber(name);
    if (tag <= 0)
        return firstProperty([&name](const FormatCodecPropertyInterface& property) {
            return stringBuffersMatch(property.getName(), name);
        });
    // As the TIFF frame: the frame's own directory holds its private tags.
    try {
        return newPrivateTagProperty(tif_.get(), tag);
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

FormatCodecPropertyInterface* QBTiffReadFileFrame::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    return firstProperty([id](const FormatCodecPropertyInterface& property) { return property.getIdentifier() == id; });
}

// Builds the whole property set, returns the first match and discards the rest, so each lookup
// costs as much as listing all properties. Null means no match.
template <class Match>
FormatCodecPropertyInterface* QBTiffReadFileFrame::firstProperty(const Match& match)
{
    try {
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(
            newQBTiffFramePropertySet(tif_.get(), file_, codec_, sideFiles_));
        for (set->start(); !set->endOfList(); set->step()) {
            const FormatCodecPropertyInterface* property = set->openProperty();
            if (property != nullptr && match(*property))
                return property->clone();
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        throwAllocationFailed();
    }
}

// ---- row iterators

QBTiffRowIteratorUC::QBTiffRowIteratorUC(TIFF* tif, int band, int rows, int columns, int sampleBytes)
    : endColumn_(columns - 1),
      endRow_(rows - 1),
      rows_(rows),
      columns_(columns),
      tif_(tif),
      bytesPerRow_(columns * sampleBytes),
      band_(band),
      sampleBytes_(sampleBytes)
{
    const tmsize_t size = TIFFScanlineSize(tif);
    // The frame checked the plane against the file; libtiff's size only has to agree.
    scanlineSize_ = size > 0 ? static_cast<std::size_t>(size) : 0;
    // The buffer is made at least as long as a full row of the band. The region is clamped to the
    // image, so the copy in getRow() stays inside it even if libtiff reports a smaller size.
    if (scanlineSize_ < static_cast<std::size_t>(bytesPerRow_))
        scanlineSize_ = static_cast<std::size_t>(bytesPerRow_);
    scanline_.resize(scanlineSize_);
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount_, &extra);
    // The array belongs to libtiff and goes with the directory, so its values are copied.
    if (extra != nullptr)
        extraSamples_.assign(extra, extra + extraCount_);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel_);
    // Starts out as a full row, so getRow() has a sensible length even before start() is called.
    regionBytes_ = static_cast<std::size_t>(bytesPerRow_);
}

QBTiffRowIteratorUC::~QBTiffRowIteratorUC() = default;

int QBTiffRowIteratorUC::bytesPerRow()
{
    return bytesPerRow_;
}

// Reads row_ without advancing, so repeated calls give the same row until nextRow(). A buffer
// shorter than the region gets as many bytes as it can hold; an empty region or buffer leaves it
// unchanged.
void QBTiffRowIteratorUC::getRow(Imgo::DataBuffer& row)
{
    unsigned char* out = row.data();
    const int room = row.numBytes();
    if (out == nullptr || room <= 0 || numRows() < 1)
        return;
    // libtiff writes a whole scanline, so reading straight into the caller's buffer needs the full
    // width and enough room. Otherwise the row goes through scanline_ and the region is cut out of
    // it.
    const bool whole = extraCount_ == 0 && regionOffset_ == 0 && regionBytes_ == scanlineSize_ &&
                       static_cast<std::size_t>(room) >= scanlineSize_;
    unsigned char* target = whole ? out : scanline_.data();
    // Besides damaged data, a row past the end of the image also fails in libtiff and ends up here
    // as an exception.
    if (TIFFReadScanline(tif_, target, static_cast<std::uint32_t>(row_), static_cast<std::uint16_t>(band_)) != 1)
        throwCorrupt();
    if (!whole)
        std::memcpy(out, scanline_.data() + regionOffset_, std::min(regionBytes_, static_cast<std::size_t>(room)));
}

bool QBTiffRowIteratorUC::nextRow()
{
    // There is no check against the region, and the result is true even past its last row. Callers
    // have to count with numRows().
    ++row_;
    return true;
}

int QBTiffRowIteratorUC::numRows()
{
    // Both ends are inclusive, so rows 2 to 5 make 4. If either direction is reversed the region
    // is empty, and both counts return -1, not 0.
    return endRow_ >= startRow_ && endColumn_ >= startColumn_ ? endRow_ - startRow_ + 1 : -1;
}

int QBTiffRowIteratorUC::numColumns()
{
    return endRow_ >= startRow_ && endColumn_ >= startColumn_ ? endColumn_ - startColumn_ + 1 : -1;
}

// Has to be called after the region is set: the setters change the bounds alone, and the current
// row and the byte range are worked out here. For columns 10 to 19 at 2 bytes per sample the
// offset is 20 and the length 20.
void QBTiffRowIteratorUC::start()
{
    row_ = startRow_;
    // A reversed region gives 0 columns; without the max() the negative count would become a huge
    // size_t.
    const int columns = std::max(0, endColumn_ - startColumn_ + 1);
    regionOffset_ = static_cast<std::size_t>(startColumn_) * static_cast<std::size_t>(sampleBytes_);
    regionBytes_ = static_cast<std::size_t>(columns) * static_cast<std::size_t>(sampleBytes_);
}

void QBTiffRowIteratorUC::finish() {}

void QBTiffRowIteratorUC::setFullRegion()
{
    startRow_ = startColumn_ = 0;
    endRow_ = rows_ - 1;
    endColumn_ = columns_ - 1;
}

void QBTiffRowIteratorUC::setRegionStart(int row, int column)
{
    // Out-of-range values are pulled to the nearest edge: in 100 rows, -5 becomes 0 and 200
    // becomes 99. std::clamp needs at least one row and column, which the frame ensures by
    // refusing empty images.
    startRow_ = std::clamp(row, 0, rows_ - 1);
    startColumn_ = std::clamp(column, 0, columns_ - 1);
}

void QBTiffRowIteratorUC::getRegionStart(int& row, int& column)
{
    row = startRow_;
    column = startColumn_;
}

void QBTiffRowIteratorUC::setRegionEnd(int row, int column)
{
    // The end is clamped on its own and not against the start, so setting them in either order
    // works; a reversed pair shows up as -1 in the counts.
    endRow_ = std::clamp(row, 0, rows_ - 1);
    endColumn_ = std::clamp(column, 0, columns_ - 1);
}

void QBTiffRowIteratorUC::getRegionEnd(int& row, int& column)
{
    row = endRow_;
    column = endColumn_;
}

QBTiffRowIteratorUC8Bit::QBTiffRowIteratorUC8Bit(TIFF* tif, int band, int rows, int columns)
    : QBTiffRowIteratorUC(tif, band, rows, columns, 1)
{
}

// Two bytes per sample. libtiff swaps 16-bit samples to the machine's order when it reads a
// scanline, so rows arrive in native order whatever the file uses.
QBTiffRowIteratorUC16Bit::QBTiffRowIteratorUC16Bit(TIFF* tif, int band, int rows, int columns)
    : QBTiffRowIteratorUC(tif, band, rows, columns, 2)
{
}
