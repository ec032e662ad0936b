// The CCITT fax decoder: modified Huffman, Group 3 one- and two-dimensional and
// Group 4 streams, decoded to 1-bit rows through change-position lists.
#include "codec/ccitt_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "codec/ccitt_tables.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

// Turns coded fax data into rows of packed pixels, from a memory block read in place or from a
// stream read a byte at a time. The order is setup, then start, then decode, which can be called
// again to go on with the next row. Each row passes from a 64-bit accumulator through the code
// lookups into a list of positions where the colour changes, and from there into pixels. That list
// then serves as the reference row for two-dimensional coding. Status values carry line ends and
// the end of the data upward, while a bad code leaves as an exception.
DecodeBlockStream::DecodeBlockStream(const void* data, int size)
    : data_(static_cast<const unsigned char*>(data)), size_(data ? std::max(size, 0) : 0)
{
}

DecodeBlockStream::~DecodeBlockStream() = default;

void DecodeBlockStream::read(int bytes, unsigned char* buffer, int& bytesRead)
{
    bytesRead = 0;
    if (mode_ != Read || bytes < 0 || !buffer)
        return;
    bytesRead = std::min(bytes, size_ - position_);
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(bytesRead));
    position_ += bytesRead;
}

bool DecodeBlockStream::write(int, const unsigned char*) { return false; }

bool DecodeBlockStream::open(int mode)
{
    if (mode != Read || mode_ != 0)
        return false;
    mode_ = mode;
    position_ = 0;
    return true;
}

bool DecodeBlockStream::rewind()
{
    if (mode_ == 0)
        return false;
    position_ = 0;
    return true;
}

void DecodeBlockStream::close() { mode_ = 0; }

const unsigned char* DecodeBlockStream::remaining(int& bytes) const
{
    // A stream that is not open reports no bytes, so a decoder started on it finds the data ended
    // at once.
    bytes = mode_ == Read ? size_ - position_ : 0;
    return data_ + position_;
}

// A negative count moves nothing and a large one stops at the end of the block, so the count given
// by remaining cannot become negative.
void DecodeBlockStream::skip(int bytes) { position_ = std::min(size_, position_ + std::max(bytes, 0)); }

CCITTDecoder::~CCITTDecoder() = default;

