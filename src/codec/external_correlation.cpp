// FormatCodecExternalCorrelationBase: the side file's name fields and the image facts
// that reading and writing need.
#include "codec/external_correlation.h"

#include "codec/format_string.h"
#include "codec/side_file_io.h"
#include "runtime/text_encoding.h"

namespace Imgo {

void FormatCodecExternalCorrelationBase::getFileSpecifier(FileSpecifier& file) const
{
    file = file_;
}

void FormatCodecExternalCorrelationBase::getFilePath(FileSpecifier& path) const
{
    path = directory_;
}

// After a regeneration from path and name this is the bare name ("photo"). After one from the file
// it includes the extension ("photo.tfw").
void FormatCodecExternalCorrelationBase::getFileName(StringBuffer& name) const
{
    name = name_;
}

void FormatCodecExternalCorrelationBase::getFileExtension(StringBuffer& extension) const
{
    extension = extension_;
}

// Takes a name with or without directory and extension. With ".tfw" as the extension field and
// "C:/maps" as the directory, "photo.tif" leaves "photo" in the name field and makes the side file
// photo.tfw in that directory. While the extension field is empty, the name is kept as given and
// the side file stays unchanged.
void FormatCodecExternalCorrelationBase::setWriteFileName(const StringBuffer& name)
{
    name_ = name;
    regenerateFileSpecFromPathAndName();
}

void FormatCodecExternalCorrelationBase::setWritePath(const FileSpecifier& path)
{
    directory_ = path;
    regenerateFileSpecFromPathAndName();
}

void FormatCodecExternalCorrelationBase::readCorrelation() {}

void FormatCodecExternalCorrelationBase::writeCorrelation() {}

void FormatCodecExternalCorrelationBase::setOrientation(Orientation orientation)
{
    orientation_ = orientation;
}

void FormatCodecExternalCorrelationBase::setImageDimensions(int rows, int columns)
{
    rows_ = rows;
    columns_ = columns;
}

void FormatCodecExternalCorrelationBase::setImageBitsPerPixel(int bits)
{
    bitsPerPixel_ = bits;
}

namespace {

struct SplitPath {
    WideChar drive[kSplitPathPartSize];
    WideChar directory[kSplitPathPartSize];
    WideChar name[kSplitPathPartSize];
    WideChar extension[kSplitPathPartSize];

    explicit SplitPath(const std::u16string& path)
    {
        splitFilePath(path.c_str(), drive, directory, name, extension);
    }
};

// A null part is left out of the result. When makeFilePath reports a failure the answer is an
// empty string, which the callers store as an empty path.
std::u16string joined(const WideChar* drive, const WideChar* directory, const WideChar* name, const WideChar* extension)
{
    // Room for the four parts and their separators.
    WideChar out[4 * kSplitPathPartSize + 8];
    if (makeFilePath(int(sizeof out / sizeof out[0]), out, drive, directory, name, extension) != 0)
        return {};
    return out;
}

}  // namespace

void FormatCodecExternalCorrelationBase::regenerateFileSpecFromPathAndName()
{
    const std::u16string name = toUtf16(name_);
    const std::u16string extension = toUtf16(extension_);
    if (name.empty() || extension.empty())
        return;
    // Only the base name of this split is used: a drive or directory inside the name gives way to
    // the directory field, and its extension to the extension field.
    const SplitPath nameParts(name);
    name_ = makeStringBuffer(std::u16string_view(nameParts.name));
    const std::u16string directory = toUtf16(directory_.string());
    std::u16string path;
    if (!directory.empty()) {
        // A directory text is split as a path whose last component is a directory.
        const std::u16string asDirectory =
            directory.back() == u'/' || directory.back() == u'\\' ? directory : directory + u'/';
        // Without the closing separator "C:/data/maps" would split into the directory "/data/" and
        // the name "maps", and the side file would land one level too high.
        const SplitPath dirParts(asDirectory);
        path = joined(dirParts.drive, dirParts.directory, nameParts.name, extension.c_str());
        // The directory field is rebuilt from the same parts as the file, so that both agree and a
        // later regeneration splits it the same way.
        directory_ = SideFiles::pathSpecifier(joined(dirParts.drive, dirParts.directory, nullptr, nullptr));
    } else {
        path = joined(nullptr, nullptr, nameParts.name, extension.c_str());
    }
    file_ = SideFiles::pathSpecifier(path);
}

void FormatCodecExternalCorrelationBase::regeneratePathAndNameFromFileSpec()
{
    if (file_.string().numDataBytes() <= 2)
        return;
    const SplitPath parts(toUtf16(file_.string()));
    extension_ = makeStringBuffer(std::u16string_view(parts.extension));
    // The name keeps its extension here. regenerateFileSpecFromPathAndName strips it again before
    // joining, so the extension is not doubled.
    name_ = makeStringBuffer(std::u16string_view(joined(nullptr, nullptr, parts.name, parts.extension)));
    directory_ = SideFiles::pathSpecifier(joined(parts.drive, parts.directory, nullptr, nullptr));
}

}  // namespace Imgo
