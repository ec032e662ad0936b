/*
 * Reads the first two bytes of a file and, when they match, returns a source that describes itself
 * but fails both setView and readLine. The outcome goes into status, and a null result comes with
 * a failed one.
 */
#include "ecwkit/ecw_source.h"

#include <cstdio>

namespace EcwKit {

namespace {

class EcwStandIn final : public ViewSource {
public:
    FileType fileType() const override { return FileType::Ecw; }
    NCSFileViewFileInfoEx& info() override { return info_; }
    CNCSError setView(const std::uint32_t*, std::uint32_t, const ViewRegion&) override
    {
        return CNCSError(Status::DecodeFailed, "No ECW decoder is available.");
    }
    CNCSError readLine(std::uint8_t* const*) override
    {
        return CNCSError(Status::DecodeFailed, "No ECW decoder is available.");
    }

private:
    // Sets the empty description explicitly, whatever defaults the record has. info() hands out a
    // reference, so a caller can change this copy.
    NCSFileViewFileInfoEx info_ = [] {
        NCSFileViewFileInfoEx info;
        info.bandCount = 0;
        info.colorSpace = ColorSpace::None;
        return info;
    }();
};

}  // namespace

bool isEcwSignature(const unsigned char* bytes, std::size_t size)
{
    return bytes != nullptr && size >= 2 && bytes[0] == 0x65 && bytes[1] == 0x02;
}

std::unique_ptr<ViewSource> openEcwStandIn(const std::string& path, CNCSError& status)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        status = CNCSError(Status::FileOpenFailed, "Could not open the file.");
        return nullptr;
    }
    unsigned char head[2] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // The count actually read is passed on, so an empty or one-byte file is refused as an unknown
    // type.
    if (!isEcwSignature(head, got)) {
        status = CNCSError(Status::UnknownFileType, "Not an ECW file.");
        return nullptr;
    }
    status = CNCSError();
    return std::make_unique<EcwStandIn>();
}

}  // namespace EcwKit
