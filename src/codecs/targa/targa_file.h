// The Targa file layout: the 18-byte header, the optional footer and extension area,
// the colour map, and the row decoders for stored and run-length coded pixels. Knows
// nothing of the codec interfaces beyond the stream it reads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/data_stream.h"

namespace targa {

inline constexpr int kHeaderSize = 18;
inline constexpr int kFooterSize = 26;
inline constexpr int kExtensionSize = 495;
inline constexpr char kFooterSignature[] = "TRUEVISION-XFILE";

struct Header {
    std::uint8_t idLength = 0;
    std::uint8_t colorMapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t firstEntry = 0;
    std::uint16_t colorMapLength = 0;
    std::uint8_t colorMapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t descriptor = 0;

    static Header parse(const unsigned char* bytes);
    void store(unsigned char* bytes) const;
    int baseType() const { return imageType > 8 ? imageType - 8 : imageType; }
    bool runLength() const { return imageType > 8; }
    std::uint32_t colorMapBytes() const { return std::uint32_t((colorMapEntryBits + 7) >> 3) * colorMapLength; }
    std::uint32_t pixelOffset() const { return kHeaderSize + idLength + colorMapBytes(); }
};

// Recognition from the header and the last 26 bytes (null when the file is shorter):
// 0 decodable, 1 recognised but not decodable, 2 not Targa.
int recognize(const unsigned char* header, const unsigned char* footer);
bool isFooter(const unsigned char* footer);

// 5-bit channel to 8 bits: i x 255 / 31.
inline unsigned char expand5(unsigned v) { return static_cast<unsigned char>((v & 31u) * 255u / 31u); }

// The description of an opened file, shared by its frame and its row iterator.
struct FileDescription {
    Imgo::SeekableDataStreamInterface* stream = nullptr;
    Header header;
    bool hasExtension = false;
    unsigned char attributesType = 0;
    std::uint32_t pixelOffset = 0;
    int modelType = 0;  // DataModelType: 1 RGB, 2 palette, 3 gray
    std::uint32_t storedRowBytes = 0;
    int paletteEntries = 0;
    std::array<unsigned char, 768> palette{};
    std::array<unsigned char, 256> paletteAlphas{};
    bool alpha = false;
    bool runLength = false;
    bool direct = false;
    bool valid = false;

    // Reads everything but the pixels; false when the header cannot describe a frame.
    bool read(Imgo::SeekableDataStreamInterface* input);
    int deliveredBytesPerRow() const { return modelType == 1 ? header.width * 4 : header.width; }
    // Whether rows can be decoded (palette and gray frames need 8-bit pixels).
    bool rowsDecodable() const;
};

// Decodes rows in stored order into delivered form (indices or gray bytes, or RGBA).
// Throws the image construction exception "Image::Image" (code 5) when the data ends
// before a row is complete.
class RowDecoder {
public:
    explicit RowDecoder(const FileDescription& file);
    void start();
    void decodeRow(unsigned char* out);
    // Frees the buffered input; start() makes it again.
    void finish();

private:
    void fill();
    unsigned char nextByte();
    void readPixel(unsigned char* pixel);
    void convert(const unsigned char* stored, unsigned char* out, int count) const;

    const FileDescription& file_;
    int bytesPerPixel_;
    std::vector<unsigned char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::vector<unsigned char> stored_;
    // A packet cut at a row's end continues on the next row.
    int pendingCount_ = 0;
    bool pendingRun_ = false;
    std::array<unsigned char, 4> pendingValue_{};
};

[[noreturn]] void throwTruncated();

}  // namespace targa