namespace {

using namespace ccitt;

[[noreturn]] void throwBadCode(const char* table, int x)
{
    static const char format[] = "Bad code word in %s at scanline (x %lu)";
    // The 20 extra bytes hold the longest 64-bit decimal number.
    std::vector<char> text(sizeof format + std::strlen(table) + 20);
    std::snprintf(text.data(), text.size(), format, table, static_cast<unsigned long>(x));
    // Thrown as a pointer to a new object, so a handler has to catch it by pointer.
    throw new Imgo::IMGOException(Imgo::AsciiStringBuffer(text.data()));
}

// Sets pixels [from, to) of a row whose first pixel is the high bit of byte 0.
inline void setBlack(unsigned char* row, int from, int to)
{
    // An empty range must leave here: with to at 0, the index of the last byte would be negative.
    if (from >= to)
        return;
    const int first = from >> 3;
    const int last = (to - 1) >> 3;
    // For from 3 and to 13, first is 0, last is 1, head is 0x1F and tail is 0xF8, which covers
    // pixels 3 to 12.
    const unsigned char head = static_cast<unsigned char>(0xFFu >> (from & 7));
    const unsigned char tail = static_cast<unsigned char>(0xFFu << (7 - ((to - 1) & 7)));
    if (first == last) {
        // Both masks apply inside one byte: from 2 and to 5 give 0x3F & 0xF8 = 0x38. Bits are only
        // added, so the row must have been cleared beforehand.
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    for (int i = first + 1; i < last; ++i)
        row[i] = 0xFF;
    row[last] |= tail;
}

// Holds one decoding in progress: held bits, reference row and line-end flags carry over from one
// decode call to the next until start resets them.
class Decoder final : public CCITTDecoder {
public:
    void setup(int mode, int msbFirst, int options, int width) override;
    bool decodeBlock(const void* data, int size, void* output, int outputBytes) override;
    void start(Imgo::DataStreamInterface* stream) override;
    bool decode(void* output, int outputBytes) override;

private:
    // How a run or row finished: Ok when complete, Eol when an end-of-line code came first and has
    // been consumed, DataEnd when the bits ran out or the Group 4 end code was met.
    enum class Status { Ok, Eol, DataEnd };

    void refill();
    // bits must be from 1 to 32, since a shift by 64 is undefined and the result has 32 bits.
    // Positions beyond held_ read as zero, which is why readRun and decodeRow2D compare a code's
    // length with held_ before accepting it.
    uint32_t peek(int bits) const { return static_cast<uint32_t>(acc_ >> (64 - bits)); }
    // bits must not exceed held_; as held_ stays at 63 or less, the shift is defined.
    void consume(int bits)
    {
        acc_ <<= bits;
        held_ -= bits;
        consumed_ += static_cast<uint64_t>(bits);
    }
    Status skipZerosToOne(int& zeros);
    Status readRun(int colour, int x, int& run);
    Status synchronise();
    // Both leave in `stop` the position where the row's codes ended.
    Status decodeRow1D(int& count, int& stop);
    Status decodeRow2D(int& count, int& stop);
    // Each call changes count by one, up or down, so count & 1 flips every time and gives the
    // colour of the next run, 0 for white. A row that starts black has a white run of 0 and
    // records a change at position 0.
    void push(int* changes, int& count, int position) const
    {
        if (count > 0 && changes[count - 1] == position)
            --count;  // a run of length 0: the two changes cancel
        else
            changes[count++] = position;
    }
    enum class RowResult { Written, WrittenAtDataEnd, NotWritten };
    RowResult decodeRow(unsigned char* row);

    int mode_ = 0;
    int msbFirst_ = 1;
    int options_ = 0;
    int width_ = 0;
    bool twoDimensional_ = false;
    int rowCounter_ = 0;
    Imgo::DataStreamInterface* stream_ = nullptr;

    // Bit state: the next bits most significant first, zero below the held ones.
    const uint8_t* bitOrder_ = identityBits.data();
    uint64_t acc_ = 0;
    int held_ = 0;
    // Bits taken since start; decodeRow uses the total to align rows and to notice that a row took
    // no bits.
    uint64_t consumed_ = 0;
    // Set when an end-of-line code cut a row short. That code is already consumed, so the next row
    // must not search for another.
    bool previousRowEndedOnEol_ = false;
    bool endOfBlockSeen_ = false;
    bool inputEnded_ = false;
    // Set only when the input is a DecodeBlockStream; next_ and end_ then walk its memory
    // directly.
    DecodeBlockStream* block_ = nullptr;
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;

    // Change positions (strictly increasing, below the width) of the row being
    // decoded and of the reference row, each followed by width sentinels.
    std::vector<int> changes_;
    int* current_ = nullptr;
    int* reference_ = nullptr;
    std::vector<unsigned char> partialRow_;
};

void Decoder::setup(int mode, int msbFirst, int options, int width)
{
    mode_ = std::clamp(mode, 0, 3);
    msbFirst_ = msbFirst;
    options_ = options;
    width_ = std::max(width, 0);
    twoDimensional_ = mode_ >= 2;
    try {
        // A row has at most one change per pixel, and decodeRow appends four sentinels after them,
        // hence width + 4 entries for each list.
        const size_t slots = static_cast<size_t>(width_) + 4;
        std::vector<int>(2 * slots).swap(changes_);
        current_ = changes_.data();
        reference_ = changes_.data() + slots;
        partialRow_.assign((static_cast<size_t>(width_) + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        // With width 0 and no lists, a later decode that asks for output returns false.
        width_ = 0;
        changes_.clear();
        current_ = reference_ = nullptr;
        throw new Imgo::IMGOException(Imgo::AsciiStringBuffer("Allocation failed!"));
    }
    stream_ = nullptr;
}

bool Decoder::decodeBlock(const void* data, int size, void* output, int outputBytes)
{
    DecodeBlockStream stream(data, size);
    // remaining reports bytes only for an open stream, so this has to come before start.
    stream.open(Imgo::DataStreamInterface::Read);
    start(&stream);
    const bool complete = decode(output, outputBytes);
    // The stream is a local of this call, so the pointers to it are cleared before returning.
    stream_ = nullptr;
    block_ = nullptr;
    return complete;
}

void Decoder::start(Imgo::DataStreamInterface* stream)
{
    acc_ = 0;
    held_ = 0;
    consumed_ = 0;
    previousRowEndedOnEol_ = false;
    endOfBlockSeen_ = false;
    inputEnded_ = false;
    // The decoder reads most significant bit first; bytes written the other way round are reversed.
    bitOrder_ = msbFirst_ ? identityBits.data() : reversedBits.data();
    // The first row is coded against an all-white row, which is a list without changes, just
    // sentinels. They hold the width, so setup has to run before start.
    if (reference_)
        std::fill(reference_, reference_ + 4, width_);
    rowCounter_ = 0;
    stream_ = stream;
    block_ = dynamic_cast<DecodeBlockStream*>(stream);
    next_ = end_ = nullptr;
    if (block_) {
        int bytes = 0;
        next_ = block_->remaining(bytes);
        end_ = next_ + bytes;
    }
}

void Decoder::refill()
{
    if (block_) {
        while (held_ <= 55 && next_ < end_) {  // at most 63 held: shifts stay below 64
            // New bits go directly below the held ones: with 13 held, the byte is shifted left by
            // 43 and fills bits 50 down to 43.
            acc_ |= static_cast<uint64_t>(bitOrder_[*next_++]) << (56 - held_);
            held_ += 8;
        }
        if (next_ == end_)
            inputEnded_ = true;
        return;
    }
    // Other streams are read a byte at a time, and only as far as needed.
    while (held_ <= 24 && !inputEnded_ && stream_) {
        unsigned char byte = 0;
        int got = 0;
        stream_->read(1, &byte, got);
        if (got != 1) {
            inputEnded_ = true;
            break;
        }
        acc_ |= static_cast<uint64_t>(bitOrder_[byte]) << (56 - held_);
        held_ += 8;
    }
}

// Drops zero bits up to and including the next 1 bit; zeros counts those dropped.
Decoder::Status Decoder::skipZerosToOne(int& zeros)
{
    zeros = 0;
    for (;;) {
        if (held_ < 32)
            refill();
        if (held_ == 0)
            return Status::DataEnd;
        // Fill can be longer than the accumulator, so held bits that are all zero are counted and
        // dropped, and the loop refills.
        if (acc_ == 0) {
            zeros += held_;
            consume(held_);
            continue;
        }
        // acc_ is not zero here, as __builtin_clzll requires. If it starts with 0001, leading is 3
        // and four bits are consumed.
        const int leading = __builtin_clzll(acc_);
        zeros += leading;
        consume(leading + 1);
        return Status::Ok;
    }
}

// Adds up make-up codes until a terminating code closes the run: 64 followed by 3 gives 67. run is
// set only on Ok, and x serves just the error message.
Decoder::Status Decoder::readRun(int colour, int x, int& run)
{
    const RunEntry* table = colour ? blackLookup() : whiteLookup();
    const int lookupBits = colour ? blackLookupBits : whiteLookupBits;
    int total = 0;
    for (;;) {
        // The longest black code has 13 bits and the longest white one 12, so this one test serves
        // both tables.
        if (held_ < blackLookupBits)
            refill();
        if (held_ == 0)
            return Status::DataEnd;
        const RunEntry entry = table[peek(lookupBits)];
        if (entry.kind == RunKind::Zeros) {
            // Eight or more zeros: only an end-of-line code (with fill) in Group 3.
            int zeros = 0;
            const Status status = skipZerosToOne(zeros);
            if (status == Status::DataEnd)
                return status;
            // None of the zeros was consumed before the search, so the count includes the eight
            // that led here. Mode 0 refuses even a full end-of-line code.
            if (zeros < 11 || mode_ == ModifiedHuffman)
                throwBadCode(colour ? "BlackTable" : "WhiteTable", x);
            return Status::Eol;
        }
        // At the end of the data the zeros below the held bits could complete a code that was
        // never sent.
        if (entry.length > held_)
            return Status::DataEnd;
        consume(entry.length);
        // Long runs are cut at the width later; cap the sum so it cannot overflow.
        total = std::min(total + entry.run, 1 << 28);
        if (entry.kind == RunKind::Terminating) {
            run = total;
            return Status::Ok;
        }
    }
}

// Shorter runs of zeros are dropped together with their 1 bit, so the search also passes over bits
// left from the previous row.
Decoder::Status Decoder::synchronise()
{
    // An end-of-line code: at least 11 zeros (fill included) and a 1.
    for (;;) {
        int zeros = 0;
        if (skipZerosToOne(zeros) == Status::DataEnd)
            return Status::DataEnd;
        if (zeros >= 11)
            return Status::Ok;
    }
}

// On an early return position keeps the end of the last whole run, from which decodeRow fills the
// rest.
Decoder::Status Decoder::decodeRow1D(int& count, int& position)
{
    int* changes = current_;
    position = 0;
    while (position < width_) {
        int run = 0;
        const Status status = readRun(count & 1, position, run);
        if (status != Status::Ok)
            return status;
        position = static_cast<int>(std::min<long long>(static_cast<long long>(position) + run, width_));
        // Runs of 4, 3 and 9 in a row of width 16 leave the list 4, 7. The end at 16 is not
        // stored, as the sentinels stand for it.
        if (position < width_)
            push(changes, count, position);
    }
    return Status::Ok;
}

Decoder::Status Decoder::decodeRow2D(int& count, int& stop)
{
    const ModeEntry* modes = modeLookup();
    int* changes = current_;
    const int* reference = reference_;
    const int width = width_;
    // a0 is an alias of stop, so every return leaves there how far the row got.
    int& a0 = stop;
    a0 = 0;
    int threshold = -1;  // b1 may be 0 on the first code of a row
    int bi = 0;
    while (a0 < width) {
        // Stops at a sentinel at the latest, because threshold is below the width while the outer
        // loop runs.
        while (reference[bi] <= threshold)
            ++bi;
        // Even entries of the reference list turn black and odd ones white, so b1 needs the same
        // parity as count. If the search stopped on the first sentinel, this step and the read of
        // bi + 1 in Pass reach no further than the third of the four.
        if ((bi & 1) != (count & 1))
            ++bi;
        const int b1 = reference[bi];
        if (held_ < 16)
            refill();
        if (held_ == 0)
            return Status::DataEnd;
        const ModeEntry entry = modes[peek(modeLookupBits)];
        if (entry.kind == ModeKind::Zeros) {
            int zeros = 0;
            if (skipZerosToOne(zeros) == Status::DataEnd)
                return Status::DataEnd;
            if (zeros < 11)
                throwBadCode("MainTable", a0);
            if (mode_ == Group4) {
                // End of the data (the first half of EOFB): the next 4 bits must be 0.
                if (held_ < 4)
                    refill();
                // Positions past the end of the data read as zero, so data that stops right after
                // the first half passes this test too.
                if (peek(4) != 0)
                    throwBadCode("EOL", a0);
                endOfBlockSeen_ = true;
                return Status::DataEnd;
            }
            return Status::Eol;
        }
        if (entry.length > held_)
            return Status::DataEnd;
        consume(entry.length);
        switch (entry.kind) {
        case ModeKind::Vertical: {
            // A change left of a0 is no code of a valid row: the row would have to be
            // mended to a length the coder never wrote.
            if (b1 + entry.delta < a0)
                throwBadCode("MainTable", a0);
            const int a1 = std::min(b1 + entry.delta, width);
            if (a1 < width)
                push(changes, count, a1);
            a0 = a1;
            // The colour has flipped, so the next b1 has the other parity, and with a negative
            // delta the entry before this one may still lie right of a0. One step back is enough:
            // changes strictly increase, so the entry three back is at most b1 - 3, which is not
            // right of a0.
            if (bi > 0)
                --bi;
            break;
        }
        case ModeKind::Pass: {
            // a0 moves to the change after b1. Nothing is pushed, since the current colour simply
            // continues.
            a0 = reference[bi + 1];
            bi += 2;
            break;
        }
        case ModeKind::Horizontal: {
            const int colour = count & 1;
            int first = 0;
            int second = 0;
            Status status = readRun(colour, a0, first);
            if (status == Status::Ok)
                status = readRun(colour ^ 1, a0, second);
            // Nothing has been pushed yet, so a failure in either run leaves both out of the row.
            if (status != Status::Ok)
                return status;
            const int a1 = static_cast<int>(std::min<long long>(static_cast<long long>(a0) + first, width));
            const int a2 = static_cast<int>(std::min<long long>(static_cast<long long>(a1) + second, width));
            if (a1 < width)
                push(changes, count, a1);
            if (a2 < width)
                push(changes, count, a2);
            a0 = a2;
            break;
        }
        case ModeKind::Extension:
            return Status::Ok;
        default:
            throwBadCode("MainTable", a0);
        }
        // From here on b1 must lie strictly right of a0.
        threshold = a0;
    }
    return Status::Ok;
}

Decoder::RowResult Decoder::decodeRow(unsigned char* row)
{
    const uint64_t rowStart = consumed_;
    bool oneDimensional = !twoDimensional_;
    if (mode_ == Group3OneD || mode_ == Group3TwoD) {
        // A row that reached its full width leaves the following end-of-line code unread, so it is
        // sought here.
        if (!previousRowEndedOnEol_ && synchronise() == Status::DataEnd)
            return RowResult::NotWritten;
        previousRowEndedOnEol_ = false;
        if (mode_ == Group3TwoD) {
            if (held_ < 1)
                refill();
            if (held_ == 0)
                return RowResult::NotWritten;
            // The tag bit after the end-of-line code: 1 announces a one-dimensional row, 0 a
            // two-dimensional one.
            oneDimensional = peek(1) == 1;
            consume(1);
        }
    }
    if (endOfBlockSeen_)
        return RowResult::NotWritten;
    int count = 0;
    int stop = 0;
    const Status status = oneDimensional ? decodeRow1D(count, stop) : decodeRow2D(count, stop);
    // The end-of-block code in place of a row's first code is no row.
    if (status == Status::DataEnd && (consumed_ == rowStart || (endOfBlockSeen_ && count == 0 && stop == 0)))
        return RowResult::NotWritten;
    if (status == Status::Eol)
        previousRowEndedOnEol_ = true;

    // A row whose codes stopped short of the width is filled with white.
    if ((count & 1) && stop < width_)
        push(current_, count, stop);
    std::memset(row, 0, (static_cast<size_t>(width_) + 7) / 8);
    // Entries pair up as start and end of a black run, and an odd last one runs to the right edge:
    // 4, 7, 12 in a width of 16 blacken 4 to 6 and 12 to 15.
    for (int k = 0; k < count; k += 2)
        setBlack(row, current_[k], k + 1 < count ? current_[k + 1] : width_);
    // The sentinels must be in place before the swap, which makes this row the reference for the
    // next one.
    std::fill(current_ + count, current_ + count + 4, width_);
    std::swap(current_, reference_);
    ++rowCounter_;

    if (mode_ == ModifiedHuffman && status == Status::Ok) {
        const int unit = (options_ & AlignRowToByte) ? 8 : (options_ & AlignRowToWord) ? 16 : 0;
        if (unit) {
            // The outer remainder turns a full unit into 0: with unit 8, 21 consumed bits drop 3
            // more and 24 drop none.
            int drop = static_cast<int>((unit - consumed_ % unit) % unit);
            while (drop > 0) {
                if (held_ < drop)
                    refill();
                const int step = std::min(drop, held_);
                if (step == 0)
                    break;
                consume(step);
                drop -= step;
            }
        }
    }
    return status == Status::DataEnd ? RowResult::WrittenAtDataEnd : RowResult::Written;
}

bool Decoder::decode(void* output, int outputBytes)
{
    if (outputBytes <= 0)
        return true;
    if (!output || width_ <= 0 || !current_)
        return false;
    const int bytesPerRow = static_cast<int>((static_cast<size_t>(width_) + 7) / 8);
    unsigned char* out = static_cast<unsigned char*>(output);
    const unsigned char* blockStart = next_;
    bool complete = true;
    int left = outputBytes;
    while (left > 0) {
        // A last row that does not fit whole is decoded aside and cut.
        const int take = std::min(left, bytesPerRow);
        unsigned char* row = take == bytesPerRow ? out : partialRow_.data();
        const RowResult result = decodeRow(row);
        if (result == RowResult::NotWritten) {
            complete = false;
            break;
        }
        if (row != out)
            std::memcpy(out, row, static_cast<size_t>(take));
        out += take;
        left -= take;
        // The row is stored, but the data ended inside it, so the result is false even if the
        // output is now full.
        if (result == RowResult::WrittenAtDataEnd) {
            complete = false;
            break;
        }
    }
    // Bytes loaded into the accumulator count as read, even if some of their bits are still held
    // for the next decode call.
    if (block_)
        block_->skip(static_cast<int>(next_ - blockStart));
    return complete;
}

}  // namespace

CCITTDecoder* CCITTDecoder::construct() { return new Decoder; }
