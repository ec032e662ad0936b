// The CCITT fax encoder: runs are found a word at a time and coded with the
// T.4 run codes and the two-dimensional mode codes.
#include "codec/ccitt_encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "codec/ccitt_tables.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

// Codes packed 1-bit rows into a caller's buffer as fax data. setup fixes the mode and options,
// start attaches the buffer and clears the state, encodeRows may then run several times, and
// finish ends the stream; encodeBlock does all but setup in one call. Rows are measured with
// findChange, and the resulting codes go through putBits, which gathers them into bytes for
// putByte. A partly filled byte and, in the two-dimensional modes, the previous row are carried
// from call to call. Running out of room sets a flag that lasts until the next start.
CCITTEncoder::~CCITTEncoder() = default;

namespace {

using namespace ccitt;

inline int pixel(const unsigned char* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// First position at or after `from` (below `width`) whose pixel is not `colour`; width if none.
int findChange(const unsigned char* row, int from, int width, int colour)
{
    int x = from;
    const unsigned char same = colour ? 0xFF : 0x00;
    // The partial first byte bit by bit, then whole bytes (eight at a time), then the tail.
    while (x < width && (x & 7)) {
        if (pixel(row, x) != colour)
            return x;
        ++x;
    }
    const uint64_t sameWord = colour ? ~uint64_t{0} : 0;
    while (x + 64 <= width) {
        uint64_t word;
        // memcpy, because the row need not be aligned to 8 bytes. Both values compared with have
        // eight equal bytes, so the byte order of the machine does not matter.
        std::memcpy(&word, row + (x >> 3), 8);
        if (word != sameWord)
            break;
        x += 64;
    }
    while (x + 8 <= width && row[x >> 3] == same)
        x += 8;
    if (x + 8 <= width) {
        const unsigned diff = static_cast<unsigned>(row[x >> 3] ^ same);
        // diff is not zero, since the loop above stopped on a differing byte. For white and a byte
        // of 0x10, clz gives 27, so the change is at x + 3.
        return x + __builtin_clz(diff) - 24;
    }
    while (x < width && pixel(row, x) == colour)
        ++x;
    return x;
}

class Encoder final : public CCITTEncoder {
public:
    void setup(int mode, int fillOrder, int options, int width) override;
    bool encodeBlock(const void* input, int inputBytes, void* output, int capacity, int& written) override;
    void start(void* output, int capacity) override;
    void* rewindOutput() override;
    bool encodeRows(const void* input, int inputBytes, int& written) override;
    void finish(int& written) override;

private:
    void putBits(uint32_t bits, int length);
    void putByte(unsigned char byte);
    void flushPartial();
    void putRun(int run, int colour);
    void putEol(int tag);
    void encodeRow1D(const unsigned char* row);
    void encodeRow2D(const unsigned char* row);
    void reverseFrom(int from);

    int mode_ = 3;
    int fillOrder_ = 1;
    int width_ = 0;
    int bytesPerRow_ = 0;
    bool twoDimensional_ = false;
    bool fillBeforeEol_ = false;
    bool noEol_ = false;
    bool alignRows_ = false;
    bool error_ = false;

    unsigned char* output_ = nullptr;
    int capacity_ = 0;
    // Write index, which returns to 0 on overflow, while count_ goes on counting bytes.
    int position_ = 0;
    int count_ = 0;
    int rowCounter_ = 0;

    unsigned partial_ = 0;
    // Unused low bits of partial_: codes enter from the high end, and 8 means that nothing is
    // pending.
    int freeBits_ = 8;
    bool nextRow2D_ = false;
    int k_ = 1;
    int maxK_ = 2;
    std::vector<unsigned char> reference_;
};

void Encoder::setup(int mode, int fillOrder, int options, int width)
{
    mode_ = std::clamp(mode, 0, 3);
    fillOrder_ = fillOrder;
    width_ = std::max(width, 0);
    bytesPerRow_ = static_cast<int>((static_cast<long long>(width_) + 7) / 8);
    twoDimensional_ = mode_ >= 2;
    fillBeforeEol_ = (options & FillBeforeEol) != 0;
    noEol_ = (options & NoEol) != 0;
    alignRows_ = (options & (AlignRows | AlignRowsAlternate)) != 0;
    try {
        // Only the two-dimensional modes compare with the previous row, so the others keep no
        // copy.
        reference_.assign(twoDimensional_ ? static_cast<size_t>(bytesPerRow_) : 0, 0);
    } catch (const std::bad_alloc&) {
        width_ = bytesPerRow_ = 0;
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
}

void Encoder::start(void* output, int capacity)
{
    output_ = static_cast<unsigned char*>(output);
    capacity_ = output_ ? std::max(capacity, 0) : 0;
    position_ = 0;
    count_ = 0;
    error_ = false;
    partial_ = 0;
    freeBits_ = 8;
    rowCounter_ = 0;
    k_ = 1;
    maxK_ = 2;
    // In Group3TwoD the first row after start is one-dimensional, as it has no predecessor.
    nextRow2D_ = mode_ == Group4;
    // The first two-dimensional row of Group 4 is coded against an all-white one, just as
    // Decoder::start assumes.
    std::fill(reference_.begin(), reference_.end(), 0);
}

void* Encoder::rewindOutput()
{
    // Only the output position goes back. The pending bits, the reference row and the error flag
    // stay, so coding continues into the emptied buffer.
    position_ = 0;
    count_ = 0;
    return output_;
}

void Encoder::reverseFrom(int from)
{
    if (fillOrder_ == 1)
        return;
    for (int i = from; i < position_; ++i)
        output_[i] = reversedBits[output_[i]];
}

void Encoder::putByte(unsigned char byte)
{
    if (position_ >= capacity_) {
        // Overflow: the buffer is unusable; keep writing inside it so nothing runs past.
        if (!error_)
            reverseFrom(0);
        // Stays set until start, and encodeRows, finish and encodeBlock then report 0 bytes.
        error_ = true;
        position_ = 0;
        if (capacity_ == 0)
            return;
    }
    output_[position_++] = byte;
    ++count_;
}

void Encoder::putBits(uint32_t bits, int length)
{
    while (length > 0) {
        const int take = std::min(length, freeBits_);
        // Takes the highest bits not yet sent: with 3 bits free, 0x35 of length 8 first gives 001
        // to finish the byte, then 10101 to begin the next.
        const unsigned chunk = (bits >> (length - take)) & ((1u << take) - 1);
        partial_ |= chunk << (freeBits_ - take);
        freeBits_ -= take;
        length -= take;
        if (freeBits_ == 0) {
            putByte(static_cast<unsigned char>(partial_));
            partial_ = 0;
            freeBits_ = 8;
        }
    }
}

void Encoder::flushPartial()
{
    if (freeBits_ != 8) {
        putByte(static_cast<unsigned char>(partial_));
        partial_ = 0;
        freeBits_ = 8;
    }
}

void Encoder::putRun(int run, int colour)
{
    // 2560 is the longest make-up code, so it is repeated for longer runs, while 2560 to 2623 are
    // left to the branch below. A run of 5200 becomes 2560, 2560, 64 and 16.
    while (run >= 2560 + 64) {
        const Code code = extendedMakeupCodes[12];
        putBits(code.bits, code.length);
        run -= 2560;
    }
    if (run >= 64) {
        const int makeup = run & ~63;
        // Run 2000 gives a makeup of 1984, which is entry 3 of the extended codes, and leaves 16.
        const Code code = makeup <= 1728 ? makeupCodes[colour][makeup / 64 - 1] : extendedMakeupCodes[(makeup - 1792) / 64];
        putBits(code.bits, code.length);
        run -= makeup;
    }
    // Sent even for a rest of 0, because readRun ends a run only at a terminating code.
    const Code code = terminatingCodes[colour][run];
    putBits(code.bits, code.length);
}

void Encoder::putEol(int tag)
{
    if (fillBeforeEol_) {
        // Zero fill so that the 12-bit code ends on a byte boundary.
        const int used = 8 - freeBits_;
        // With 3 bits used, 15 % 8 is 7 and the fill is 1, so 3 + 1 + 12 makes 16 bits. A tag bit
        // comes after the boundary.
        const int fill = (8 - (used + 12) % 8) % 8;
        putBits(0, fill);
    }
    putBits(1, 12);
    if (tag >= 0)
        putBits(static_cast<uint32_t>(tag), 1);
}

void Encoder::encodeRow1D(const unsigned char* row)
{
    int x = 0;
    int colour = 0;
    while (x < width_) {
        // If the first pixel is black, next is 0 and a white run of 0 is sent, since each row is
        // read as starting with white.
        const int next = findChange(row, x, width_, colour);
        putRun(next - x, colour);
        x = next;
        colour ^= 1;
    }
    if (width_ == 0)
        putRun(0, 0);
}

void Encoder::encodeRow2D(const unsigned char* row)
{
    const unsigned char* ref = reference_.data();
    const int width = width_;
    int a0 = 0;
    int colour = 0;
    int a1 = pixel(row, 0) ? 0 : findChange(row, 0, width, 0);
    int b1 = pixel(ref, 0) ? 0 : findChange(ref, 0, width, 0);
    for (;;) {
        const int b2 = b1 >= width ? width : findChange(ref, b1, width, pixel(ref, b1));
        // The reference run from b1 to b2 ends before the current row changes, so it has no
        // counterpart here and is passed over; colour stays as it is.
        if (b2 < a1) {
            putBits(0x1, 4);  // pass
            a0 = b2;
        } else {
            const int delta = a1 - b1;
            if (delta >= -3 && delta <= 3) {
                static const Code vertical[7] = {{0x2, 7}, {0x2, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x3, 6}, {0x3, 7}};
                // a1 = 10 and b1 = 12 give a delta of -2 and so entry 1, the code 000010.
                const Code code = vertical[delta + 3];
                putBits(code.bits, code.length);
                a0 = a1;
                colour ^= 1;
            } else {
                const int a2 = a1 >= width ? width : findChange(row, a1, width, colour ^ 1);
                putBits(0x1, 3);  // horizontal
                putRun(a1 - a0, colour);
                putRun(a2 - a1, colour ^ 1);
                // Two runs bring the colour back to what it was, so it is not flipped.
                a0 = a2;
            }
        }
        if (a0 >= width)
            break;
        a1 = findChange(row, a0, width, colour);
        // b1: the first change on the reference row after a0 to the colour opposite a0's.
        b1 = findChange(ref, a0, width, colour ^ 1);
        // The search before this skips pixels that already have the opposite colour, as their
        // change is not right of a0. This one finds where the next run of the current colour ends,
        // so b1 lies strictly right of a0, the rule decodeRow2D follows too.
        b1 = b1 >= width ? width : findChange(ref, b1, width, colour);
    }
}

bool Encoder::encodeRows(const void* input, int inputBytes, int& written)
{
    written = 0;
    const int startPosition = position_;
    const int startCount = count_;
    if (!output_ || bytesPerRow_ <= 0) {
        return !error_ && inputBytes <= 0;
    }
    const unsigned char* row = static_cast<const unsigned char*>(input);
    // A trailing piece shorter than a row is not coded.
    const int rows = input ? std::max(inputBytes, 0) / bytesPerRow_ : 0;
    for (int r = 0; r < rows; ++r, row += bytesPerRow_) {
        bool twoD = false;
        if (mode_ == Group4) {
            twoD = true;
        } else if (mode_ == Group3TwoD) {
            twoD = nextRow2D_;
            if (!noEol_)
                putEol(twoD ? 0 : 1);
        } else if (!noEol_) {
            putEol(-1);
        }
        if (twoD) {
            encodeRow2D(row);
        } else {
            encodeRow1D(row);
            if (alignRows_) {
                flushPartial();
                // The test is on the memory address, not on the number of bytes written.
                if (reinterpret_cast<uintptr_t>(output_ + position_) & 1)
                    putByte(0);
            }
        }
        // One-dimensional rows are copied as well, since the next row may be coded against them.
        if (twoDimensional_)
            std::memcpy(reference_.data(), row, static_cast<size_t>(bytesPerRow_));
        if (mode_ == Group3TwoD) {
            // K = 2: one row one-dimensional, the next two-dimensional.
            k_ = twoD ? k_ + 1 : 1;
            nextRow2D_ = k_ < maxK_;
        }
        ++rowCounter_;
    }
    if (!error_ && position_ >= startPosition) {
        // Only bytes added by this call are reversed, so none is turned twice. Bits still in
        // partial_ are not counted in written and come out with a later call.
        reverseFrom(startPosition);
        written = count_ - startCount;
    }
    return !error_;
}

void Encoder::finish(int& written)
{
    // Bytes are reversed here as in encodeRows, so a caller sees one bit order throughout.
    const int startPosition = position_;
    const int startCount = count_;
    if (mode_ == Group4) {
        // Two end-of-line codes close a Group 4 stream; the other modes get just the flush, which
        // pads the last byte with zeros.
        putBits(1, 12);
        putBits(1, 12);
    }
    flushPartial();
    written = 0;
    if (!error_ && position_ >= startPosition) {
        reverseFrom(startPosition);
        written = count_ - startCount;
    }
}

bool Encoder::encodeBlock(const void* input, int inputBytes, void* output, int capacity, int& written)
{
    start(output, capacity);
    int rowsWritten = 0;
    int endWritten = 0;
    encodeRows(input, inputBytes, rowsWritten);
    finish(endWritten);
    // start set count_ to 0, so it covers the rows and the end sequence together.
    written = error_ ? 0 : count_;
    return !error_;
}

}  // namespace

CCITTEncoder* CCITTEncoder::construct() { return new Encoder; }
