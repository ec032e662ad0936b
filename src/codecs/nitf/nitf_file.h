// The NITF 2.00 / 2.10 file layer: the file header with its segment tables and TRE
// ranges, the RPF location table and VQ tables, text subheaders, and the data set that
// parses every segment and lays out the frames. Every field comes from an untrusted
// file: reads are bounded by the buffer that holds them and file offsets are 64-bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/format_stream_io.h"
#include "runtime/file_specifier.h"

class NITFImageHeader;
#include "codecs/nitf/nitf_j2k.h"

// Name-value lists: a null-terminated array of owned "NAME=value" texts.
char** setNameValue(char** list, const char* name, const char* value);
char** addString(char** list, const char* text);
// Never null: an empty text when nothing matches.
const char* fetchNameValue(char** list, const char* name);
void destroyList(char** list);
// Stores the `width` bytes at `start` of a buffer of `size` bytes, trailing blanks
// dropped, under `name`. False (and nothing stored) when the field passes the end.
bool extractField(char**& list, const unsigned char* buffer, std::size_t size, std::size_t start,
                  std::size_t width, const char* name);

// Finds the first record tagged `tag` in a TRE range; null when none, or when a record
// claims more bytes than remain (the walk ends there).
const unsigned char* findTRE(const unsigned char* range, std::int64_t length, const char* tag,
                             std::int64_t& foundLength);

// Reads exactly `bytes` at a file offset; false on a failed seek or a short read.
bool readAtOffset(Imgo::SeekableDataStreamInterface& stream, std::int64_t offset, std::int64_t bytes,
                  unsigned char* out);

class NITFSegmentInfo {
public:
    enum Kind : std::uint32_t { Image = 1, Graphic = 2, Symbol = 3, Text = 4, Label = 5, DataExtension = 6,
                                ReservedExtension = 7 };
    NITFSegmentInfo() = default;
    NITFSegmentInfo(NITFSegmentInfo&&) noexcept;
    NITFSegmentInfo& operator=(NITFSegmentInfo&&) noexcept;
    virtual ~NITFSegmentInfo();

    std::uint32_t kind = 0;
    std::uint64_t headerStart = ~std::uint64_t(0);
    std::int64_t headerLength = 0;
    std::uint64_t dataStart = ~std::uint64_t(0);
    std::int64_t dataLength = 0;
    // The NITFImageHeader of an image row or the NITFText of a text row.
    std::unique_ptr<NITFImageHeader> image;
    std::unique_ptr<class NITFText> text;
};

struct NITFLocation {
    std::uint32_t id = 0;
    std::uint32_t offset = 0;
    std::int64_t length = 0;
};

class NITFFileHeader {
public:
    explicit NITFFileHeader(Imgo::SeekableDataStreamInterface& stream);
    NITFFileHeader(const NITFFileHeader&) = delete;
    NITFFileHeader& operator=(const NITFFileHeader&) = delete;
    virtual ~NITFFileHeader();

    // Loaded by the constructor; a second call answers true at once.
    bool loadVQTables(Imgo::SeekableDataStreamInterface& stream);
    const NITFLocation* findLocation(std::uint32_t id) const;

    bool valid = false;
    char version[10] = {};
    std::vector<NITFSegmentInfo> segments;
    std::vector<unsigned char> buffer;  // HL bytes
    std::int64_t fileSize = 0;
    std::int64_t userTreLength = 0;
    int userOverflow = 0;
    const unsigned char* userTres = nullptr;
    std::int64_t extendedTreLength = 0;
    int extendedOverflow = 0;
    const unsigned char* extendedTres = nullptr;
    std::vector<std::uint32_t> vqTables[4];  // 4096 entries each, as stored; empty until loaded
    std::vector<NITFLocation> locations;
    char** fields = nullptr;

private:
    bool parse(Imgo::SeekableDataStreamInterface& stream);
    bool collectSegmentInfo(std::size_t& offset, std::uint32_t kind, int headerDigits, int dataDigits,
                            std::uint64_t& running);
    void loadLocationTable(Imgo::SeekableDataStreamInterface& stream);
    bool vqTried_ = false;
};

class NITFText {
public:
    NITFText(const NITFFileHeader& header, Imgo::SeekableDataStreamInterface& stream, int segmentIndex);
    virtual ~NITFText();

    bool valid = false;
    int segmentIndex = -1;
    int format = 0;  // MTF 1, UT1 2, U8S 3, JTC 4, OTH 5
    std::vector<unsigned char> buffer;
    std::uint64_t dataStart = 0;
    std::int64_t dataLength = 0;
    std::string textId;
    std::string title;
};

struct NITFExtensionMemo;

class NITFDataSet {
public:
    explicit NITFDataSet(const Imgo::FileSpecifier& file);
    NITFDataSet(const NITFDataSet&) = delete;
    NITFDataSet& operator=(const NITFDataSet&) = delete;
    virtual ~NITFDataSet();

    const NITFFileHeader* header() const { return header_.get(); }
    Imgo::SeekableDataStreamInterface* stream() const { return stream_; }
    int numFrames() const { return int(frameSegments_.size()); }

    const NITFImageHeader* imageHeaderOfFrame(int frame) const;
    int bandOfFrame(int frame) const;  // -1 composite, -2 out of range
    int segmentOfFrame(int frame) const;
    int firstFrameOfSegment(int segment) const;
    int countSegments(std::uint32_t kind) const;
    const NITFText* textOfSegment(int segment) const;
    int listTextSegments(const NITFText** out, int max) const;
    // 0 when all data bytes came, 2 otherwise; `out` holds the text's data length.
    int readTextData(const NITFText& text, unsigned char* out) const;
    // An open view of the image's codestream, or null.
    std::unique_ptr<NITFJ2K> openJ2K(const NITFImageHeader& image) const;
    std::unique_ptr<NITFJ2K> openJ2KForFrame(int frame) const;

    // The frame's parsed RPC00B and ICHIPB extensions, kept so that each is read once
    // however many properties and correlations ask; null for a frame that does not exist.
    NITFExtensionMemo* extensionMemo(int frame) const;
    // True the first time only: a notice about the file is given once, not per frame or read.
    enum class Notice { EmptyRpc, DewarpedChip };
    bool firstNotice(Notice notice) const;

private:
    void open();
    mutable std::mutex memoLock_;
    mutable std::vector<std::unique_ptr<NITFExtensionMemo>> memos_;
    mutable std::atomic<bool> emptyRpcTold_{false};
    mutable std::atomic<bool> dewarpedChipTold_{false};
    Imgo::FileSpecifier file_;
    std::unique_ptr<FormatStreamIo> io_;
    Imgo::SeekableDataStreamInterface* stream_ = nullptr;
    std::unique_ptr<NITFFileHeader> header_;
    std::vector<std::int32_t> frameSegments_;
    std::vector<std::int32_t> frameBands_;
};
