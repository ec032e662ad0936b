// GeospotFormatCodec with its read file, the composite and band frames, the row
// iterators and the properties.
#include "codecs/geospot/geospot_codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "codec/codec_exceptions.h"
#include "codec/correlation_cs_info.h"
#include "codec/find_file_interface.h"
#include "codec/side_file_correlations.h"
#include "codecs/geospot/geospot_header.h"
#include "image/blitter/rgb_expansion.h"
#include "image/data_buffer.h"
#include "runtime/exceptions.h"
#include "runtime/text_encoding.h"

using DMA = Imgo::DataModelAttributes;
using Imgo::FormatCodecPropertyInterface;
namespace Grid = Imgo::GridCodec;

namespace {

// Reads rasters stored as a raw data file beside a separate header file; it has no writer.
// openImage builds a SpotReadFile, which finds both files through FindSpotFile, parses the header
// and works out how many frames there are. openFrame then gives either the composite frame or a
// single-band frame, and the frame's row iterator turns the header's sizes and layout into file
// offsets, one row at a time. SpotReadFile owns the parsed header and the frame owns the stream,
// while frames and iterators keep bare pointers to them, so the file must outlive its frames and a
// frame its iterators.
const Grid::Constants& constants() { return Grid::constants(Grid::Geospot); }

enum TextIds : unsigned int {
    kCorrelationName = 4104,
    kCorrelationDescription = 4105,
    kTableLookupName = 4106,
    kTableLookupDescription = 4107,
    kPlanarMappingName = 4108,
    kPlanarMappingDescription = 4109,
    kSampleFormatName = 4110,
    kSampleFormatDescription = 4111,
};

// A text that cannot be loaded matches no name. The comparison is exact, including case.
bool isText(const Imgo::StringBuffer& name, unsigned int id)
{
    Imgo::StringBuffer text;
    return Imgo::loadCodecText(id, text) && Imgo::toUtf16(text) == Imgo::toUtf16(name);
}

// The fixed name is accepted beside the loaded one, so a lookup by it works even when the text
// cannot be loaded.
bool isCorrelationName(const Imgo::StringBuffer& name)
{
    return Imgo::toUtf16(name) == u"Spot correlation" || isText(name, kCorrelationName);
}

// Folds ASCII letters only; other characters come back unchanged.
char16_t lower16(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// The image's path with its extension (the part after the last '.' of the file name)
// replaced; extension is given with or without its '.'.
std::u16string replaceExtension(const std::u16string& path, const std::u16string& extension)
{
    const std::size_t slash = path.find_last_of(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of(u'.');
    // A '.' in a directory name is not an extension. For "/a.b/img" the last '.' is at 2 and the
    // name starts at 5, so the new extension is appended: "/a.b/img.bil".
    if (dot == std::u16string::npos || dot < nameStart)
        dot = path.size();
    std::u16string out = path.substr(0, dot);
    if (extension.empty() || extension[0] != u'.')
        out += u'.';
    return out + extension;
}

// The extension of the file name, without its '.'; empty when it has none.
std::u16string extensionOf(const std::u16string& path)
{
    const std::size_t slash = path.find_last_of(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || dot < nameStart)
        return {};
    return path.substr(dot + 1);
}

std::u16string wideToUtf16(const wchar_t* text)
{
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text)
        out += char16_t(*text);  // extensions are ASCII
    return out;
}

// The data file: the image's own extension first when it names one of the three
// layouts, then "bil"; the header: ".hdr", then ".HDR".
bool findDataFile(const GeospotFormatCodec& codec, const Imgo::FileSpecifier& image, Imgo::FileSpecifier& found,
                  Imgo::FindFileInterface* finder)
{
    // The folded copy serves only for the comparison. The search keeps the image's own spelling,
    // so IMG.BIP looks for the extension BIP, which matters where file names are case-sensitive.
    const std::u16string own = extensionOf(Imgo::toUtf16(image.string()));
    std::u16string folded = own;
    for (char16_t& c : folded)
        c = lower16(c);
    if (folded == u"bil" || folded == u"bip" || folded == u"bsq") {
        const std::wstring wide(own.begin(), own.end());
        if (codec.FindSpotFile(image, wide.c_str(), found, finder))
            return true;
    }
    // Also the fallback when the image's own extension finds nothing. For an image given as a
    // path, found then holds the .bil name even if that file is missing, which dataFileOf relies
    // on.
    return codec.FindSpotFile(image, L"bil", found, finder);
}

bool findHeaderFile(const GeospotFormatCodec& codec, const Imgo::FileSpecifier& image, Imgo::FileSpecifier& found,
                    Imgo::FindFileInterface* finder)
{
    return codec.FindSpotFile(image, L".hdr", found, finder) || codec.FindSpotFile(image, L".HDR", found, finder);
}

// The data file's size; -1 when it cannot be opened.
long long dataFileSize(const Imgo::FileSpecifier& file, bool quiet)
{
    FormatStreamIo stream;
    // quiet is for probing: a file that cannot be opened becomes -1. Otherwise the exception goes
    // on to whoever is opening the image.
    if (quiet) {
        try {
            stream.openFile(file, false);
        } catch (Imgo::IMGOException* e) {
            delete e;
            return -1;
        }
    } else {
        stream.openFile(file, false);
    }
    stream.open(Imgo::SeekableDataStreamInterface::Read);
    // Seeking 0 bytes from the end returns the end position, which is the size.
    const long long size = stream.seek64(0, Imgo::SeekableDataStreamInterface::FromEnd);
    stream.close();
    return size;
}

[[noreturn]] void corruptFile()
{
    // Thrown as a pointer, so whoever catches it has to delete it.
    throw new Imgo::FormatCodecException(Imgo::makeStringBuffer(u"Corrupt image file"),
                                         Imgo::FormatCodecException::CorruptFile);
}

// Row kernels: three 8-bit samples (each band's samples `stride` bytes apart) to
// (p0, p1, p2, 255) pixels, with or without lookup tables.
void packRgb(const unsigned char* b0, const unsigned char* b1, const unsigned char* b2, std::size_t stride,
             unsigned char* out, int width)
{
    // The samples already lie as consecutive triples in output order, so the shared expansion
    // routine can take the whole row. Its count is unsigned, hence a negative width is turned into
    // 0 first.
    if (stride == 3 && b1 == b0 + 1 && b2 == b0 + 2) {
        Imgo::Blit::expandRgbToRgba(b0, out, std::size_t(width < 0 ? 0 : width));
        return;
    }
    // Triples in another order, as when getRow has swapped the first and third band pointers.
    if (stride == 3) {
        for (int x = 0; x < width; ++x, out += 4, b0 += 3, b1 += 3, b2 += 3) {
            out[0] = *b0;
            out[1] = *b1;
            out[2] = *b2;
            out[3] = 255;
        }
        return;
    }
    // stride is not consulted here: each band's samples are taken as adjacent, which holds because
    // SpotRowIterator_24_32 passes only 1 or 3.
    for (int x = 0; x < width; ++x, out += 4) {
        out[0] = b0[x];
        out[1] = b1[x];
        out[2] = b2[x];
        out[3] = 255;
    }
}

void packRgbThroughTables(const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                          std::size_t stride, const unsigned char (*tables)[256], unsigned char* out, int width)
{
    // Table k serves output component k, not band k of the file; any swap of the band pointers has
    // to be made before the call.
    const unsigned char* t0 = tables[0];
    const unsigned char* t1 = tables[1];
    const unsigned char* t2 = tables[2];
    for (int x = 0; x < width; ++x, out += 4, b0 += stride, b1 += stride, b2 += stride) {
        out[0] = t0[*b0];
        out[1] = t1[*b1];
        out[2] = t2[*b2];
        out[3] = 255;
    }
}

// One band's samples of `size` bytes, `stride` bytes apart, packed.
void gatherSamples(const unsigned char* in, std::size_t stride, int size, unsigned char* out, int width)
{
    switch (size) {
    case 1:
        for (int x = 0; x < width; ++x, in += stride)
            out[x] = *in;
        break;
    case 2:
        // Copied with memcpy because a sample can start at an odd address in the row buffer, where
        // a direct 16-bit access would not be portable.
        for (int x = 0; x < width; ++x, in += stride, out += 2)
            std::memcpy(out, in, 2);
        break;
    default:
        for (int x = 0; x < width; ++x, in += stride, out += 4)
            std::memcpy(out, in, 4);
        break;
    }
}

}  // namespace

// ---- GeospotFormatCodec

void GeospotFormatCodec::getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                           unsigned int& build2, unsigned int& build3) const
{
    // The fixed facts about the format come from the shared GridCodec constants, here and in the
    // similar queries below, so a change to them belongs there rather than in these forwarding
    // methods.
    Grid::libVersionInfo(constants(), codecMajor, codecMinor, build1, build2, build3);
}

