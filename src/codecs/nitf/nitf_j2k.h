// JPEG 2000 codestreams inside NITF image segments (compression C8): a kit stream
// that sees only the segment's bytes, and a kit view that opens itself over one.
#pragma once

#include <cstdint>

#include "ecwkit/ncs_file_view.h"
#include "ecwkit/ncs_stream.h"
#include "runtime/file_specifier.h"

// Stream position 0 is the segment's first byte and its size is the segment's length:
// no read reaches the bytes of the file before or after the segment.
class NITFJ2KStream : public CNCSJPCFileIOStream {
public:
    NITFJ2KStream(std::uint32_t segmentOffset, std::int64_t segmentLength);

    // Start: the offset (a negative one gives 0); current: the position plus the
    // offset; end: the segment's length plus the offset. True when the stream holds no
    // error afterwards; a failed seek leaves position -1 and the seek failure status.
    bool Seek(std::int64_t offset, EcwKit::StreamOrigin origin) override;

    std::uint32_t segmentOffset() const { return segmentOffset_; }
    std::int64_t segmentLength() const { return segmentLength_; }

private:
    std::uint32_t segmentOffset_;
    std::int64_t segmentLength_;
};

class NITFJ2K : public CNCSFile {
public:
    NITFJ2K();
    ~NITFJ2K() override;

    // Opens the codestream of length bytes at offset of the file; status code 0 on
    // success. On failure nothing stays open.
    virtual void openSegment(CNCSError& status, const Imgo::FileSpecifier& file, std::uint32_t offset,
                             std::int64_t length, bool flag);
    // The view's close; freeCache frees its cache as well.
    virtual void close(bool freeCache);
    // Counts the views set, so that a reader sharing this one sees when a tile read has
    // moved it elsewhere.
    CNCSError SetView(std::uint32_t bandCount, const std::uint32_t* bands, std::uint32_t outputWidth,
                      std::uint32_t outputHeight, std::int32_t firstColumn, std::int32_t firstRow, std::int32_t lastColumn,
                      std::int32_t lastRow) override;
    std::uint64_t viewsSet() const { return viewsSet_; }

    const Imgo::FileSpecifier& file() const { return file_; }

private:
    Imgo::FileSpecifier file_;
    std::uint64_t viewsSet_ = 0;
};
