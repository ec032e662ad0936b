// The kit's file views: CNCSJP2FileView opens a file by name or from a kit stream and
// reads a view of it line by line; CNCSFile is the view the codecs hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ecwkit/ncs_kit.h"

class CNCSJPCFileIOStream;

namespace EcwKit {
class ViewSource;
}

class CNCSJP2FileView {
public:
    CNCSJP2FileView();
    CNCSJP2FileView(const CNCSJP2FileView&) = delete;
    CNCSJP2FileView& operator=(const CNCSJP2FileView&) = delete;
    virtual ~CNCSJP2FileView();

    // Opens a file by its UTF-16 path: JPEG 2000 files here, ECW files through the
    // registered ECW source. With write, names the JPEG 2000 file that Write makes.
    virtual CNCSError Open(const char16_t* path, bool progressive, bool write = false);
    // Opens the JPEG 2000 codestream of an open kit stream (position 0 = its first
    // byte). On success the view owns the stream and deletes it when it closes; on
    // failure the stream stays the caller's.
    virtual CNCSError Open(CNCSJPCFileIOStream* stream, bool progressive);
    virtual CNCSError Close(bool freeCache = true);

    virtual EcwKit::FileType GetFileType() const;
    // The record of the open file, valid until Close; null when nothing is open.
    virtual NCSFileViewFileInfoEx* GetFileInfo();

    // Selects bands (indices into the file's bands), the region (corners inclusive,
    // clamped to the image) and the output size. 9 when the region holds no cell.
    virtual CNCSError SetView(std::uint32_t bandCount, const std::uint32_t* bands, std::uint32_t outputWidth,
                              std::uint32_t outputHeight, std::int32_t firstColumn, std::int32_t firstRow,
                              std::int32_t lastColumn, std::int32_t lastRow);
    // The view's next line: one 8-bit line of output width per view band.
    virtual CNCSError ReadLineBIL(std::uint8_t** bandLines);
    // The same line at full depth: one 16-bit line per view band (components of up to
    // 16 bits whole, signed ones as two's complement).
    virtual CNCSError ReadLineBIL16(std::uint16_t** bandLines);
    // The view's next line as R G B bytes (bands 0..2 of the view; one band is gray).
    virtual CNCSError ReadLineRGB(std::uint8_t* line);
    // The view's next line as one 32-bit value a pixel with the bytes R G B A in memory
    // order; views of four or more bands give bands 0..3, others alpha 255.
    virtual CNCSError ReadLineRGBA(std::uint32_t* line);

    // Encoding: the record of the file to write and the lines the encoder asks for.
    virtual CNCSError SetFileInfo(const NCSFileViewFileInfoEx& info);
    virtual CNCSError Write();
    // Called once per line from the top while writing; code 0 continues.
    virtual CNCSError WriteReadLine(std::uint32_t line, std::uint8_t** bandLines);

protected:
    // Takes an opened source (and the stream it reads, if the view owns one).
    void Adopt(std::unique_ptr<EcwKit::ViewSource> source, std::unique_ptr<CNCSJPCFileIOStream> stream);

private:
    // The checks and failures both line reads share, around the read itself.
    template <typename Sample, typename Read>
    CNCSError readLines(Sample** bandLines, Read read);
    CNCSError ReadViewLine();

    std::unique_ptr<CNCSJPCFileIOStream> stream_;
    std::unique_ptr<EcwKit::ViewSource> source_;
    std::uint32_t viewBandCount_ = 0;
    std::uint32_t viewWidth_ = 0;
    std::unique_ptr<std::uint8_t[]> lineBuffer_;
    std::vector<std::uint8_t*> linePointers_;
    NCSFileViewFileInfoEx writeInfo_;
    std::string writePath_;
    bool writeOpen_ = false;
};

class CNCSFile : public CNCSJP2FileView {
public:
    CNCSFile();
    ~CNCSFile() override;
};
