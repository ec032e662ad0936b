// PCX header checks and the line decoder.
#include "codecs/pcx/pcx_file.h"

#include <algorithm>
#include <cstring>

#include "codec/checked_sizes.h"
#include "codec/codec_exceptions.h"
#include "runtime/string_buffer.h"

namespace pcx {

namespace {

// Recognises PCX headers and turns the data behind them into plane lines. readHeader() fills a
// header that isPcx() and isSane() judge; a LineDecoder pulls bytes through nextByte(), which
// refills one buffer from the stream. Buffer, run remainder and byte budget persist between lines,
// so start() must come before the first decodeLine(), and lines come out strictly in file order.
// Bad data is reported by heap-allocated codec exceptions.
[[noreturn]] void throwCodec(const char* message, Imgo::FormatCodecException::ExceptionType type)
{
    throw new Imgo::FormatCodecException(Imgo::AsciiStringBuffer(message), type);
}

constexpr std::size_t kInputBufferSize = 4096;

}  // namespace

bool Header::isPcx() const
{
    const int v = version();
    return manufacturer() == 10 && (v == 0 || v == 2 || v == 3 || v == 5) && encoding() <= 1;
}

bool Header::isSane() const
{
    // Corners are inclusive, so equal ones give a size of 1. Reversed corners give 0 or less and
    // fail here, which keeps the casts to unsigned below from wrapping.
    if (columns() < 1 || rows() < 1 || planes() < 1 || bitsPerPixel() < 1)
        return false;
    // Planar files hold one bit of each pixel per plane; single-plane ones all bits.
    const std::uint64_t bitsPerLinePixel = planes() >= 2 && bits() != 24 ? 1 : std::uint64_t(bitsPerPixel());
    std::uint64_t needed = 0;
    return Imgo::CheckedSizes::checkedRowBytes(std::uint64_t(columns()), bitsPerLinePixel, needed) &&
           std::uint64_t(bytesPerLine()) >= needed;
}

bool readHeader(Imgo::SeekableDataStreamInterface* stream, Header& header)
{
    if (!stream->rewind() && stream->seek64(0, Imgo::SeekableDataStreamInterface::FromStart) < 0)
        return false;
    int done = 0;
    // read() may deliver less than asked, so the loop goes on until all 128 bytes are in; no
    // progress counts as failure.
    while (done < kHeaderSize) {
        int got = 0;
        stream->read(kHeaderSize - done, header.bytes.data() + done, got);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

LineDecoder::LineDecoder(Imgo::SeekableDataStreamInterface* stream, int bytesPerLine, bool runLength)
    : stream_(stream), bytesPerLine_(bytesPerLine), runLength_(runLength)
{
}

void LineDecoder::start()
{
    if (stream_->seek64(kHeaderSize, Imgo::SeekableDataStreamInterface::FromStart) < 0)
        throwCodec("Corrupt image file", Imgo::FormatCodecException::CorruptFile);
    buffer_.assign(kInputBufferSize, 0);
    position_ = end_ = 0;
    pendingCount_ = 0;
    // The budget is counted from the end of the header, so setDataEnd() has to be called before
    // start(). An end of 1000 leaves 872 bytes; one inside the header leaves 0, and the first
    // nextByte() throws.
    left_ = dataEnd_ < 0 ? -1 : std::max(0LL, dataEnd_ - kHeaderSize);
}

unsigned char LineDecoder::nextByte()
{
    if (position_ >= end_) {
        int want = int(buffer_.size());
        if (left_ >= 0)
            want = int(std::min<long long>(want, left_));
        int got = 0;
        if (want > 0)
            stream_->read(want, buffer_.data(), got);
        if (got <= 0)
            throwCodec("Corrupt image file", Imgo::FormatCodecException::CorruptFile);
        if (left_ >= 0)
            left_ -= got;
        position_ = 0;
        end_ = std::size_t(got);
    }
    return buffer_[position_++];
}

void LineDecoder::decodeLine(unsigned char* out, int n)
{
    if (!runLength_) {
        // A raw line uses up bytesPerLine_ bytes, even those past n, so that the next line starts
        // in the right place.
        for (int i = 0; i < bytesPerLine_; ++i) {
            const unsigned char b = nextByte();
            if (i < n)
                out[i] = b;
        }
        return;
    }
    int decoded = 0;
    if (pendingCount_ > 0) {
        const int take = std::min(pendingCount_, bytesPerLine_);
        std::memset(out, pendingByte_, std::size_t(std::min(take, n)));
        decoded = take;
        pendingCount_ -= take;
    }
    while (decoded < bytesPerLine_) {
        const unsigned char code = nextByte();
        if (code < 0xC0) {
            if (decoded < n)
                out[decoded] = code;
            ++decoded;
            continue;
        }
        const int count = code & 0x3F;
        const unsigned char value = nextByte();
        if (count == 0)
            continue;
        if (decoded >= n)
            throwCodec("PcxRowIteratorUC::Invalid Frame -- out of buffer bound",
                       Imgo::FormatCodecException::GeneralFailure);
        const int left = bytesPerLine_ - decoded;
        const int take = std::min(count, left);
        std::memset(out + decoded, value, std::size_t(std::min(take, n - decoded)));
        decoded += take;
        // With 10 bytes per line, a run of 5 at position 8 puts 2 bytes here and keeps 3 for the
        // next call.
        if (count > left) {
            pendingCount_ = count - left;
            pendingByte_ = value;
        }
    }
}

}  // namespace pcx