Imgo::ImageFormatCodec::CodecCapability GeospotFormatCodec::codecCapability() { return constants().capability; }

bool GeospotFormatCodec::isValidFileName(const Imgo::FileSpecifier& file) const
{
    return Grid::isValidFileName(constants(), file);
}

Imgo::ImageFormatCodec::FormatType GeospotFormatCodec::getFormatDecodabilityType()
{
    return constants().decodabilityType;
}

Imgo::ImageFormatCodec::FormatOrganization GeospotFormatCodec::getFormatOrganization()
{
    return constants().organization;
}

Imgo::ImageFormatCodec::FormatFrameType GeospotFormatCodec::getFormatFrameType() { return constants().frameType; }

bool GeospotFormatCodec::isFormatFeature(FormatFeature feature) const { return Grid::isFeature(constants(), feature); }

bool GeospotFormatCodec::isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                             Imgo::StringBuffer* name) const
{
    // Correlation is supported whatever the name says. A custom property is known only by its
    // name, so without one the answer is no.
    if (id == FormatCodecPropertyInterface::Correlation)
        return true;
    if (id != FormatCodecPropertyInterface::Custom || name == nullptr)
        return false;
    return isText(*name, kCorrelationName) || isText(*name, kTableLookupName) || isText(*name, kPlanarMappingName);
}

int GeospotFormatCodec::getNumExtensions() const { return constants().numExtensions; }

void GeospotFormatCodec::getExtensionText(int index, Imgo::StringBuffer& text) const
{
    Grid::extensionText(constants(), index, text);
}

void GeospotFormatCodec::getFormatName(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().nameId, text);
}

void GeospotFormatCodec::getDescriptionText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().descriptionId, text);
}

void GeospotFormatCodec::getCopyrightText(Imgo::StringBuffer& text) const
{
    Imgo::loadCodecText(constants().copyrightId, text);
}

// Looks for a file that belongs to the image. The finder, if given, is asked first, but its answer
// counts only when that file can be read; otherwise the image's path with the extension exchanged
// is tried. For an image that is not a file path only the finder can succeed.
bool GeospotFormatCodec::FindSpotFile(const Imgo::FileSpecifier& image, const wchar_t* extension,
                                      Imgo::FileSpecifier& found, Imgo::FindFileInterface* finder) const
{
    const std::u16string wanted = wideToUtf16(extension);
    if (finder != nullptr) {
        Imgo::FileSpecifier candidate;
        if (finder->findFile(this, image, Imgo::makeStringBuffer(wanted), candidate) &&
            Imgo::isReadableFile(candidate)) {
            found = candidate;
            return true;
        }
    }
    if (image.type() != Imgo::FileSpecifier::FilePath)
        return false;
    // Written before the readability test, so on failure found still names the expected file.
    found = Imgo::FileSpecifier(Imgo::makeStringBuffer(replaceExtension(Imgo::toUtf16(image.string()), wanted)),
                                Imgo::FileSpecifier::FilePath);
    return Imgo::isReadableFile(found);
}

