// CCITTDecoder: decodes CCITT Group 3 and Group 4 fax streams (T.4, T.6)
// into 1-bit rows; DecodeBlockStream serves a memory block as its input.
#pragma once

#include "codec/data_stream.h"

// Read-only stream over a caller's memory block (not copied, not owned).
class DecodeBlockStream : public Imgo::DataStreamInterface {
public:
    DecodeBlockStream(const void* data, int size);
    ~DecodeBlockStream() override;
    // Copies min(bytes, size - position) bytes; bytesRead is 0 when nothing is left
    // or the stream is not open.
    void read(int bytes, unsigned char* buffer, int& bytesRead) override;
    bool write(int bytes, const unsigned char* buffer) override;
    // Only Read, and only once until close.
    bool open(int mode) override;
    bool rewind() override;
    void close() override;

    // The decoder reads the block in place: the bytes not yet read, and a way to
    // mark some of them read.
    const unsigned char* remaining(int& bytes) const;
    void skip(int bytes);

private:
    const unsigned char* data_;
    int size_;
    int position_ = 0;
    int mode_ = 0;
};

class CCITTDecoder {
public:
    // Modes of setup.
    enum Mode : int { ModifiedHuffman = 0, Group3OneD = 1, Group3TwoD = 2, Group4 = 3 };
    // Options of mode 0: align each row to a byte, or else to 16 bits of input.
    enum Option : int { AlignRowToByte = 0x10, AlignRowToWord = 0x100 };

    static CCITTDecoder* construct();
    virtual ~CCITTDecoder();

    // msbFirst non-zero: the first code bit is the most significant bit of a byte.
    virtual void setup(int mode, int msbFirst, int options, int width) = 0;
    virtual bool decodeBlock(const void* data, int size, void* output, int outputBytes) = 0;
    // The stream is borrowed; it must stay open while decode runs.
    virtual void start(Imgo::DataStreamInterface* stream) = 0;
    // Fills outputBytes with rows of (width + 7) / 8 bytes (black 1, first pixel
    // in the high bit). False when the data ended first; throws IMGOException*
    // "Bad code word in <table> at scanline (x <position>)" on a bad code.
    virtual bool decode(void* output, int outputBytes) = 0;
};
