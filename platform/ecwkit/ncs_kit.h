// The imaging kit's shared types and its function-call interface: statuses, the file
// information record, initialisation and configuration, and the view calls that the
// ECW codec uses. JPEG 2000 files are decoded here over OpenJPEG; other formats reach
// the kit through the seam in view_source.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace EcwKit {

// Status codes of the kit. 9 is the one callers test for by number (a view without rows).
enum class Status : int {
    Success = 0,
    InvalidParameter = 1,
    FileOpenFailed = 2,
    UnknownFileType = 3,
    InvalidCodestream = 4,
    ImageTooLarge = 5,
    DecodeFailed = 6,
    SeekFailed = 7,
    NotOpen = 8,
    NoRows = 9,
    WriteNotAvailable = 10,
    UnknownConfigItem = 11,
    ReadFailed = 12,
};

// The kit's file types; a JPEG 2000 file (JP2 box structure or raw codestream) is 2.
enum class FileType : int { Unknown = 0, Ecw = 1, Jpeg2000 = 2 };

// Cell units of the information record.
enum class CellUnits : std::uint32_t { Invalid = 0, Meters = 1, Degrees = 2, Feet = 3 };

// Colour spaces of the information record (1 gray, 4 RGB are the ones the callers see).
enum class ColorSpace : std::uint32_t { None = 0, Greyscale = 1, Yuv = 2, Multiband = 3, Rgb = 4, Ycbcr = 5 };

// Origins of the kit stream's seek. Not those of FormatStreamIo (start, end, current).
enum class StreamOrigin : int { Start = 0, Current = 1, End = 2 };

// Georeference source codes, packed three bits each, lowest first.
enum class GeorefSource : unsigned { None = 0, Box = 1, Gml = 2, WorldFile = 4 };
// The order the JPEG 2000 codec asks for: 2, then 1, then the world file.
inline constexpr unsigned kDefaultGeorefSources = 266;

// Configuration items the kit answers.
inline constexpr int kConfigStreamBufferSize = 13;
// The size the stream buffer item answers (bytes).
inline constexpr std::uint32_t kStreamBufferSize = 64 * 1024;

}  // namespace EcwKit

// A kit status: code 0 is success; the message says what failed.
class CNCSError {
public:
    CNCSError() = default;
    explicit CNCSError(EcwKit::Status status, std::string message = {})
        : status_(status), message_(std::move(message)) {}

    EcwKit::Status status() const { return status_; }
    int code() const { return static_cast<int>(status_); }
    bool ok() const { return status_ == EcwKit::Status::Success; }
    const std::string& message() const { return message_; }

private:
    EcwKit::Status status_ = EcwKit::Status::Success;
    std::string message_;
};

// One band of the information record.
struct NCSFileBandInfo {
    std::uint8_t bits = 0;
    std::uint8_t isSigned = 0;
    const char* description = "";
};

// The information record of an open file, valid until the view closes.
struct NCSFileViewFileInfoEx {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bandCount = 0;
    std::uint16_t compressionRate = 1;
    EcwKit::CellUnits cellUnits = EcwKit::CellUnits::Meters;
    double fCellIncrementX = 1.0;
    double fCellIncrementY = 1.0;
    double fOriginX = 0.0;  // upper-left corner of the upper-left cell
    double fOriginY = 0.0;
    const char* szDatum = "RAW";
    const char* szProjection = "RAW";
    double fCWRotationDegrees = 0.0;
    EcwKit::ColorSpace colorSpace = EcwKit::ColorSpace::Greyscale;
    std::uint32_t cellType = 0;
    NCSFileBandInfo* bands = nullptr;
};

namespace EcwKit {

// False only for the record of a file without geo data: both texts "RAW" (any case),
// origin (0, 0), increments (1, 1), units metres and no rotation.
bool hasGeoreference(const NCSFileViewFileInfoEx& info);

// Idempotent; every other call of the kit initialises it too, so a shut-down kit
// works again on its next call. Views open at shut-down go on working.
void initialise();
void shutDown();
bool isInitialised();

// The georeference sources, three bits a code, lowest first (see GeorefSource).
CNCSError setGeorefSources(unsigned packed);
unsigned georefSources();

// A placement read from a box inside a JP2 file, in the record's terms.
struct BoxGeoreference {
    double originX = 0.0;  // upper-left corner of the upper-left cell
    double originY = 0.0;
    double cellIncrementX = 1.0;
    double cellIncrementY = 1.0;
    double cwRotationDegrees = 0.0;
    CellUnits units = CellUnits::Meters;
    std::string datum = "RAW";
    std::string projection = "RAW";
};

// Reads the placement one box gives: the bytes of a GeoJP2 box after its UUID (source Box)
// or the XML text of a GML root instance (source Gml); false when the box gives no usable
// placement. The kit finds the boxes and keeps the order of the sources; the JPEG 2000
// codec registers the reader of what they say. Without a reader those two boxes are not
// read (the world file and the encoder's own box still are).
using GeorefBoxReader = bool (*)(GeorefSource source, const std::string& payload, BoxGeoreference& placement);
void setGeorefBoxReader(GeorefBoxReader reader);
GeorefBoxReader georefBoxReader();

// Configuration item 13 answers the stream buffer size; other items fail.
CNCSError getConfig(int item, std::uint32_t& value);

// The view calls. A view is opened by its UTF-8 path and released by closeView.
struct View;
CNCSError openView(const char* utf8Path, View*& view);
CNCSError viewInfo(View* view, NCSFileViewFileInfoEx*& info);
// Band list of bandCount entries; corners inclusive; the world corners are not used.
CNCSError setView(View* view, unsigned bandCount, const unsigned* bands, unsigned firstColumn,
                  unsigned firstRow, unsigned lastColumn, unsigned lastRow, unsigned outputWidth,
                  unsigned outputHeight, double worldLeft, double worldTop, double worldRight,
                  double worldBottom);
// One line pointer per band of the view.
CNCSError readLineBil(View* view, std::uint8_t** bandLines);
// 3 bytes a pixel, R G B.
CNCSError readLineRgb(View* view, std::uint8_t* line);
// One 32-bit value a pixel holding the bytes R G B A in memory order.
CNCSError readLineRgba(View* view, std::uint32_t* line);
CNCSError closeView(View* view, bool freeCache);

}  // namespace EcwKit