// Finds and measures the files before parsing the header, and turns an IMGO exception or lack of
// memory into NotThisFormat, so that probing a foreign file is answered rather than raised.
Imgo::ImageFormatCodec::FormatDecodability GeospotFormatCodec::isDecodableFile(const Imgo::FileSpecifier& file,
                                                                               Imgo::FindFileInterface* finder)
{
    if (Grid::refusedBeforeRecognition(file))
        return NotThisFormat;
    try {
        Imgo::FileSpecifier data, header;
        if (!findDataFile(*this, file, data, finder))
            return NotThisFormat;
        const long long size = dataFileSize(data, true);
        // Covers a data file that cannot be opened (-1) and an empty one (0).
        if (size < 1 || !findHeaderFile(*this, file, header, finder))
            return NotThisFormat;
        const SpotHeader parsed(this, std::uint64_t(size), header, nullptr);
        // The header's status is cast straight to FormatDecodability, so the two sets of numbers
        // must agree. SpotReadFile goes on with status 0 alone.
        return FormatDecodability(parsed.status());
    } catch (Imgo::IMGOException* e) {
        delete e;
        return NotThisFormat;
    } catch (const std::bad_alloc&) {
        return NotThisFormat;
    }
}

bool GeospotFormatCodec::isEncodableImage(const Imgo::DataModelAttributes& /*model*/, Imgo::Size /*size*/) const
{
    return false;
}

