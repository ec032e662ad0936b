// RunTimeInterface: the one object through which the toolkit reaches the
// operating system (locks, events, memory, files, asynchronous I/O, text).
#pragma once

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

class FileSpecifier;
class FileIOTicket;
class TileHeap;
class MutexLock;
class ReadManyWriteOneLock;
class Event;
class MemoryAllocatorInterface;
class FixedBlockHeapCreatorInterface;

// The session gets one from createPosixRunTime() as an early step of its constructor, takes its
// locks, allocators and heap creator from it, and hands it to the rest of the toolkit through
// runTime().
class IMGO_API RunTimeInterface {
public:
    // Virtual because the session deletes its runtime through this base class.
    virtual ~RunTimeInterface() = default;
    virtual double hypot(double a, double b) = 0;
    virtual ReadManyWriteOneLock* newReadManyWriteOneLock() = 0;
    // The caller owns the lock. The session deletes its two after the runtime itself, so a lock
    // must not depend on the object that made it.
    virtual MutexLock* newMutexLock() = 0;
    virtual Event* newEvent() = 0;
    virtual bool physicalMemory(unsigned& totalKB, unsigned& availableKB) = 0;
    virtual TileHeap* newTileHeap(unsigned unitKB, unsigned capacityUnits) = 0;
    virtual unsigned long long freeDiskSpace(const StringBuffer& path) = 0;
    virtual int openFileForRead(const FileSpecifier* file) = 0;
    virtual int createFileForWrite(const FileSpecifier* file) = 0;
    virtual int createTemporaryFile(const FileSpecifier* file) = 0;
    virtual long long setFileSize(int fileId, long long bytes) = 0;
    virtual void closeFile(int fileId) = 0;
    // bytes is an unsigned int while offset is 64-bit, so a transfer can start far past the
    // largest size one call can move.
    virtual FileIOTicket* readAsync(void* buffer, unsigned bytes, unsigned long long offset, int fileId) = 0;
    virtual FileIOTicket* writeAsync(void* buffer, unsigned bytes, unsigned long long offset, int fileId) = 0;
    virtual void releaseTicket(FileIOTicket* ticket) = 0;
    virtual void convertString(const StringBuffer& from, StringBuffer& to, StringBuffer::CharacterType type) = 0;
    virtual void toWideString(const StringBuffer& from, StringBuffer& to) = 0;
    virtual int multiByteStringBytes(const unsigned char* text) = 0;
    virtual void assertionFailed(const char* expression, const char* file, unsigned line) = 0;
    // The reserved entries hold positions in the virtual table: removing or reordering them would
    // shift the functions after them for callers already built.
    virtual void reserved20() = 0;
    virtual int reserved21() = 0;
    virtual int reserved22() = 0;
    virtual void reserved23() = 0;
    virtual bool isLoggingEnabled() = 0;
    // The session starts with these three defaults and does not delete them.
    virtual MemoryAllocatorInterface* defaultMemoryAllocator() = 0;
    virtual MemoryAllocatorInterface* defaultLargeMemoryAllocator() = 0;
    virtual FixedBlockHeapCreatorInterface* defaultFixedBlockHeapCreator() = 0;
};

}  // namespace Imgo
