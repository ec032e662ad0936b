// IMGOSession: the process-wide session through which every part of the toolkit
// finds the runtime layer, the paging system, the allocators and the registered
// codecs, and IMGOSettingsInterface, the face of it that the host configures.
#pragma once

#include <atomic>

#include "runtime/format_decodability.h"
#include "runtime/imgo_api.h"
#include "runtime/locked_slot_array.h"

namespace Imgo {

class AddPagingVolumeInterface;
class DelayLoadPageSystem;
class DirectReadPagingSystem;
class FileSpecifier;
class FindFileInterface;
class FixedBlockAllocatorInterface;
class FixedBlockHeapCreatorInterface;
class FormatCodecApiVersionInterface;
class GlobalCleanupInterface;
class IMGOSession;
class Image;
class ImageFormatCodec;
class ImageRep;
class JobManager;
class MemoryAllocatorInterface;
class MutexLock;
class NoOpProgressCallback;
class PagingSystemInterface;
class ProgressCallbackInterface;
class RunTimeInterface;
class TemporaryFilePagingSystemInterface;

}  // namespace Imgo

// Creates the process's session (or returns the existing one, ignoring the
// arguments): the first paging volume goes on the given file. Null when the
// session cannot be made, for instance when the paging file cannot be created.
IMGO_API Imgo::IMGOSession* newIMGOSession(const Imgo::FileSpecifier& pagingFile, long long volumeSize);
// Deletes the process's session, if any; cleanup objects still find it while they run.
IMGO_API void deleteIMGOSession();

namespace Imgo {

// The host's settings of the session; setters return the previous value unless
// said otherwise.
class IMGO_API IMGOSettingsInterface {
public:
    // bytes 0 asks for the default size (75% of the file's disk's free space).
    virtual bool addPagingVolume(const FileSpecifier& file, int bytes) = 0;
    // Returns the new read-ahead capacity in 16 KB units.
    virtual int setReadAheadMemory(int kilobytes) = 0;
    virtual int readAheadMemory() = 0;
    virtual bool isCompatibleCodecApi(const FormatCodecApiVersionInterface* version) = 0;
    virtual bool registerFormatCodec(const ImageFormatCodec* codec) = 0;
    virtual int numFormatCodecs() = 0;
    virtual const ImageFormatCodec* formatCodec(int index) = 0;
    // The session owns the installed finder; the previous one goes back to the caller.
    virtual FindFileInterface* setFindFileInterface(FindFileInterface* finder) = 0;
    virtual AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* source) = 0;
    // Null installs the default callback; the previous one may be the default object.
    virtual ProgressCallbackInterface* setProgressCallback(ProgressCallbackInterface* callback) = 0;
    // Only while no image is registered; otherwise throws "Must be called before loading any images".
    virtual int setPagingMode(int mode) = 0;
    virtual int pagingMode() = 0;
    virtual void disableDirectTileReads(bool disable) = 0;
    virtual bool directTileReadsEnabled() = 0;
    virtual void setFileRetentionMode(int mode) = 0;
    virtual int fileRetentionMode() = 0;
    virtual void clearTileCache(const Image& image) = 0;
    virtual void getVersion(unsigned int& v1, unsigned int& v2, unsigned int& v3, unsigned int& v4, unsigned int& v5,
                            unsigned int& v6, unsigned int& v7) = 0;
    // A null allocator or creator is refused: the current one stays and is returned.
    virtual MemoryAllocatorInterface* setMemoryAllocator(MemoryAllocatorInterface* allocator) = 0;
    virtual MemoryAllocatorInterface* setLargeMemoryAllocator(MemoryAllocatorInterface* allocator) = 0;
    virtual FixedBlockHeapCreatorInterface* setFixedBlockHeapCreator(FixedBlockHeapCreatorInterface* creator) = 0;

protected:
    // The host cannot delete the session through this interface.
    virtual ~IMGOSettingsInterface() = default;
};

class IMGO_API IMGOSession : public IMGOSettingsInterface {
public:
    static constexpr unsigned int kCodecApiMajorVersion = 7;

    // The process's session; throws IMGOSettingsException (as IMGOException*)
    // "Session probably not initialized correctly if at all." when there is none.
    static IMGOSession* instance();
    // The process's session or null; never throws.
    static IMGOSession* instanceIfAny();

    // Settings.
    bool addPagingVolume(const FileSpecifier& file, int bytes) override;
    int setReadAheadMemory(int kilobytes) override;
    int readAheadMemory() override;
    bool isCompatibleCodecApi(const FormatCodecApiVersionInterface* version) override;
    bool registerFormatCodec(const ImageFormatCodec* codec) override;
    int numFormatCodecs() override;
    const ImageFormatCodec* formatCodec(int index) override;
    FindFileInterface* setFindFileInterface(FindFileInterface* finder) override;
    AddPagingVolumeInterface* setAddPagingVolumeInterface(AddPagingVolumeInterface* source) override;
    ProgressCallbackInterface* setProgressCallback(ProgressCallbackInterface* callback) override;
    int setPagingMode(int mode) override;
    int pagingMode() override;
    void disableDirectTileReads(bool disable) override;
    bool directTileReadsEnabled() override;
    void setFileRetentionMode(int mode) override;
    int fileRetentionMode() override;
    void clearTileCache(const Image& image) override;
    void getVersion(unsigned int& v1, unsigned int& v2, unsigned int& v3, unsigned int& v4, unsigned int& v5,
                    unsigned int& v6, unsigned int& v7) override;
    MemoryAllocatorInterface* setMemoryAllocator(MemoryAllocatorInterface* allocator) override;
    MemoryAllocatorInterface* setLargeMemoryAllocator(MemoryAllocatorInterface* allocator) override;
    FixedBlockHeapCreatorInterface* setFixedBlockHeapCreator(FixedBlockHeapCreatorInterface* creator) override;

