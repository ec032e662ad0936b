// The MrSID imaging kit as the MrSID codec calls it: file names, reference-counted
// readers, pixel properties, levels, geo position, scenes and scene buffers, reads and
// exports. A reader's pixels come from an ImageSource (mrsid_source.h) chosen by the
// installed source factory; by default the signature stand-in, which decodes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MrSidKit {

class ImageSource;

// Colour space codes as the kit reports them.
enum ColorSpace : int {
    ColorSpaceInvalid = 0,
    ColorSpaceGray = 257,
    ColorSpaceRgb = 769,
    ColorSpaceMultiband = 65281,
    ColorSpaceRgba = 66305,
    ColorSpaceMultibandAlpha = 130817,
};

// Data type codes: 1 is 8-bit, 3 is 16-bit.
enum DataType : int {
    DataTypeInvalid = 0,
    DataTypeUint8 = 1,
    DataTypeUint16 = 3,
};

struct PixelProperties {
    int colorSpace = ColorSpaceInvalid;
    int dataType = DataTypeInvalid;
    int numBands = 0;
    int numBandsWithoutAlpha = 0;
    // Bytes of one sample: 2 for 16-bit data, 1 otherwise.
    int sampleBytes() const { return dataType == DataTypeUint16 ? 2 : 1; }
};

struct GeoCoord {
    double x = 0.0;  // upper-left pixel's centre
    double y = 0.0;
    double xResolution = 1.0;
    double yResolution = -1.0;
    double xRotation = 0.0;
    double yRotation = 0.0;
};

// A path and the text after its last '.' (empty when there is none).
class FileSpec {
public:
    explicit FileSpec(std::string utf8Path);
    const std::string& path() const { return path_; }
    const std::string& suffix() const { return suffix_; }

private:
    std::string path_;
    std::string suffix_;
};

// The reduction level of a magnification: floor(-log2(m) + 0.5); 0 for m <= 0.
int levelOfMagnification(double magnification);

enum Status : int {
    StatusSuccess = 0,
    StatusNotInitialized = 1,
    StatusCannotOpen = 2,
    StatusReadFailed = 3,
    StatusOutOfMemory = 4,
};

// Starts with one reference; release() drops one and deletes the reader with the last.
class MrSIDImageReader {
public:
    static MrSIDImageReader* create();
    MrSIDImageReader(const MrSIDImageReader&) = delete;
    MrSIDImageReader& operator=(const MrSIDImageReader&) = delete;

    void retain() { ++references_; }
    static void release(MrSIDImageReader* reader);

    // The two flags and the level code are accepted as the kit takes them.
    int initialize(const FileSpec& file, bool useWorldFile, int memoryUsage, int streamUsage);

    // Before a successful initialise: empty properties, 0 sizes, magnification 1, implicit geo position.
    PixelProperties pixelProperties() const;
    int width() const;
    int height() const;
    double minMagnification() const;
    // The image size at a magnification (rounded up, at least 1 when the image is not empty).
    void dimensionsAtMagnification(double magnification, int& width, int& height) const;
    bool isGeoCoordImplicit() const;
    GeoCoord geoCoord() const;

    const ImageSource* source() const { return source_.get(); }

private:
    MrSIDImageReader() = default;
    ~MrSIDImageReader();

    int references_ = 1;
    std::unique_ptr<ImageSource> source_;
};

// A rectangle of pixels at a magnification.
class Scene {
public:
    Scene(int x, int y, int width, int height, double magnification)
        : x_(x), y_(y), width_(width), height_(height), magnification_(magnification)
    {
    }
    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }
    double magnification() const { return magnification_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }
    void moveDown(int rows) { y_ += rows; }
    // The part of the rectangle inside the image at the scene's magnification.
    Scene clippedTo(const MrSIDImageReader& reader) const;

private:
    int x_, y_, width_, height_;
    double magnification_;
};

// One plane per band of columns x rows samples (bytes, or host-order 16-bit samples).
class SceneBuffer {
public:
    // std::bad_alloc when the planes cannot be made.
    SceneBuffer(const PixelProperties& properties, int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int numBands() const { return int(planes_.size()); }
    int sampleBytes() const { return sampleBytes_; }
    std::size_t numSamples() const { return std::size_t(columns_) * std::size_t(rows_); }
    // Null outside 0 .. numBands() - 1.
    unsigned char* plane(int band);
    const unsigned char* plane(int band) const;

    // Band b of every pixel to byte (or sample) bandOffset + b of its slot; pixels are
    // pixelStride bytes apart in a row, rows rowStride bytes apart. 16-bit samples keep
    // their top 8 bits when sampleSize is 1.
    void exportBands(unsigned char* target, std::size_t pixelStride, std::size_t rowStride, std::size_t bandOffset,
                     int sampleSize) const;
    // All bands packed, pixel-interleaved, at the buffer's own sample size.
    void exportPacked(unsigned char* target, std::size_t rowStride) const;

private:
    int columns_;
    int rows_;
    int sampleBytes_;
    std::vector<std::vector<unsigned char>> planes_;
};

// Fills the buffer with the scene's pixels (the scene clipped to the image; the buffer
// at least as large). Anything but StatusSuccess leaves the buffer's contents undefined.
int read(const MrSIDImageReader& reader, const Scene& scene, SceneBuffer& buffer);

}  // namespace MrSidKit
