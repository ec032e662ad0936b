// The PNG layer's byte source and sink over the toolkit's data streams, so that the
// codec reads and writes files (through FormatStreamIo) and callers' streams alike.
#pragma once

#include "codec/data_stream.h"
#include "codecs/png/png_stream.h"

// Reads through a data stream that is open for reading. The stream's end (-1) is
// reported as the end of the data; an exception from the stream is deleted and
// reported as a failed read, since libpng calls the source from C frames.
class PngDataStreamSource final : public PngSource {
public:
    explicit PngDataStreamSource(Imgo::DataStreamInterface* stream) : stream_(stream) {}
    long read(unsigned char* buffer, long size) noexcept override;
    // Only seekable streams move.
    bool seek(std::uint64_t offset) noexcept override;
    // Known only for seekable streams.
    std::uint64_t bytesLeft() noexcept override;

private:
    Imgo::DataStreamInterface* stream_;
};

// Writes through a data stream that is open for writing. A refused write (a full disk
// included) answers false, and so does close when the stream could not hand its pending
// bytes on (its rewind, which for a writing stream is the flush). The stream is closed,
// never deleted.
class PngDataStreamSink final : public PngSink {
public:
    explicit PngDataStreamSink(Imgo::DataStreamInterface* stream) : stream_(stream) {}
    bool write(const unsigned char* data, std::size_t size) noexcept override;
    bool flush() noexcept override;
    bool close() noexcept override;

private:
    Imgo::DataStreamInterface* stream_;
    bool failed_ = false;
    bool closed_ = false;
};
