/*
 * Lets the kit decode a JPEG 2000 codestream lying in the middle of a larger file. The stream
 * keeps its position relative to the segment and adds the segment's offset just when it moves the
 * file handle. The view closes what it had, opens and rewinds such a stream, then hands it to the
 * kit, which owns it once that open succeeds.
 */
#include "codecs/nitf/nitf_j2k.h"

#include <memory>
#include <new>
#include <string>

#include "codec/side_file_io.h"

NITFJ2KStream::NITFJ2KStream(std::uint32_t segmentOffset, std::int64_t segmentLength)
    : segmentOffset_(segmentOffset), segmentLength_(segmentLength < 0 ? 0 : segmentLength)
{
    size_ = segmentLength_;
    fileBase_ = segmentOffset_;
    position_ = 0;
    std::uint32_t bufferSize = 0;
    // A failed lookup or a configured 0 leaves the inherited buffer size as it was.
    if (EcwKit::getConfig(EcwKit::kConfigStreamBufferSize, bufferSize).ok() && bufferSize > 0)
        bufferSize_ = bufferSize;
}

bool NITFJ2KStream::Seek(std::int64_t offset, EcwKit::StreamOrigin origin)
{
    // A seek that moves nothing returns before the flush. With an error pending it takes the full
    // path, whose success clears the error.
    if (error_.ok() && position_ >= 0 &&
        ((offset == 0 && origin == EcwKit::StreamOrigin::Current) ||
         (origin == EcwKit::StreamOrigin::Start && offset == position_)))
        return true;
    FlushBuffer();
    std::int64_t target = 0;
    bool valid = true;
    switch (origin) {
    case EcwKit::StreamOrigin::Start: target = offset < 0 ? 0 : offset; break;
    case EcwKit::StreamOrigin::End: valid = !__builtin_add_overflow(segmentLength_, offset, &target); break;
    case EcwKit::StreamOrigin::Current: valid = !__builtin_add_overflow(position_, offset, &target); break;
    }
    std::int64_t filePosition = 0;
    // With the segment at 1000 and 500 bytes long, -100 from the end gives target 400 and file
    // position 1400. The offset is widened to 64 bits before the sum.
    if (!valid || target < 0 || __builtin_add_overflow(std::int64_t(segmentOffset_), target, &filePosition) ||
        FileSeek(handle_, filePosition, EcwKit::StreamOrigin::Start) < 0) {
        error_ = CNCSError(EcwKit::Status::SeekFailed, "Seek failed.");
        position_ = -1;
    } else {
        position_ = target;
        error_ = CNCSError();
    }
    return error_.ok();
}

NITFJ2K::NITFJ2K() = default;

NITFJ2K::~NITFJ2K()
{
    Close(true);
}

void NITFJ2K::openSegment(CNCSError& status, const Imgo::FileSpecifier& file, std::uint32_t offset,
                          std::int64_t length, bool flag)
{
    (void)flag;
    Close(true);
    try {
        // Set before anything is opened, so file() names the new file even when the open fails.
        file_ = file;
        const std::u16string path = SideFiles::pathText(file_);
        // Until the release below, each early return or exception destroys the stream here.
        auto stream = std::make_unique<NITFJ2KStream>(offset, length);
        status = stream->Open(path.c_str(), false);
        if (!status.ok())
            return;
        if (!stream->Seek(0, EcwKit::StreamOrigin::Start)) {
            status = stream->GetError();
            return;
        }
        status = CNCSJP2FileView::Open(stream.get(), false);
        if (status.ok())
            stream.release();  // the view owns it now
    } catch (const std::bad_alloc&) {
        status = CNCSError(EcwKit::Status::ImageTooLarge, "Out of memory.");
    }
}

void NITFJ2K::close(bool freeCache)
{
    Close(freeCache);
}

CNCSError NITFJ2K::SetView(std::uint32_t bandCount, const std::uint32_t* bands, std::uint32_t outputWidth,
                           std::uint32_t outputHeight, std::int32_t firstColumn, std::int32_t firstRow,
                           std::int32_t lastColumn, std::int32_t lastRow)
{
    // Counted before the base call, so a view that fails to set also changes the count.
    ++viewsSet_;
    return CNCSFile::SetView(bandCount, bands, outputWidth, outputHeight, firstColumn, firstRow, lastColumn, lastRow);
}
