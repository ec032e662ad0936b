// Imgo::ImageFormatCodec, the one object per raster format through which the
// framework recognises, opens and writes files, and its streaming second base.
#pragma once

#include "codec/codec_property.h"
#include "image/data_model.h"
#include "runtime/format_decodability.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class DataStreamInterface;
class FileSpecifier;
class FindFileInterface;
class ReadImageFileInterface;
class StringBuffer;
class WriteImageFileInterface;

// A codec keeps no per-file state: any number of read and write files may be open
// on it at once. Codecs are owned by the registry or their plug-in library and are
// never deleted by users. The order of the virtual operations is part of the
// interface that plug-in libraries implement; codecs append their own after
// isExtensionMatch.
// The answer of isDecodableFile, FormatDecodability, comes from the base.
class IMGO_API ImageFormatCodec : public FormatDecodabilityAnswers {
public:
    // Answer of codecCapability: bit value 2 means the codec writes.
    enum CodecCapability : int {
        Reads = 1,
        Writes = 2,
        ReadsAndWrites = 3,
    };
    // Answer of getFormatDecodabilityType.
    enum FormatType : int {
        RecognisedByContent = 0,
        WeakRecognition = 1,  // no reliable signature: asked after every other codec
    };
    // Answer of getFormatOrganization.
    enum FormatOrganization : int {
        SingleFile = 0,
        FileSet = 1,  // the read file lists its files through its closure set
    };
    // Answer of getFormatFrameType.
    enum FormatFrameType : int {
        IndependentFrames = 0,
        MipmapLevels = 2,  // the frames are the reduced levels of one texture
    };
    // Argument of isFormatFeature. Only the host asks 0 to 5; each codec lists the
    // values it answers true. The framework asks DataStreams alone.
    enum FormatFeature : int {
        HostFeature0 = 0,
        HostFeature1 = 1,
        HostFeature2 = 2,
        HostFeature3 = 3,
        HostFeature4 = 4,
        HostFeature5 = 5,
        DataStreams = 6,  // opens and writes streams through ImageFormatCodecStreamingInterface
    };

    virtual ~ImageFormatCodec() = default;
    // Codec major, codec minor and the three build numbers of the codec's version record.
    virtual void getLibVersionInfo(unsigned int& codecMajor, unsigned int& codecMinor, unsigned int& build1,
                                   unsigned int& build2, unsigned int& build3) const = 0;
    // The codec interface version: 7.0 for every codec built with these headers.
    virtual void getApiVersionInfo(unsigned int& major, unsigned int& minor) const;
    virtual CodecCapability codecCapability() = 0;
    // True when a new file of that name could be written: one is created exclusively
    // and removed again, so an existing file answers false and is left alone.
    virtual bool isValidFileName(const FileSpecifier& file) const;
    virtual FormatType getFormatDecodabilityType() = 0;
    virtual FormatOrganization getFormatOrganization() = 0;
    virtual FormatFrameType getFormatFrameType() = 0;
    virtual bool isFormatFeature(FormatFeature feature) const = 0;
    // For a standard identifier: whether the codec reports or accepts that property.
    // For Custom (0): whether name names one of the codec's own properties (null: false).
    virtual bool isSupportedProperty(FormatCodecPropertyInterface::PropertyIdentifier id,
                                     StringBuffer* name) const = 0;
    virtual int getNumExtensions() const = 0;
    // The user texts come from the resource texts; an extension index that is not
    // the codec's gives the text of index 0.
    virtual void getExtensionText(int index, StringBuffer& text) const = 0;
    virtual void getFormatName(StringBuffer& text) const = 0;
    virtual void getDescriptionText(StringBuffer& text) const = 0;
    virtual void getCopyrightText(StringBuffer& text) const = 0;
    // Inspects the named file (and, through the finder, which may be null, its side
    // files); 2 for a specifier that is not a readable path. May throw an IMGOException*.
    virtual FormatDecodability isDecodableFile(const FileSpecifier& file, FindFileInterface* finder) = 0;
    virtual bool isEncodableImage(const DataModelAttributes& model, Size size) const = 0;
    // A new read file owned by the caller, or null (or a FormatCodecException) when
    // the file cannot be opened. The first form looks for side files through the finder.
    virtual ReadImageFileInterface* openImage(const FileSpecifier* file, FindFileInterface& finder) const = 0;
    virtual ReadImageFileInterface* openImage(const FileSpecifier* file) const = 0;
    // A new write file bound to this codec (the output is attached with
    // setFileSpecifier); null for codecs that do not write.
    virtual WriteImageFileInterface* writeImage() const = 0;
    // A second, independent read file over the file of open: by default the codec
    // opens a copy of open's file specifier with the finder. Null for a null open.
    virtual ReadImageFileInterface* cloneOpenImage(const ReadImageFileInterface* open,
                                                   FindFileInterface& finder) const;
    // True when the lower-case, single-byte extension (one leading '.' skipped) is
    // one of the codec's.
    virtual bool isExtensionMatch(const char* extension) const = 0;
};

// Second base of codecs that read and write caller's streams; they answer
// isFormatFeature(DataStreams) true. The stream stays the caller's and must outlive
// the read or write file; no side files are looked for.
class IMGO_API ImageFormatCodecStreamingInterface {
public:
    virtual ~ImageFormatCodecStreamingInterface() = default;
    virtual ReadImageFileInterface* openImage(DataStreamInterface* stream) const = 0;
    virtual WriteImageFileInterface* writeImage(DataStreamInterface* stream) const = 0;
};

// What every codec shares, for codec classes (built-in and plug-in) to call.

// Reads the codec major, codec minor and the three build numbers of a version
// record ",api major,api minor,codec major,codec minor,build,build,build,class,marker":
// the five fields after the third comma, each read as a decimal number up to its
// comma (a field that is not a number reads 0, a missing one leaves 0).
IMGO_API void readCodecLibVersion(const char* record, unsigned int& codecMajor, unsigned int& codecMinor,
                                  unsigned int& build1, unsigned int& build2, unsigned int& build3);

// True when, after one optional leading '.', the extension begins with letters
// (compared exactly, so upper case never matches a lower-case letter; what follows
// them is not looked at). Null texts answer false.
IMGO_API bool extensionBeginsWith(const char* extension, const char* letters);

// The resource id of extension index: ids[index] for 0 <= index < count, else ids[0].
IMGO_API unsigned int extensionTextId(int index, const unsigned int* ids, int count);

// Loads a user text of the codec into text through ImgoResourceFinder.
IMGO_API bool loadCodecText(unsigned int id, StringBuffer& text);

}  // namespace Imgo
