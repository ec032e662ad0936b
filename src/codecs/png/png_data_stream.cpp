// PngDataStreamSource and PngDataStreamSink: the PNG layer's source and sink over
// Imgo::DataStreamInterface, keeping the toolkit's pointer exceptions out of libpng.
#include "codecs/png/png_data_stream.h"

#include <algorithm>
#include <climits>

#include "runtime/exceptions.h"

// Adapts toolkit data streams to the byte source and sink the PNG layer calls. No exception gets
// out: toolkit ones are deleted, and each failure becomes a return value. A read gives -1 for
// failure and 0 for the end of data, and may return fewer bytes than asked. On the sink a failure
// is remembered, so later writes and flushes are refused, yet close still closes the stream once.
long PngDataStreamSource::read(unsigned char* buffer, long size) noexcept
{
    if (stream_ == nullptr || buffer == nullptr)
        return -1;
    if (size <= 0)
        return 0;
    const int wanted = static_cast<int>(std::min<long>(size, INT_MAX));
    int got = 0;
    try {
        stream_->read(wanted, buffer, got);
    } catch (Imgo::IMGOException* e) {
        delete e;
        return -1;
    } catch (...) {
        return -1;
    }
    // -1 is the stream's end of data; a count above the request would be a broken stream.
    if (got < 0)
        return 0;
    return std::min(got, wanted);
}

bool PngDataStreamSource::seek(std::uint64_t offset) noexcept
{
    auto* seekable = dynamic_cast<Imgo::SeekableDataStreamInterface*>(stream_);
    if (seekable == nullptr || offset > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    try {
        // Success means that the stream reports exactly the requested position, not merely that
        // the call returned.
        return seekable->seek64(static_cast<long long>(offset), Imgo::SeekableDataStreamInterface::FromStart) ==
               static_cast<long long>(offset);
    } catch (Imgo::IMGOException* e) {
        delete e;
    } catch (...) {
    }
    return false;
}

std::uint64_t PngDataStreamSource::bytesLeft() noexcept
{
    using Seekable = Imgo::SeekableDataStreamInterface;
    auto* seekable = dynamic_cast<Seekable*>(stream_);
    if (seekable == nullptr)
        return UINT64_MAX;
    try {
        // The size is found by moving: with the reader at 100 and the end at 1000, the answer is
        // 900. UINT64_MAX stands for unknown.
        const long long at = seekable->seek64(0, Seekable::FromCurrent);
        if (at < 0)
            return UINT64_MAX;
        const long long end = seekable->seek64(0, Seekable::FromEnd);
        // Back where the reader was, or the stream is of no use to it any more.
        if (seekable->seek64(at, Seekable::FromStart) != at)
            return 0;
        return end >= at ? static_cast<std::uint64_t>(end - at) : UINT64_MAX;
    } catch (Imgo::IMGOException* e) {
        delete e;
    } catch (...) {
    }
    return UINT64_MAX;
}

bool PngDataStreamSink::write(const unsigned char* data, std::size_t size) noexcept
{
    if (stream_ == nullptr || failed_ || closed_)
        return false;
    try {
        while (size > 0) {
            // The stream takes int counts, so 3,000,000,000 bytes go out as 2,147,483,647 and then
            // 852,516,353. A size of zero writes nothing and succeeds.
            const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
            if (!stream_->write(piece, data)) {
                failed_ = true;
                return false;
            }
            data += piece;
            size -= static_cast<std::size_t>(piece);
        }
        return true;
    } catch (Imgo::IMGOException* e) {
        delete e;
    } catch (...) {
    }
    failed_ = true;
    return false;
}

bool PngDataStreamSink::flush() noexcept
{
    if (stream_ == nullptr || failed_ || closed_)
        return false;
    try {
        if (stream_->rewind())
            return true;
    } catch (Imgo::IMGOException* e) {
        delete e;
    } catch (...) {
    }
    failed_ = true;
    return false;
}

bool PngDataStreamSink::close() noexcept
{
    if (stream_ == nullptr)
        return false;
    if (closed_)
        return !failed_;
    // Has to precede closed_, because flush refuses to work once that is set.
    const bool flushed = flush();
    // Set before the stream's own close, so one that throws is not repeated; a second call just
    // reports the outcome.
    closed_ = true;
    try {
        stream_->close();
    } catch (Imgo::IMGOException* e) {
        delete e;
        failed_ = true;
    } catch (...) {
        failed_ = true;
    }
    return flushed && !failed_;
}
