/*
 * Holds the kit's process-wide settings and offers plain functions over a file view. Settings live
 * in one mutex-guarded object: the georeference sources, the ECW source factory and the
 * georeference box reader, which other parts of the kit fetch when they need them. A caller gets a
 * View from openView, passes it to setView and the line reads, and gives it back to closeView.
 * Those functions check for a null view and leave the remaining checks to the file view inside it.
 */
#include "ecwkit/ncs_kit.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>

#include "ecwkit/ncs_file_view.h"
#include "ecwkit/view_source.h"
#include "runtime/unicode.h"

namespace EcwKit {
namespace {

// The kit's process-wide state. Every call initialises it, so a shut-down kit
// comes back on its next use.
struct KitState {
    // Guards the fields below. It is not recursive, so functions that need an initialised kit call
    // initialise() before they take the lock themselves.
    std::mutex lock;
    bool initialised = false;
    unsigned georefSources = kDefaultGeorefSources;
    EcwSourceFactory ecwFactory = nullptr;
    GeorefBoxReader boxReader = nullptr;
};

KitState& state()
{
    // An object, not a heap block: unloading the library must leave nothing behind.
    static KitState kit;
    return kit;
}

// Matches in any letter case; null or any other length is no match. The casts keep toupper defined
// for bytes above 127 where char is signed.
bool equalsRaw(const char* text)
{
    if (text == nullptr || std::strlen(text) != 3)
        return false;
    return std::toupper(static_cast<unsigned char>(text[0])) == 'R' &&
           std::toupper(static_cast<unsigned char>(text[1])) == 'A' &&
           std::toupper(static_cast<unsigned char>(text[2])) == 'W';
}

}  // namespace

struct View {
    CNCSFile file;
};

// One field off the defaults is enough for true: RAW names, origin 0,0, cells of 1 by 1, metres
// and no rotation give false, but the same record with a Y increment of -1 gives true. A null
// datum or projection name also counts as a difference.
bool hasGeoreference(const NCSFileViewFileInfoEx& info)
{
    return !(equalsRaw(info.szDatum) && equalsRaw(info.szProjection) && info.fOriginX == 0.0 &&
             info.fOriginY == 0.0 && info.fCellIncrementX == 1.0 && info.fCellIncrementY == 1.0 &&
             info.cellUnits == CellUnits::Meters && info.fCWRotationDegrees == 0.0);
}

// The defaults are restored only when the flag was clear, so repeated calls keep the sources a
// caller has chosen.
void initialise()
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    if (!kit.initialised) {
        kit.initialised = true;
        kit.georefSources = kDefaultGeorefSources;
    }
}

// Clears only the flag. The next initialise() puts the default georeference sources back, while
// the registered factory and box reader stay.
void shutDown()
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    kit.initialised = false;
}

bool isInitialised()
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    return kit.initialised;
}

CNCSError setGeorefSources(unsigned packed)
{
    initialise();
    // All codes are checked before anything is stored, so a refused value leaves the old setting
    // in force. For example 17 splits into codes 1 and 2 and passes, while 3 is refused; 0 passes
    // as an empty list.
    for (unsigned rest = packed; rest != 0; rest >>= 3) {
        const unsigned code = rest & 7u;
        if (code != 0 && code != 1 && code != 2 && code != 4)
            return CNCSError(Status::InvalidParameter, "Unknown georeference source.");
    }
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    kit.georefSources = packed;
    return CNCSError();
}

unsigned georefSources()
{
    initialise();
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    return kit.georefSources;
}

CNCSError getConfig(int item, std::uint32_t& value)
{
    initialise();
    if (item != kConfigStreamBufferSize)
        return CNCSError(Status::UnknownConfigItem, "Unknown configuration item.");
    value = kStreamBufferSize;
    return CNCSError();
}

void setEcwSourceFactory(EcwSourceFactory factory)
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    kit.ecwFactory = factory;
}

void setGeorefBoxReader(GeorefBoxReader reader)
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    kit.boxReader = reader;
}

GeorefBoxReader georefBoxReader()
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    return kit.boxReader;
}

