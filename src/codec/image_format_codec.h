// Imgo::ImageFormatCodec: one object per raster format. This header holds the
// queries the session's registry and lookup ask of every codec; the codec
// framework declares the remaining operations of the interface here as well.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class FileSpecifier;
class FindFileInterface;

class IMGO_API ImageFormatCodec {
public:
    // Answer of isDecodableFile.
    enum FormatDecodability : int {
        Decodable = 0,
        RecognisedNotDecodable = 1,  // an unsupported variant of the format
        NotThisFormat = 2,
        DamagedFile = 3,  // of this format but damaged or cut short
    };
    // Answer of getFormatDecodabilityType.
    enum FormatType : int {
        RecognisedByContent = 0,
        WeakRecognition = 1,  // no reliable signature: asked after every other codec
    };

    virtual ~ImageFormatCodec() = default;
    // The codec interface version: 7.0 for every codec built with these headers.
    virtual void getApiVersionInfo(unsigned int& major, unsigned int& minor) const;
    virtual FormatType getFormatDecodabilityType() = 0;
    // Inspects the named file (and, through the finder, its side files); 2 for a
    // specifier that is not a readable path. May throw an IMGOException*.
    virtual FormatDecodability isDecodableFile(const FileSpecifier& file, FindFileInterface* finder) = 0;
    // True when the lower-case, single-byte extension (one leading '.' skipped) is
    // one of the codec's.
    virtual bool isExtensionMatch(const char* extension) const = 0;
};

}  // namespace Imgo
