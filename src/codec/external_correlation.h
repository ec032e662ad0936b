// Correlations that live in a file beside the image (world, resource and TAB files):
// the interface every side-file correlation offers and the base that keeps the side
// file's name, the image's size and orientation.
#pragma once

#include "codec/correlation.h"
#include "image/orientation.h"
#include "runtime/file_specifier.h"
#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

class IMGO_API FormatCodecExternalCorrelationInterface {
public:
    virtual ~FormatCodecExternalCorrelationInterface() = default;
    virtual FormatCodecExternalCorrelationInterface* clone() const = 0;
    virtual void getFileSpecifier(FileSpecifier& file) const = 0;
    // The side file's drive and directory.
    virtual void getFilePath(FileSpecifier& path) const = 0;
    virtual void getFileName(StringBuffer& name) const = 0;
    virtual void getFileExtension(StringBuffer& extension) const = 0;
    virtual void setWriteFileName(const StringBuffer& name) = 0;
    virtual void setWritePath(const FileSpecifier& path) = 0;
    // Reads the side file when the correlation is valid; never throws. Valid afterwards
    // only when the file was read.
    virtual void readCorrelation() = 0;
    // Writes the side file; throws FileIOException (code 5) when it cannot be written.
    virtual void writeCorrelation() = 0;
    virtual void setOrientation(Orientation orientation) = 0;
    virtual void setImageDimensions(int rows, int columns) = 0;
    virtual void setImageBitsPerPixel(int bits) = 0;
};

class IMGO_API FormatCodecExternalCorrelation : public FormatCodecCorrelation,
                                                public FormatCodecExternalCorrelationInterface {
public:
    FormatCodecExternalCorrelation* clone() const override = 0;

protected:
    FormatCodecExternalCorrelation() = default;
    FormatCodecExternalCorrelation(const FormatCodecExternalCorrelation& other) = default;
    FormatCodecExternalCorrelation& operator=(const FormatCodecExternalCorrelation&) = delete;
};

// Keeps the side file, its directory, name and extension, and the image's orientation,
// rows, columns and bits per pixel. Reading and writing do nothing here.
class IMGO_API FormatCodecExternalCorrelationBase : public FormatCodecExternalCorrelation {
public:
    FormatCodecExternalCorrelationBase* clone() const override = 0;
    void getFileSpecifier(FileSpecifier& file) const override;
    void getFilePath(FileSpecifier& path) const override;
    void getFileName(StringBuffer& name) const override;
    void getFileExtension(StringBuffer& extension) const override;
    void setWriteFileName(const StringBuffer& name) override;
    void setWritePath(const FileSpecifier& path) override;
    void readCorrelation() override;
    void writeCorrelation() override;
    void setOrientation(Orientation orientation) override;
    void setImageDimensions(int rows, int columns) override;
    void setImageBitsPerPixel(int bits) override;

protected:
    FormatCodecExternalCorrelationBase() = default;
    FormatCodecExternalCorrelationBase(const FormatCodecExternalCorrelationBase& other) = default;

    // The side file from the directory, base name and extension fields (when the name
    // and the extension are both set).
    virtual void regenerateFileSpecFromPathAndName();
    // The directory, name and extension fields from the side file (when its text is
    // longer than 2 bytes).
    virtual void regeneratePathAndNameFromFileSpec();

    const FileSpecifier& sideFile() const { return file_; }
    void setSideFile(const FileSpecifier& file) { file_ = file; }
    void setExtensionField(const StringBuffer& extension) { extension_ = extension; }
    void setNameField(const StringBuffer& name) { name_ = name; }
    void setDirectoryField(const FileSpecifier& directory) { directory_ = directory; }
    Orientation orientation() const { return orientation_; }
    int imageRows() const { return rows_; }
    int imageColumns() const { return columns_; }
    int imageBitsPerPixel() const { return bitsPerPixel_; }

private:
    FileSpecifier file_;
    FileSpecifier directory_;
    StringBuffer name_;
    StringBuffer extension_;
    Orientation orientation_ = RowsTopDown;
    int rows_ = 0;
    int columns_ = 0;
    int bitsPerPixel_ = 0;
};

}  // namespace Imgo