// The lock is released on return, before the caller runs the factory, so a factory may itself call
// kit functions that lock.
EcwSourceFactory ecwSourceFactory()
{
    KitState& kit = state();
    std::lock_guard<std::mutex> guard(kit.lock);
    return kit.ecwFactory;
}

FileType sniffFileType(const unsigned char* bytes, std::size_t size)
{
    static const unsigned char kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                    0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static const unsigned char kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    if (bytes == nullptr)
        return FileType::Unknown;
    // The length is tested before the bytes are compared, so a short buffer is not read past its
    // end.
    if (size >= sizeof kJp2Signature && std::memcmp(bytes, kJp2Signature, sizeof kJp2Signature) == 0)
        return FileType::Jpeg2000;
    if (size >= sizeof kCodestream && std::memcmp(bytes, kCodestream, sizeof kCodestream) == 0)
        return FileType::Jpeg2000;
    // ECW content also ends here; the file view then tries the registered factory.
    return FileType::Unknown;
}

// The view is null on every failure, because ownership is released to the caller only after the
// file has opened. The caller must end it with closeView.
CNCSError openView(const char* utf8Path, View*& view)
{
    view = nullptr;
    initialise();
    if (utf8Path == nullptr)
        return CNCSError(Status::InvalidParameter, "No file name.");
    try {
        auto opened = std::make_unique<View>();
        const std::u16string path = Imgo::fileNameToUtf16(utf8Path);
        CNCSError status = opened->file.Open(path.c_str(), false, false);
        if (!status.ok())
            return status;
        view = opened.release();
        return status;
    } catch (const std::bad_alloc&) {
        return CNCSError(Status::ImageTooLarge, "Out of memory.");
    }
}

// The record belongs to the open view, so the pointer must not be used after closeView.
CNCSError viewInfo(View* view, NCSFileViewFileInfoEx*& info)
{
    info = nullptr;
    if (view == nullptr || view->file.GetFileInfo() == nullptr)
        return CNCSError(Status::NotOpen, "No view.");
    info = view->file.GetFileInfo();
    return CNCSError();
}

// The region comes from the cell corners alone; the world coordinates are ignored. The output size
// follows the corners here but precedes them in SetView.
CNCSError setView(View* view, unsigned bandCount, const unsigned* bands, unsigned firstColumn, unsigned firstRow,
                  unsigned lastColumn, unsigned lastRow, unsigned outputWidth, unsigned outputHeight,
                  double worldLeft, double worldTop, double worldRight, double worldBottom)
{
    (void)worldLeft;
    (void)worldTop;
    (void)worldRight;
    (void)worldBottom;
    if (view == nullptr)
        return CNCSError(Status::NotOpen, "No view.");
    // Large values saturate instead of turning negative: 4294967295 becomes 2147483647, which
    // SetView then clamps to the last column or row, where -1 would have made the region empty.
    const auto toInt = [](unsigned v) { return static_cast<std::int32_t>(std::min<unsigned>(v, 0x7FFFFFFF)); };
    return view->file.SetView(bandCount, bands, outputWidth, outputHeight, toInt(firstColumn), toInt(firstRow),
                              toInt(lastColumn), toInt(lastRow));
}

CNCSError readLineBil(View* view, std::uint8_t** bandLines)
{
    if (view == nullptr)
        return CNCSError(Status::NotOpen, "No view.");
    return view->file.ReadLineBIL(bandLines);
}

CNCSError readLineRgb(View* view, std::uint8_t* line)
{
    if (view == nullptr)
        return CNCSError(Status::NotOpen, "No view.");
    return view->file.ReadLineRGB(line);
}

CNCSError readLineRgba(View* view, std::uint32_t* line)
{
    if (view == nullptr)
        return CNCSError(Status::NotOpen, "No view.");
    return view->file.ReadLineRGBA(line);
}

// The view is deleted, so the pointer is invalid afterwards and must not be closed twice.
CNCSError closeView(View* view, bool freeCache)
{
    if (view == nullptr)
        return CNCSError(Status::NotOpen, "No view.");
    view->file.Close(freeCache);
    delete view;
    return CNCSError();
}

}  // namespace EcwKit