namespace {

// Lack of memory gives null, but IMGO exceptions, for example from a data file that cannot be
// opened, pass to the caller. A missing or rejected header still yields an object, whose openFrame
// returns null.
Imgo::ReadImageFileInterface* openSpot(const GeospotFormatCodec* codec, const Imgo::FileSpecifier* file,
                                       Imgo::FindFileInterface* finder)
{
    if (file == nullptr)
        return nullptr;
    try {
        return new SpotReadFile(codec, *file, finder);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

Imgo::ReadImageFileInterface* GeospotFormatCodec::openImage(const Imgo::FileSpecifier* file,
                                                            Imgo::FindFileInterface& finder) const
{
    return openSpot(this, file, &finder);
}

Imgo::ReadImageFileInterface* GeospotFormatCodec::openImage(const Imgo::FileSpecifier* file) const
{
    return openSpot(this, file, nullptr);
}

// Null in keeping with isEncodableImage, which refuses every image.
Imgo::WriteImageFileInterface* GeospotFormatCodec::writeImage() const { return nullptr; }

bool GeospotFormatCodec::isExtensionMatch(const char* extension) const
{
    return Grid::isExtensionMatch(constants(), extension);
}

bool GeospotFormatCodec::getGeospotPropertyName(int id, Imgo::StringBuffer& text) const
{
    // The comma drops the result of loadCodecText, so a known id returns true whatever the load
    // gives.
    if (id == TableLookup)
        return Imgo::loadCodecText(kTableLookupName, text), true;
    if (id == PlanarMapping)
        return Imgo::loadCodecText(kPlanarMappingName, text), true;
    return false;
}

// ---- properties

GeospotCustomProperty::~GeospotCustomProperty() = default;

SpotTableLookup::SpotTableLookup(const unsigned char* table) : GeospotCustomProperty(GeospotFormatCodec::TableLookup)
{
    loadTexts(kTableLookupName, kTableLookupDescription);
    setIdentifier(Custom);
    setRequired(false);
    setContextSensitive(true);
    // The property keeps its own copy and so does not depend on the frame whose table it came
    // from. The source must hold as many bytes as table_.
    std::memcpy(table_, table, sizeof table_);
}

SpotTableLookup::~SpotTableLookup() = default;
SpotTableLookup* SpotTableLookup::clone() const { return new SpotTableLookup(*this); }

int SpotTableLookup::numTableEnties() const { return 256; }

void SpotTableLookup::getLookupTable(int count, unsigned char* out) const
{
    if (count < 1 || out == nullptr)
        return;
    // Asking for 300 entries copies 256 and leaves the last 44 bytes of out untouched.
    std::memcpy(out, table_, std::size_t(std::min(count, 256)));
}

SpotPlanarMapping::SpotPlanarMapping(Plane plane)
    : FormatCodecIntProperty(-1, 2, -1), GeospotCustomProperty(GeospotFormatCodec::PlanarMapping)
{
    loadTexts(kPlanarMappingName, kPlanarMappingDescription);
    setIdentifier(Custom);
    setRequired(false);
    // The plane is stored as the property's int value, which getPlane casts back.
    setValue(int(plane));
}

SpotPlanarMapping::~SpotPlanarMapping() = default;
SpotPlanarMapping* SpotPlanarMapping::clone() const { return new SpotPlanarMapping(*this); }
void SpotPlanarMapping::getPlane(Plane& plane) const { plane = Plane(getValue()); }

namespace {

// SpotReadDataPlane::dataType sorts the same codes in the same way; a new code has to be added to
// both.
Imgo::FormatCodecSampleFormatProperty::SampleFormat sampleFormatOf(int code)
{
    switch (code) {
    case 3:
    case 5:
        return Imgo::FormatCodecSampleFormatProperty::SignedInteger;
    case 6:
        return Imgo::FormatCodecSampleFormatProperty::FloatingPoint;
    default:
        return Imgo::FormatCodecSampleFormatProperty::UnsignedInteger;
    }
}

}  // namespace

SpotSampleFormat::SpotSampleFormat(int sampleCode)
    : FormatCodecSampleFormatProperty(sampleFormatOf(sampleCode), sampleFormatOf(sampleCode))
{
    loadTexts(kSampleFormatName, kSampleFormatDescription);
}

SpotSampleFormat::~SpotSampleFormat() = default;
SpotSampleFormat* SpotSampleFormat::clone() const { return new SpotSampleFormat(*this); }

// Translates the header's georeference into property values. Codes outside the known tables fall
// back to Unitless, NoDatum or NoSystem instead of failing.
SpotGeoCorrelation::SpotGeoCorrelation(const SpotHeader& header)
{
    using CS = CorrelationCSInfo;
    loadTexts(kCorrelationName, kCorrelationDescription);
    setRequired(false);
    setContextSensitive(true);
    setUsage(Read);
    setScale(Imgo::Vector2d(1.0, 1.0));
    setResolution(Imgo::Vector2d(header.cellWidth(), header.cellHeight()));
    // Indexed by the header's unit code: 3 gives Meters, while 7 or a negative code gives
    // Unitless.
    static const Units kUnits[] = {Unitless, Inches, Feet, Meters, Units(25)};
    const int units = header.mapUnits();
    setResolutionUnits(units >= 0 && units <= 4 ? kUnits[units] : Unitless);
    setInsertionPoint(Imgo::Point3d(header.lowerLeftX(), header.lowerLeftY(), 0.0));
    setRotation(header.rotation());
    // The header's datum code is the index, so the order must not change: 2 gives NAD27, and 9 is
    // out of range and gives NoDatum.
    static const CS::ReferenceDatum kDatums[] = {CS::NoDatum, CS::NAD83, CS::NAD27, CS::WGS72,
                                                 CS::WGS84,   CS::OldHawaiian, CS::PuertoRico};
    const int datumCode = header.datumCode();
    const CS::ReferenceDatum datum = datumCode >= 0 && datumCode <= 6 ? kDatums[datumCode] : CS::NoDatum;
    const int projection = header.projectionCode();
    // Codes 1 to 3 are cast directly, so ReferenceSystem must number its systems as the header
    // does.
    const CS::ReferenceSystem system =
        projection >= 1 && projection <= 3 ? CS::ReferenceSystem(projection) : CS::NoSystem;
    // UTM and StatePlane descriptions need a zone; without one in the header they get the unknown
    // description, as does an unlisted projection. One of the three calls always runs, which is
    // why hasDescription_ is set without a test.
    if (system == CS::Geographic)
        CS::getDescGeo(description_, datum);
    else if ((system == CS::UTM || system == CS::StatePlane) && header.zoneGiven())
        CS::getDescZoneNum(description_, datum, system, header.zone());
    else
        CS::getDescUnknown(description_, datum);
    hasDescription_ = true;
    file_ = header.correlationFile();
    // Has to follow the assignment to file_, from which it derives path_, name_ and extension_.
    splitFile();
}

SpotGeoCorrelation::SpotGeoCorrelation(const SpotGeoCorrelation& other) = default;
SpotGeoCorrelation::~SpotGeoCorrelation() = default;
SpotGeoCorrelation* SpotGeoCorrelation::clone() const { return new SpotGeoCorrelation(*this); }

void SpotGeoCorrelation::getCoordinateSystemDescription(Imgo::StringBuffer& description) const
{
    description = description_;
}

namespace {

// Directory (with its '/'), name and extension (with its '.') of a path.
void splitPath(const std::u16string& path, std::u16string& directory, std::u16string& name, std::u16string& extension)
{
    // "/d/a.tif" gives "/d/", "a" and ".tif". Joined again the three parts are the path; a missing
    // directory or extension is an empty string.
    const std::size_t slash = path.find_last_of(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    directory = path.substr(0, nameStart);
    std::size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || dot < nameStart)
        dot = path.size();
    name = path.substr(nameStart, dot - nameStart);
    extension = path.substr(dot);
}

}  // namespace

void SpotGeoCorrelation::splitFile()
{
    std::u16string directory, name, extension;
    splitPath(Imgo::toUtf16(file_.string()), directory, name, extension);
    path_ = Imgo::FileSpecifier(Imgo::makeStringBuffer(directory), Imgo::FileSpecifier::FilePath);
    name_ = Imgo::makeStringBuffer(name);
    extension_ = Imgo::makeStringBuffer(extension);
}

// Joins the three parts into file_ again after one was changed. With path_ "/out/", name_ "b.tif"
// and extension_ ".hdr", the name is cut to "b" and file_ becomes "/out/b.hdr".
void SpotGeoCorrelation::rebuildFile()
{
    std::u16string name = Imgo::toUtf16(name_);
    const std::u16string extension = Imgo::toUtf16(extension_);
    // Without a name or an extension there is no complete file name, so file_ keeps its former
    // value, although the setter has already stored its part.
    if (name.empty() || extension.empty())
        return;
    std::u16string ignored, nameOnly, ignoredExtension;
    splitPath(name, ignored, nameOnly, ignoredExtension);
    name_ = Imgo::makeStringBuffer(nameOnly);
    std::u16string directory;
    // Only the part up to the last '/' counts as the directory: "/out/sub" is reduced to "/out/",
    // while "/out/sub/" stays whole.
    splitPath(Imgo::toUtf16(path_.string()), directory, ignored, ignoredExtension);
    path_ = Imgo::FileSpecifier(Imgo::makeStringBuffer(directory), Imgo::FileSpecifier::FilePath);
    file_ = Imgo::FileSpecifier(Imgo::makeStringBuffer(directory + nameOnly + extension),
                                Imgo::FileSpecifier::FilePath);
}

void SpotGeoCorrelation::setWriteFileName(const Imgo::StringBuffer& name)
{
    name_ = name;
    rebuildFile();
}

void SpotGeoCorrelation::setWritePath(const Imgo::FileSpecifier& path)
{
    path_ = path;
    rebuildFile();
}

// ---- SpotReadFile

namespace {

// A free function because it runs in the constructor's initialiser list, before the members of
// SpotReadFile exist.
Imgo::FileSpecifier dataFileOf(const GeospotFormatCodec* codec, const Imgo::FileSpecifier& image,
                               Imgo::FindFileInterface* finder)
{
    // Not found: the name it would have, so that opening it raises.
    Imgo::FileSpecifier data;
    findDataFile(*codec, image, data, finder);
    return data;
}

}  // namespace

// The base class is given the data file, not the image named by the caller. Each early return
// leaves header_ empty, which openFrame tests before it makes a frame.
SpotReadFile::SpotReadFile(const GeospotFormatCodec* codec, const Imgo::FileSpecifier& image,
                           Imgo::FindFileInterface* finder)
    : ReadFile(codec, dataFileOf(codec, image, finder), nullptr), codec_(codec), dataFile_(fileSpecifier())
{
    if (!findHeaderFile(*codec, image, headerFile_, finder))
        return;
    const long long size = dataFileSize(dataFile_, false);
    auto header = std::make_unique<SpotHeader>(codec, size < 0 ? 0 : std::uint64_t(size), headerFile_, finder);
    if (header->status() != 0)
        return;
    // Kept only after the status test, so a non-null header_ means a header with status 0.
    header_ = std::move(header);
    const std::uint32_t bands = header_->bands();
    // Samples of another size than 8 bits have no composite, so there is one frame per band. Three
    // 8-bit bands give the composite plus each band, 4 in all. In the remaining case a lookup
    // table or palette adds a second frame that shows the samples as stored.
    if (header_->bits() != 8)
        frames_ = int(bands);
    else if (bands == 3)
        frames_ = 4;
    else if (header_->lookupEntries() > 0 || header_->paletteEntries() > 0)
        frames_ = 2;
    else
        frames_ = 1;
}

SpotReadFile::~SpotReadFile() = default;

// Index 0 is the data file; any other index gives the header.
Imgo::FileSpecifier SpotReadFile::getClosureSetFilename(int index) { return index == 0 ? dataFile_ : headerFile_; }

Imgo::ReadImageFileFrameInterface* SpotReadFile::openFrame(int index)
{
    if (!header_ || index < 0 || index >= frames_)
        return nullptr;
    try {
        return newFrame(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Imgo::ReadImageFileFrameInterface* SpotReadFile::newFrame(int index)
{
    // With 8-bit samples frame 0 is the composite and frame n shows plane n - 1. Otherwise 1 is
    // subtracted all the same, so frames 0, 1 and 2 of a three-band 16-bit file get planes -1, 0
    // and 1; SpotReadDataPlane::newRowIterator adds the 1 back.
    if (header_->bits() != 8 || (frames_ > 1 && index > 0))
        return new SpotReadDataPlane(header_.get(), dataFile_, index - 1);
    return new SpotReadFileFrame(header_.get(), dataFile_);
}

// ---- frames

bool SpotFrameBase::sampleFormatOffered() const { return header_->bits() == 16 || header_->bits() == 32; }

// Each frame opens a stream of its own on the data file. An IMGO exception from opening it passes
// through openFrame, which catches lack of memory alone.
SpotFrameBase::SpotFrameBase(const SpotHeader* header, const Imgo::FileSpecifier& dataFile)
    : ReadFileFrame(nullptr), header_(header)
{
    stream_.openFile(dataFile, false);
    stream_.open(Imgo::SeekableDataStreamInterface::Read);
}

void SpotFrameBase::getDataSize(int& rows, int& columns)
{
    rows = int(header_->rows());
    columns = int(header_->columns());
}

// Lists what a frame offers: the sample format for 16 and 32 bits, the correlation in each case,
// then whatever the derived class adds through appendBandProperties.
std::unique_ptr<Grid::PropertySet> SpotFrameBase::newOwnProperties()
{
    auto set = std::make_unique<SpotPropertySetIterator>();
    if (sampleFormatOffered())
        set->append(std::make_unique<SpotSampleFormat>(header_->sampleCode()).get());
    set->append(std::make_unique<SpotGeoCorrelation>(*header_).get());
    appendBandProperties(*set);
    return set;
}

void SpotFrameBase::appendBandProperties(Grid::PropertySet& /*set*/) const {}

// Null means that the name is unknown. A class that overrides this should override
// appendBandProperties to match, as SpotReadDataPlane does.
FormatCodecPropertyInterface* SpotFrameBase::newBandProperty(const Imgo::StringBuffer& /*name*/) const
{
    return nullptr;
}

Imgo::FormatCodecPropertySetIterator* SpotFrameBase::newPropertySetIterator()
{
    try {
        return newOwnProperties().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Makes a new object on each call. The correlation is common to all frames and handled here; other
// names go to newBandProperty.
FormatCodecPropertyInterface* SpotFrameBase::getProperty(const Imgo::StringBuffer& name)
{
    try {
        if (isCorrelationName(name))
            return new SpotGeoCorrelation(*header_);
        return newBandProperty(name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FormatCodecPropertyInterface* SpotFrameBase::getProperty(FormatCodecPropertyInterface::PropertyIdentifier id)
{
    try {
        if (id == FormatCodecPropertyInterface::Correlation)
            return new SpotGeoCorrelation(*header_);
        // The same condition as in newOwnProperties, so a lookup by id offers the sample format in
        // the same cases as the iterator.
        if (id == FormatCodecPropertyInterface::SampleFormat && sampleFormatOffered())
            return new SpotSampleFormat(header_->sampleCode());
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

SpotReadFileFrame::SpotReadFileFrame(const SpotHeader* header, const Imgo::FileSpecifier& dataFile)
    : SpotFrameBase(header, dataFile)
{
    std::memset(tables_, 0, sizeof tables_);
    if (header->bits() != 8)
        return;
    const unsigned char* palette = header->palette();
    if (header->bands() == 3) {
        model_ = DMA::Rgb;
        // Rows are delivered as four bytes per pixel, of which three carry samples and the fourth
        // is 255. newRowIterator picks the iterator by bitsUsed_.
        bitsPerPixel_ = DMA::Bits32;
        bitsUsed_ = 24;
        if (header->lookupEntries() > 0) {
            hasTables_ = true;
            // The header keeps the three columns interleaved, so entry 10 of table 2 comes from
            // palette[32]. They are split here so that each table can be indexed by the sample
            // value.
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    tables_[k][i] = palette[3 * i + k];
        }
        return;
    }
    bitsPerPixel_ = DMA::Bits8;
    bitsUsed_ = 8;
    // A palette goes before a lookup table: the rows then carry the stored indices, and the
    // colours are left to getPalette.
    if (header->paletteEntries() > 0) {
        model_ = DMA::Palette;
        paletteEntries_ = header->paletteEntries();
        palette_.assign(palette, palette + 3 * paletteEntries_);
        return;
    }
    model_ = DMA::Gray;
    if (header->lookupEntries() > 0) {
        hasTables_ = true;
        // Gray needs one value per entry, taken from the first column: sample 10 maps to
        // palette[30].
        for (int i = 0; i < 256; ++i)
            tables_[0][i] = palette[3 * i];
    }
}

SpotReadFileFrame::~SpotReadFileFrame() = default;

// count is in colours, not bytes: 16 copies at most 48 bytes. A larger count is cut to the entries
// there are, leaving the rest of rgb unchanged.
void SpotReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (count < 1 || paletteEntries_ < 1 || rgb == nullptr)
        return;
    std::memcpy(rgb, palette_.data(), std::size_t(std::min(count, paletteEntries_)) * 3);
}

Imgo::RowIteratorInterface* SpotReadFileFrame::newRowIterator()
{
    if (header_->bits() != 8)
        return nullptr;
    const int order = header_->bandOrder();
    // Band orders 1 and 123 keep the file's first band as the first output component; any other
    // value exchanges the first and third. SpotReadDataPlane repeats this test to choose its table
    // column, and the two must agree.
    const bool reversed = !(order == 1 || order == 123);
    if (bitsUsed_ == 8)
        return new SpotRowIterator_8_8(&stream_, header_, hasTables_ ? tables_[0] : nullptr);
    if (bitsUsed_ == 24)
        return new SpotRowIterator_24_32(&stream_, header_, reversed, hasTables_ ? tables_ : nullptr);
    return nullptr;
}

// Describes one band as stored. Its rows are not passed through the lookup table, which is offered
// as a property instead.
SpotReadDataPlane::SpotReadDataPlane(const SpotHeader* header, const Imgo::FileSpecifier& dataFile, int plane)
    : SpotFrameBase(header, dataFile), plane_(plane), bands_(int(header->bands()))
{
    const std::uint32_t bits = header->bits();
    if (bits < 9 || bits > 64) {
        model_ = DMA::Gray;
        bitsPerPixel_ = DMA::Bits8;
        bitsUsed_ = 8;
    } else {
        // Keeps the true depth while the pixel size is rounded up: 12-bit samples are reported as
        // Gray16i with 16 bits per pixel and 12 used.
        bitsUsed_ = int(bits);
        if (bits <= 16) {
            model_ = DMA::Gray16i;
            bitsPerPixel_ = DMA::Bits16;
        } else if (bits <= 32) {
            model_ = header->sampleCode() == 6 ? DMA::Gray32f : DMA::Gray32i;
            bitsPerPixel_ = DMA::Bits32;
        } else {
            model_ = DMA::Generic;
            bitsPerPixel_ = DMA::Bits64;
        }
    }
    // Starts as the identity, so table_ has defined contents without a lookup table too.
    for (int i = 0; i < 256; ++i)
        table_[i] = static_cast<unsigned char>(i);
    if (model_ == DMA::Gray && header->lookupEntries() > 0) {
        hasTable_ = true;
        int column = 0;
        if (bands_ == 3) {
            const int order = header->bandOrder();
            const bool reversed = !(order == 1 || order == 123);
            // Table columns are in output order, so in a reversed file band 0 uses column 2 and
            // band 2 uses column 0, just as in the composite. Files without three bands use column
            // 0.
            column = reversed ? 2 - plane_ : plane_;
        }
        // A plane outside 0 to 2 keeps the identity table instead of indexing with a column that
        // does not exist.
        if (column >= 0 && column <= 2)
            for (int i = 0; i < 256; ++i)
                table_[i] = header->palette()[3 * i + column];
    }
}

SpotReadDataPlane::~SpotReadDataPlane() = default;

DMA::DataType SpotReadDataPlane::dataType()
{
    switch (header_->sampleCode()) {
    case 3:
    case 5:
        return DMA::SignedInteger;
    case 6:
        return DMA::Float;
    default:
        return DMA::UnsignedInteger;
    }
}

bool SpotReadDataPlane::planarMappingOffered() const
{
    // The mapping can name only planes 0 to 2, so a fourth band gets none, and neither does the
    // plane of a single-band file.
    return model_ == DMA::Gray && bands_ >= 2 && plane_ >= 0 && plane_ < 3;
}

void SpotReadDataPlane::appendBandProperties(Grid::PropertySet& set) const
{
    if (planarMappingOffered())
        set.append(std::make_unique<SpotPlanarMapping>(SpotPlanarMapping::Plane(plane_)).get());
    if (hasTable_)
        set.append(std::make_unique<SpotTableLookup>(table_).get());
}

FormatCodecPropertyInterface* SpotReadDataPlane::newBandProperty(const Imgo::StringBuffer& name) const
{
    // The same conditions as in appendBandProperties, so a lookup by name and the property
    // iterator agree.
    if (planarMappingOffered() && isText(name, kPlanarMappingName))
        return new SpotPlanarMapping(SpotPlanarMapping::Plane(plane_));
    if (hasTable_ && isText(name, kTableLookupName))
        return new SpotTableLookup(table_);
    return nullptr;
}

Imgo::RowIteratorInterface* SpotReadDataPlane::newRowIterator()
{
    // Undoes the plane numbering of newFrame: with 8-bit samples the plane is the band, with
    // deeper ones it is one behind, and a deeper single-band file stays at band 0.
    int band = 0;
    if (model_ == DMA::Gray)
        band = plane_;
    else if (bands_ >= 2)
        band = plane_ + 1;
    if (band < 0 || band >= bands_ || header_->sampleBytes() < 1)
        return nullptr;
    return new SpotRowIterator_Band(&stream_, header_, band);
}

// ---- row iterators

SpotRowIterator::SpotRowIterator(FormatStreamIo* stream, const SpotHeader* header)
    : stream_(stream),
      header_(header),
      lastColumn_(int(header->columns()) - 1),
      lastRow_(int(header->rows()) - 1),
      width_(int(header->columns()))
{
    stream_->open(Imgo::SeekableDataStreamInterface::Read);
}

bool SpotRowIterator::nextRow()
{
    // Stops one row past the region, from where getRow delivers zeros. The result is true even
    // then, so callers must count the rows themselves.
    if (current_ <= lastRow_)
        ++current_;
    return true;
}

// Has to be called after the region is set, because current_ and width_ are worked out here and
// not in the setters. Both ends are inclusive: columns 10 to 19 give a width of 10, and an end
// before the start gives 0.
void SpotRowIterator::start()
{
    current_ = firstRow_;
    width_ = std::max(0, lastColumn_ - firstColumn_ + 1);
}

void SpotRowIterator::setFullRegion()
{
    firstRow_ = 0;
    firstColumn_ = 0;
    lastRow_ = int(header_->rows()) - 1;
    lastColumn_ = int(header_->columns()) - 1;
}

void SpotRowIterator::setRegionStart(int row, int column)
{
    // Positions outside the image are moved to its edge: with 1000 rows, 1200 becomes 999 and -5
    // becomes 0. std::clamp requires an upper bound not below the lower one, hence at least one
    // row and one column.
    firstRow_ = std::clamp(row, 0, int(header_->rows()) - 1);
    firstColumn_ = std::clamp(column, 0, int(header_->columns()) - 1);
}

void SpotRowIterator::getRegionStart(int& row, int& column)
{
    row = firstRow_;
    column = firstColumn_;
}

void SpotRowIterator::setRegionEnd(int row, int column)
{
    lastRow_ = std::clamp(row, 0, int(header_->rows()) - 1);
    lastColumn_ = std::clamp(column, 0, int(header_->columns()) - 1);
}

void SpotRowIterator::getRegionEnd(int& row, int& column)
{
    row = lastRow_;
    column = lastColumn_;
}

// Reads exactly the bytes asked for or throws, so a truncated data file is not passed on as a
// partial row. It seeks before each read, which lets iterators of one frame take turns on the
// stream they share.
void SpotRowIterator::readAt(std::uint64_t offset, std::size_t bytes, unsigned char* out)
{
    if (bytes == 0)
        return;
    if (stream_->seek64((long long)offset, Imgo::SeekableDataStreamInterface::FromStart) != (long long)offset)
        corruptFile();
    int got = 0;
    stream_->read(int(bytes), out, got);
    if (got < 0 || std::size_t(got) != bytes)
        corruptFile();
}

// Chooses where a row is assembled: straight in the caller's buffer if that holds the whole row,
// otherwise in scratch_. deliver must follow with the same rowBytes, as it repeats this choice.
unsigned char* SpotRowIterator::rowTarget(Imgo::DataBuffer& row, std::size_t rowBytes)
{
    if (row.data() != nullptr && row.numBytes() > 0 && std::size_t(row.numBytes()) >= rowBytes)
        return row.data();
    scratch_.resize(rowBytes);
    return scratch_.data();
}

void SpotRowIterator::deliver(Imgo::DataBuffer& row, std::size_t rowBytes)
{
    if (row.data() == nullptr || row.numBytes() <= 0 || std::size_t(row.numBytes()) >= rowBytes)
        return;
    // Reached when the caller's buffer is too short: of a 400-byte row, a 250-byte buffer gets the
    // first 250 bytes.
    std::memcpy(row.data(), scratch_.data(), std::size_t(row.numBytes()));
}

namespace {

// Rows past the region (or of an empty region) are zeros.
bool zeroRow(Imgo::DataBuffer& row, bool past)
{
    // True tells getRow to stop. Without a buffer there is nothing to fill, so the file is not
    // read either.
    if (row.data() == nullptr || row.numBytes() <= 0)
        return true;
    if (past)
        std::memset(row.data(), 0, std::size_t(row.numBytes()));
    return past;
}

}  // namespace

SpotRowIterator_8_8::SpotRowIterator_8_8(FormatStreamIo* stream, const SpotHeader* header,
                                         const unsigned char* table)
    : SpotRowIterator(stream, header), hasTable_(table != nullptr)
{
    if (hasTable_)
        std::memcpy(table_, table, sizeof table_);
}

void SpotRowIterator_8_8::getRow(Imgo::DataBuffer& row)
{
    if (zeroRow(row, pastTheEnd() || width() <= 0))
        return;
    const std::size_t w = std::size_t(width());
    unsigned char* out = rowTarget(row, w);
    // With 100 skipped bytes, no record skip and 512 bytes per row, row 2 from column 10 starts at
    // 100 + 1024 + 10 = 1134.
    const std::uint64_t offset = std::uint64_t(header_->skipBytes()) + header_->recordSkipBytes() +
                                 std::uint64_t(current_) * header_->totalRowBytes() + std::uint64_t(firstColumn_);
    readAt(offset, w, out);
    if (hasTable_) {
        const unsigned char* table = table_;
        for (std::size_t x = 0; x < w; ++x)
            out[x] = table[out[x]];
    }
    deliver(row, w);
}

SpotRowIterator_24_32::SpotRowIterator_24_32(FormatStreamIo* stream, const SpotHeader* header, bool reversed,
                                             const unsigned char (*tables)[256])
    : SpotRowIterator(stream, header), reversed_(reversed), hasTables_(tables != nullptr)
{
    if (hasTables_)
        std::memcpy(tables_, tables, sizeof tables_);
}

// Points band[k] at the region's first sample of band k for each layout, so that the swap and the
// packing need not know the layout. Offsets count one byte per sample, as the composite frame uses
// this iterator only for three 8-bit bands.
void SpotRowIterator_24_32::getRow(Imgo::DataBuffer& row)
{
    if (zeroRow(row, pastTheEnd() || width() <= 0))
        return;
    const int w = width();
    const std::uint64_t S = header_->skipBytes(), T = header_->totalRowBytes(), B = header_->bandRowBytes();
    const std::uint64_t K = header_->recordSkipBytes(), r = std::uint64_t(current_), c = std::uint64_t(firstColumn_);
    const unsigned char* band[3];
    std::size_t stride = 1;
    switch (header_->layout()) {
    case SpotHeader::BandSequential: {
        // Only the region's samples of each band's row.
        buffer_.resize(std::size_t(w) * 3);
        const std::uint64_t bandBytes = std::uint64_t(header_->rows()) * B + header_->bandGapBytes();
        for (int k = 0; k < 3; ++k) {
            unsigned char* part = buffer_.data() + std::size_t(k) * std::size_t(w);
            // With 100 rows, B = 200 and no gap, a band takes 20000 bytes, so band 2, row 5,
            // column 10 starts at S + 40000 + 1000 + 10.
            readAt(S + std::uint64_t(k) * bandBytes + r * B + c, std::size_t(w), part);
            band[k] = part;
        }
        break;
    }
    case SpotHeader::PixelInterleaved:
        buffer_.resize(std::size_t(w) * 3);
        // One read takes whole pixels: T = 600, r = 5 and c = 10 start at S + 3030. Band k then
        // begins at byte k of the buffer.
        readAt(S + r * T + 3 * c, buffer_.size(), buffer_.data());
        for (int k = 0; k < 3; ++k)
            band[k] = buffer_.data() + k;
        stride = 3;
        break;
    case SpotHeader::LineInterleaved:
    default:
        // Bands 0 to 2 from column c up to the last band's last region sample.
        buffer_.resize(std::size_t(2 * B) + std::size_t(w));
        // With B = 200 and w = 50 this reads 450 bytes: band 2 starts at 400 and ends with the
        // buffer. The samples between the bands' regions are read but not used, in exchange for a
        // single read.
        readAt(S + r * T + K + c, buffer_.size(), buffer_.data());
        for (int k = 0; k < 3; ++k)
            band[k] = buffer_.data() + std::size_t(k) * std::size_t(B);
        break;
    }
    // Only pointers change place. This has to come before the packing, since the tables are in
    // output order.
    if (reversed_)
        std::swap(band[0], band[2]);
    const std::size_t rowBytes = std::size_t(w) * 4;
    unsigned char* out = rowTarget(row, rowBytes);
    if (hasTables_)
        packRgbThroughTables(band[0], band[1], band[2], stride, tables_, out, w);
    else
        packRgb(band[0], band[1], band[2], stride, out, w);
    deliver(row, rowBytes);
}

SpotRowIterator_Band::SpotRowIterator_Band(FormatStreamIo* stream, const SpotHeader* header, int band)
    : SpotRowIterator(stream, header), band_(band), sampleBytes_(header->sampleBytes())
{
}

// Delivers the band's samples at their stored size, without applying a lookup table.
void SpotRowIterator_Band::getRow(Imgo::DataBuffer& row)
{
    if (zeroRow(row, pastTheEnd() || width() <= 0))
        return;
    const std::size_t w = std::size_t(width()), s = std::size_t(sampleBytes_);
    const std::uint64_t S = header_->skipBytes(), T = header_->totalRowBytes(), B = header_->bandRowBytes();
    const std::uint64_t K = header_->recordSkipBytes(), r = std::uint64_t(current_), c = std::uint64_t(firstColumn_);
    const std::uint64_t k = std::uint64_t(band_);
    const std::size_t rowBytes = w * s;
    unsigned char* out = rowTarget(row, rowBytes);
    switch (header_->layout()) {
    case SpotHeader::BandSequential:
        // The samples lie together, so they are read straight into the target. With 100 rows, B =
        // 400, no gap, k = 2, r = 5, c = 10 and s = 2 the offset is S + 80000 + 2000 + 20.
        readAt(S + k * (std::uint64_t(header_->rows()) * B + header_->bandGapBytes()) + r * B + c * s, rowBytes,
               out);
        break;
    case SpotHeader::PixelInterleaved: {
        const std::size_t bands = header_->bands();
        buffer_.resize(w * bands * s);
        // Other bands lie between the samples, so whole pixels are read and one band is picked
        // out. With four bands of 2 bytes, band 1 starts at byte 2 and recurs every 8 bytes.
        readAt(S + r * T + c * bands * s, buffer_.size(), buffer_.data());
        gatherSamples(buffer_.data() + k * s, bands * s, sampleBytes_, out, int(w));
        break;
    }
    case SpotHeader::LineInterleaved:
    default:
        // K is added once per row, ahead of band 0. With K = 0, T = 1200, B = 400, r = 2, k = 1, c
        // = 5 and s = 2 the offset is S + 2400 + 400 + 10.
        readAt(S + r * T + K + k * B + c * s, rowBytes, out);
        break;
    }
    deliver(row, rowBytes);
}
