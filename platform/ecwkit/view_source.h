// The seam between the kit's views and the decoders behind them. The JPEG 2000
// decoder (jpeg2000_source.h) is one; ECW files reach a source registered with
// setEcwSourceFactory, which tests and the ECW stand-in provide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ecwkit/ncs_kit.h"

class CNCSJPCFileIOStream;

namespace EcwKit {

// A region of the image in whole cells, corners inclusive, and the size it is
// delivered at.
struct ViewRegion {
    std::uint32_t firstColumn = 0;
    std::uint32_t firstRow = 0;
    std::uint32_t lastColumn = 0;
    std::uint32_t lastRow = 0;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
};

class ViewSource {
public:
    virtual ~ViewSource() = default;
    virtual FileType fileType() const = 0;
    // Valid while the source lives.
    virtual NCSFileViewFileInfoEx& info() = 0;
    // The region is already clamped to the image; bands are valid indices.
    virtual CNCSError setView(const std::uint32_t* bands, std::uint32_t bandCount,
                              const ViewRegion& region) = 0;
    // The next line of the view, one 8-bit line of outputWidth samples per view band.
    virtual CNCSError readLine(std::uint8_t* const* bandLines) = 0;
    // The same line at full depth, one 16-bit line per view band (signed bands as
    // two's complement); sources without such lines refuse.
    virtual CNCSError readLine16(std::uint16_t* const* /*bandLines*/)
    {
        return CNCSError(Status::InvalidParameter, "The source has no 16-bit lines.");
    }
};

// Opens an ECW file by its path; null with the status set when it cannot.
using EcwSourceFactory = std::unique_ptr<ViewSource> (*)(const std::string& path, CNCSError& status);
void setEcwSourceFactory(EcwSourceFactory factory);
EcwSourceFactory ecwSourceFactory();

// Recognises the first bytes of a JPEG 2000 file: the JP2 signature box or a raw
// codestream (SOC then SIZ); anything else is Unknown.
FileType sniffFileType(const unsigned char* bytes, std::size_t size);

}  // namespace EcwKit
