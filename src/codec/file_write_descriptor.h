// Imgo::FileWriteDescriptor: writing one image through a chosen codec (output file
// or stream, frame description, properties, rows from a provider), its Rep and
// implementation, and the queries of which registered codecs can write an image.
#pragma once

#include "codec/codec_property.h"
#include "image/data_model.h"
#include "runtime/file_specifier.h"
#include "runtime/heap_operators.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace Imgo {

class DataStreamInterface;
class FileReadDescriptor;
class FileWriteDescriptorRep;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class RowProviderInterface;
class StringBuffer;
class WriteImageFileFrameInterface;
class WriteImageFileInterface;

// Use: construct with a codec, attach a file (setFileSpecifier) or a stream
// (setOutputStream), createImageFrame, set properties, check requiredPropertiesSet,
// writeImageFrame, closeFile. The codec must outlive the descriptor.
class IMGO_API FileWriteDescriptor {
public:
    explicit FileWriteDescriptor(const ImageFormatCodec* codec);
    virtual ~FileWriteDescriptor();
    FileWriteDescriptor(const FileWriteDescriptor&) = delete;
    FileWriteDescriptor& operator=(const FileWriteDescriptor&) = delete;
    // Releases the frame description and the write file (the codec finishes its file).
    virtual void closeFile();

    // Replaces the codec; a codec that writes gives a new write file.
    void setFormatCodec(const ImageFormatCodec* codec);
    const ImageFormatCodec* formatCodec() const;
    void getFileSpecifier(FileSpecifier& file) const;
    // False for an empty name, a codec that does not write, or a file the codec refuses.
    bool setFileSpecifier(const FileSpecifier& file);
    // The stream stays the caller's and must outlive the writing. Throws
    // FileDescriptorException "FileWriteDescriptorImp::setOutputStream **Codec not
    // compatible**" (code 4) when the codec does not write streams.
    void setOutputStream(DataStreamInterface* stream);
    // Describes the frame to write; a model and size the codec cannot write leave no
    // frame description (the property calls then answer false or null).
    void createImageFrame(const DataModel& model, Size size);
    bool requiredPropertiesSet() const;
    FormatCodecPropertySetIterator* newPropertySetIterator() const;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) const;
    FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) const;
    bool setProperty(const FormatCodecPropertyInterface* property);
    // Copies every property of the read descriptor's frame; the first one the codec
    // refuses resets the frame to the codec's defaults and the answer is false.
    bool setProperties(const FileReadDescriptor* source);
    // Consumes the provider (it is deleted in every case). The codec's status, or 0
    // without a frame description or when the progress callback stopped the write.
    int writeImageFrame(RowProviderInterface* rows);

    // codecs receives a new array, owned by the caller (delete[]), with one entry per
    // registered codec; its first count entries are the codecs that can write the
    // model at that size, in registration order.
    static void getCompatibleFormatCodecs(const DataModel* model, const Size& size, const ImageFormatCodec**& codecs,
                                          int& count);
    static bool isCompatibleFormatCodec(const ImageFormatCodec* codec, const DataModel* model, Size size);

    FileWriteDescriptorRep* rep() const { return rep_; }

private:
    FileWriteDescriptorRep* rep_;
};

// The operations behind the handle, in the order of the implementation's slots.
class IMGO_API FileWriteDescriptorRep {
public:
    virtual ~FileWriteDescriptorRep() = default;
    virtual void setFormatCodec(const ImageFormatCodec* codec) = 0;
    virtual const ImageFormatCodec* formatCodec() = 0;
    virtual void getFileSpecifier(FileSpecifier& file) = 0;
    virtual bool setFileSpecifier(const FileSpecifier& file) = 0;
    virtual void setOutputStream(DataStreamInterface* stream) = 0;
    virtual void createImageFrame(const DataModel& model, Size size) = 0;
    virtual bool requiredPropertiesSet() = 0;
    virtual FormatCodecPropertySetIterator* newPropertySetIterator() = 0;
    virtual FormatCodecPropertyInterface* getProperty(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) = 0;
    virtual bool setProperty(const FormatCodecPropertyInterface* property) = 0;
    virtual bool setProperties(const FileReadDescriptor* source) = 0;
    virtual int writeImageFrame(RowProviderInterface* rows) = 0;
    virtual void closeFile() = 0;
};

class IMGO_API FileWriteDescriptorImp : public FileWriteDescriptorRep, public HeapOperators {
public:
    FileWriteDescriptorImp();
    ~FileWriteDescriptorImp() override;
    FileWriteDescriptorImp(const FileWriteDescriptorImp&) = delete;
    FileWriteDescriptorImp& operator=(const FileWriteDescriptorImp&) = delete;

    void setFormatCodec(const ImageFormatCodec* codec) override;
    const ImageFormatCodec* formatCodec() override;
    void getFileSpecifier(FileSpecifier& file) override;
    bool setFileSpecifier(const FileSpecifier& file) override;
    void setOutputStream(DataStreamInterface* stream) override;
    void createImageFrame(const DataModel& model, Size size) override;
    bool requiredPropertiesSet() override;
    FormatCodecPropertySetIterator* newPropertySetIterator() override;
    FormatCodecPropertyInterface* getProperty(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(FormatCodecPropertyInterface::PropertyIdentifier id) override;
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    bool setProperties(const FileReadDescriptor* source) override;
    int writeImageFrame(RowProviderInterface* rows) override;
    void closeFile() override;

private:
    void deleteFrame();

    const ImageFormatCodec* codec_ = nullptr;
    FileSpecifier file_;
    DataStreamInterface* stream_ = nullptr;
    WriteImageFileInterface* writeFile_ = nullptr;
    WriteImageFileFrameInterface* frame_ = nullptr;
    int streamFlag_ = 0;
};

}  // namespace Imgo
