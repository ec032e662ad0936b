// Internals shared by the JPEG reader and writer: the layer's byte source and sink over
// a toolkit stream, and one decoding input (stream, source, decoder).
#pragma once

#include <memory>

#include "codec/data_stream.h"
#include "codec/format_stream_io.h"
#include "codecs/jfif/jfif_file.h"

// Reads a toolkit stream for libjpeg: its end is 0, an exception -1 (never thrown on).
class JfifStreamSource final : public JfifSource {
public:
    explicit JfifStreamSource(Imgo::DataStreamInterface* stream) : stream_(stream) {}
    long read(unsigned char* buffer, long size) noexcept override;

private:
    Imgo::DataStreamInterface* stream_;
};

class JfifStreamSink final : public JfifSink {
public:
    explicit JfifStreamSink(Imgo::DataStreamInterface* stream) : stream_(stream) {}
    bool write(const unsigned char* data, std::size_t size) noexcept override;

private:
    Imgo::DataStreamInterface* stream_;
};

// A stream being decoded: the file the input opened (or the caller's stream), the source
// over it and the decoder, its header read.
class JfifInput {
public:
    JfifInput(std::unique_ptr<FormatStreamIo> owned, Imgo::DataStreamInterface* stream);
    ~JfifInput();
    JfifInput(const JfifInput&) = delete;
    JfifInput& operator=(const JfifInput&) = delete;

    JfifDecoder& decoder() { return *decoder_; }

private:
    std::unique_ptr<FormatStreamIo> owned_;
    JfifStreamSource source_;
    std::unique_ptr<JfifDecoder> decoder_;
};