    // The largest single buffer a codec may take for a whole decoded image (an interlaced
    // PNG, say); a file that would need more is refused as corrupt. 2 GiB at first.
    // Returns the previous value.
    unsigned long long setDecodeBufferLimit(unsigned long long bytes);
    unsigned long long decodeBufferLimit() const { return decodeBufferLimit_.load(std::memory_order_relaxed); }

    // The rest of the toolkit.
    RunTimeInterface* runTime() const { return runTime_; }
    JobManager* jobManager() const { return jobManager_; }
    // The lock under which locks made on demand are created.
    MutexLock* lazyCreationLock() const { return lazyCreationLock_; }

    void* allocateMemory(unsigned int bytes);
    void freeMemory(void* block);
    MemoryAllocatorInterface* memoryAllocator() const { return generalAllocator_.load(std::memory_order_acquire); }
    MemoryAllocatorInterface* largeMemoryAllocator() const { return largeAllocator_.load(std::memory_order_acquire); }
    FixedBlockHeapCreatorInterface* fixedBlockHeapCreator() const { return heapCreator_.load(std::memory_order_acquire); }
    // Fills an empty slot with a fixed-block allocator of the current creator; a
    // filled slot is left as it is.
    void fixedBlockAllocator(unsigned int blockSize, FixedBlockAllocatorInterface*& slot);

    // Image bodies that are ImageImps are registered while they live.
    void registerImage(ImageRep* body);
    void unregisterImage(ImageRep* body);
    ImageRep* registeredImage(int n);
    int numRegisteredImages();
    // Calls visit on every registered body, in registry order, under the registry's
    // lock (so no body can be unregistered and deleted meanwhile).
    void forEachRegisteredImage(void (*visit)(ImageRep* body, void* context), void* context);
    // The session owns the object from then on.
    void registerGlobalCleanup(GlobalCleanupInterface* cleanup);

    // Throws SystemException "Invalid Page Volume" when there is none.
    TemporaryFilePagingSystemInterface* pagingSystem();
    // The paging systems that read tiles from image files, made on first use by the
    // image model (which defines these two).
    DelayLoadPageSystem* delayLoadPagingSystem();
    DirectReadPagingSystem* directReadPagingSystem();

    FindFileInterface* findFileInterface() const { return finder_; }
    // Never null.
    ProgressCallbackInterface* progressCallback() const;
    // True when a callback other than the default is installed.
    bool hasProgressCallback() const;
    void clearTileCaches();

    // The codec that reads a file: extension pass, content pass, then the codecs
    // without a reliable signature, asked twice. found is written only when a codec
    // is chosen.
    // The answer is an ImageFormatCodec::FormatDecodability (the codec takes the type
    // from FormatDecodabilityAnswers).
    FormatDecodabilityAnswers::FormatDecodability findFormatCodec(const FileSpecifier& file,
                                                                  const ImageFormatCodec*& found);
    // A plain path whose file exists and may be opened for reading.
    bool isReadableFile(const FileSpecifier& file);
    // The file-reference readers; a specifier that is not a reference has no components here.
    bool extractFileReference(const FileSpecifier& reference, int component, FileSpecifier& file, int& frame);
    int numComponentsInReference(const FileSpecifier& reference);
    int formatCodecCapacity();

protected:
    IMGOSession(const FileSpecifier& pagingFile, long long volumeSize);
    ~IMGOSession() override;
    IMGOSession(const IMGOSession&) = delete;
    IMGOSession& operator=(const IMGOSession&) = delete;

    // Makes a session the process's one (null clears it).
    static void publishInstance(IMGOSession* session);

private:
    friend IMGOSession* ::newIMGOSession(const Imgo::FileSpecifier& pagingFile, long long volumeSize);
    friend void ::deleteIMGOSession();

    TemporaryFilePagingSystemInterface* pagingSystem_ = nullptr;
    std::atomic<PagingSystemInterface*> delayLoadPagingSystem_{nullptr};
    std::atomic<PagingSystemInterface*> directReadPagingSystem_{nullptr};
    const ImageFormatCodec** codecs_ = nullptr;
    int numCodecs_ = 0;
    int codecCapacity_ = 0;
    FindFileInterface* finder_ = nullptr;
    AddPagingVolumeInterface* addVolume_ = nullptr;
    std::atomic<ProgressCallbackInterface*> progressCallback_{nullptr};
    NoOpProgressCallback* defaultProgressCallback_ = nullptr;
    RunTimeInterface* runTime_ = nullptr;
    JobManager* jobManager_ = nullptr;
    LockedSlotArray images_;
    LockedSlotArray cleanups_;
    int fileRetentionMode_ = 1;
    std::atomic<unsigned long long> decodeBufferLimit_{2ull << 30};
    int pagingMode_ = 0;
    MutexLock* sessionLock_ = nullptr;
    MutexLock* lazyCreationLock_ = nullptr;
    std::atomic<FixedBlockHeapCreatorInterface*> heapCreator_{nullptr};
    std::atomic<MemoryAllocatorInterface*> largeAllocator_{nullptr};
    std::atomic<MemoryAllocatorInterface*> generalAllocator_{nullptr};
    bool directTileReadsDisabled_ = false;
    bool constructed_ = false;
};

// Clears the tile caches of every registered image; does nothing without a session.
IMGO_API void hackClearImgoTileCacheForApplyAffine();

}  // namespace Imgo
