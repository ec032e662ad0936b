// CCITTEncoder: codes 1-bit rows as CCITT fax streams (modified Huffman,
// Group 3 one- and two-dimensional, Group 4) into a caller's buffer.
#pragma once

class CCITTEncoder {
public:
    // Modes as for CCITTDecoder.
    enum Mode : int { ModifiedHuffman = 0, Group3OneD = 1, Group3TwoD = 2, Group4 = 3 };
    enum Option : int {
        FillBeforeEol = 0x1,   // end-of-line codes end on a byte boundary
        AlignRows = 0x10,      // (or 0x100) one-dimensional rows start on 16-bit boundaries
        AlignRowsAlternate = 0x100,  // the same alignment
        NoEol = 0x1000,        // no end-of-line code before rows (modes 0 to 2)
    };

    static CCITTEncoder* construct();
    virtual ~CCITTEncoder();

    virtual void setup(int mode, int fillOrder, int options, int width) = 0;
    // Codes every row of the input and the end sequence; false when the output overflowed.
    virtual bool encodeBlock(const void* input, int inputBytes, void* output, int capacity, int& written) = 0;
    virtual void start(void* output, int capacity) = 0;
    // Back to the buffer start; answers it.
    virtual void* rewindOutput() = 0;
    // Rows of (width + 7) / 8 bytes, black 1, first pixel in the high bit.
    virtual bool encodeRows(const void* input, int inputBytes, int& written) = 0;
    virtual void finish(int& written) = 0;
};
