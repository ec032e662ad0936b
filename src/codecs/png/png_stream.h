// Byte sources and sinks of the PNG format layer: the small read/seek and write/close
// interfaces libpng's callbacks use, with file-descriptor and memory implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the PNG reader takes its bytes from. The codec adapter backs it with a toolkit
// data stream; implementations must not throw (libpng calls them from C frames).
class PngSource {
public:
    virtual ~PngSource() = default;
    // Reads up to size bytes: the count delivered, 0 at the end, -1 on a failure.
    virtual long read(unsigned char* buffer, long size) noexcept = 0;
    // Moves to an absolute byte offset; false when the source cannot.
    virtual bool seek(std::uint64_t offset) noexcept = 0;
    // Bytes from the current position to the end; UINT64_MAX when the source cannot tell.
    virtual std::uint64_t bytesLeft() noexcept { return UINT64_MAX; }
};

// Where the PNG writer puts its bytes. Must not throw; a false answer is a failed write.
class PngSink {
public:
    virtual ~PngSink() = default;
    virtual bool write(const unsigned char* data, std::size_t size) noexcept = 0;
    // Hands every pending byte to the destination.
    virtual bool flush() noexcept { return true; }
    // Flushes and releases the destination; false when anything pending was lost.
    virtual bool close() noexcept { return flush(); }
};

// A file read through its own buffer.
class PngFileSource final : public PngSource {
public:
    // Null when the path cannot be opened for reading.
    static std::unique_ptr<PngFileSource> open(const std::string& utf8Path);
    ~PngFileSource() override;
    PngFileSource(const PngFileSource&) = delete;
    PngFileSource& operator=(const PngFileSource&) = delete;

    long read(unsigned char* buffer, long size) noexcept override;
    bool seek(std::uint64_t offset) noexcept override;
    std::uint64_t bytesLeft() noexcept override;

private:
    explicit PngFileSource(int descriptor);

    int descriptor_;
    std::vector<unsigned char> buffer_;
    std::size_t position_ = 0;  // next byte of buffer_ to deliver
    std::size_t filled_ = 0;    // bytes of buffer_ holding file data
};

// Bytes the caller keeps alive for the source's lifetime.
class PngMemorySource final : public PngSource {
public:
    PngMemorySource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    long read(unsigned char* buffer, long size) noexcept override;
    bool seek(std::uint64_t offset) noexcept override;
    std::uint64_t bytesLeft() noexcept override { return size_ - position_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A file written through its own buffer. Every write failure (a full disk included)
// makes write, flush or close answer false.
class PngFileSink final : public PngSink {
public:
    // Creates a new file exclusively (an existing file is never touched); null on failure.
    static std::unique_ptr<PngFileSink> create(const std::string& utf8Path);
    // Takes over an open descriptor, which close() or destruction closes.
    static std::unique_ptr<PngFileSink> adopt(int descriptor);
    ~PngFileSink() override;
    PngFileSink(const PngFileSink&) = delete;
    PngFileSink& operator=(const PngFileSink&) = delete;

    bool write(const unsigned char* data, std::size_t size) noexcept override;
    bool flush() noexcept override;
    bool close() noexcept override;

private:
    explicit PngFileSink(int descriptor);
    bool writeAll(const unsigned char* data, std::size_t size) noexcept;

    int descriptor_;
    std::vector<unsigned char> buffer_;
    std::size_t pending_ = 0;
    bool failed_ = false;
};

// Collects the bytes in memory.
class PngMemorySink final : public PngSink {
public:
    bool write(const unsigned char* data, std::size_t size) noexcept override;
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    std::vector<unsigned char>& bytes() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};
