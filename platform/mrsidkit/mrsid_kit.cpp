// The kit's readers, scenes, scene buffers and the signature stand-in.
#include "mrsidkit/mrsid_kit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "mrsidkit/mrsid_source.h"

namespace MrSidKit {

namespace {

// Connects callers to whichever ImageSource answers for a file. initialize() obtains a source from
// the process-wide factory, or from the signature check when none is installed, and the reader's
// getters forward to it or give defaults. read() clips the scene to the image at its
// magnification, checks that the result fits the buffer, and has the source fill one plane per
// band. The export methods then interleave those planes into the caller's pixel rows. The factory
// is the state shared between readers, and this mutex guards it.
std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so a factory can be installed even during static initialisation. Hold
// factoryMutex() while using the reference.
SourceFactory& installedFactory()
{
    static SourceFactory factory;
    return factory;
}

// The first bytes of every file of the format.
constexpr unsigned char kSignature[4] = {'m', 's', 'i', 'd'};

class SignatureSource final : public ImageSource {
public:
    PixelProperties pixelProperties() const override { return {}; }
    int width() const override { return 0; }
    int height() const override { return 0; }
    double minMagnification() const override { return 1.0; }
    bool isGeoCoordImplicit() const override { return true; }
    GeoCoord geoCoord() const override { return {}; }
    bool readScene(const Scene&, SceneBuffer&) const override { return false; }
};

}  // namespace

FileSpec::FileSpec(std::string utf8Path) : path_(std::move(utf8Path))
{
    // Only the last dot counts: "scan.old.sid" has the suffix "sid", and a path ending in a dot
    // has an empty one.
    const std::size_t dot = path_.find_last_of('.');
    if (dot != std::string::npos)
        suffix_ = path_.substr(dot + 1);
}

int levelOfMagnification(double magnification)
{
    // The negated test also catches NaN, which would fail a plain "<= 0" comparison.
    if (!(magnification > 0.0))
        return 0;
    // Adding 0.5 before the floor rounds to the nearest level: 0.3 gives floor(1.74 + 0.5) = 2,
    // and 2.0 gives -1. The limits below keep an infinite result away from the int conversion.
    const double level = std::floor(-std::log2(magnification) + 0.5);
    if (level < -64.0)
        return -64;
    return level > 64.0 ? 64 : int(level);
}

void setSourceFactory(SourceFactory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    // Readers already initialised keep the source they have.
    installedFactory() = std::move(factory);
}

std::unique_ptr<ImageSource> openSignatureSource(const std::string& utf8Path)
{
    FILE* file = std::fopen(utf8Path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    unsigned char head[sizeof kSignature] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // The length test refuses files shorter than the signature.
    if (got != sizeof head || std::memcmp(head, kSignature, sizeof head) != 0)
        return nullptr;
    return std::make_unique<SignatureSource>();
}

// ---- readers

MrSIDImageReader* MrSIDImageReader::create() { return new (std::nothrow) MrSIDImageReader; }

MrSIDImageReader::~MrSIDImageReader() = default;

void MrSIDImageReader::release(MrSIDImageReader* reader)
{
    // The count is a plain int, so retain() and release() on one reader must not run concurrently.
    if (reader != nullptr && --reader->references_ == 0)
        delete reader;
}

int MrSIDImageReader::initialize(const FileSpec& file, bool /*useWorldFile*/, int /*memoryUsage*/,
                                 int /*streamUsage*/)
{
    SourceFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex());
        // Copied so that the factory runs without the lock: it may take its own locks or be slow
        // without holding up other readers.
        factory = installedFactory();
    }
    try {
        // Assigning the result also drops the source of an earlier call, so a reader whose second
        // initialise finds no source is uninitialised again.
        source_ = factory ? factory(file.path()) : openSignatureSource(file.path());
    } catch (const std::bad_alloc&) {
        source_.reset();
        return StatusOutOfMemory;
    }
    return source_ ? StatusSuccess : StatusCannotOpen;
}

PixelProperties MrSIDImageReader::pixelProperties() const { return source_ ? source_->pixelProperties() : PixelProperties{}; }
int MrSIDImageReader::width() const { return source_ ? source_->width() : 0; }
int MrSIDImageReader::height() const { return source_ ? source_->height() : 0; }
double MrSIDImageReader::minMagnification() const { return source_ ? source_->minMagnification() : 1.0; }
bool MrSIDImageReader::isGeoCoordImplicit() const { return source_ ? source_->isGeoCoordImplicit() : true; }
GeoCoord MrSIDImageReader::geoCoord() const { return source_ ? source_->geoCoord() : GeoCoord{}; }

void MrSIDImageReader::dimensionsAtMagnification(double magnification, int& w, int& h) const
{
    w = width();
    h = height();
    // NaN, non-positive magnifications and those of 1 or more leave the full size in place;
    // nothing is enlarged.
    if (!(magnification > 0.0) || magnification >= 1.0 || w <= 0 || h <= 0)
        return;
    // Rounding up keeps a partly covered last pixel: 1001 at 0.25 is 250.25, so 251.
    w = int(std::ceil(double(w) * magnification));
    h = int(std::ceil(double(h) * magnification));
}

// ---- scenes

Scene Scene::clippedTo(const MrSIDImageReader& reader) const
{
    int w = 0, h = 0;
    reader.dimensionsAtMagnification(magnification_, w, h);
    const long long left = x_ < 0 ? 0 : x_;
    const long long top = y_ < 0 ? 0 : y_;
    // Summed in 64 bits because x_ + width_ can exceed the int range.
    long long right = (long long)x_ + width_;
    long long bottom = (long long)y_ + height_;
    if (right > w)
        right = w;
    if (bottom > h)
        bottom = h;
    // With x = -10 and width 50 in an image 30 wide, left is 0 and right drops from 40 to 30,
    // giving width 30. A scene wholly outside ends with right at or before left and gets width 0.
    const int cw = right > left ? int(right - left) : 0;
    const int ch = bottom > top ? int(bottom - top) : 0;
    return Scene(int(left), int(top), cw, ch, magnification_);
}

SceneBuffer::SceneBuffer(const PixelProperties& properties, int columns, int rows)
    : columns_(columns < 0 ? 0 : columns), rows_(rows < 0 ? 0 : rows), sampleBytes_(properties.sampleBytes())
{
    const int bands = properties.numBands < 0 ? 0 : properties.numBands;
    planes_.resize(std::size_t(bands));
    // numSamples() reads columns_ and rows_, which are already clamped to zero or more here.
    for (auto& plane : planes_)
        plane.assign(numSamples() * std::size_t(sampleBytes_), 0);
}

unsigned char* SceneBuffer::plane(int band)
{
    return band >= 0 && band < numBands() ? planes_[std::size_t(band)].data() : nullptr;
}

const unsigned char* SceneBuffer::plane(int band) const
{
    return band >= 0 && band < numBands() ? planes_[std::size_t(band)].data() : nullptr;
}

void SceneBuffer::exportBands(unsigned char* target, std::size_t pixelStride, std::size_t rowStride,
                              std::size_t bandOffset, int sampleSize) const
{
    const std::size_t cols = std::size_t(columns_);
    for (int b = 0; b < numBands(); ++b) {
        const unsigned char* source = planes_[std::size_t(b)].data();
        const std::size_t at = bandOffset + std::size_t(b) * std::size_t(sampleSize);
        // Stops at the first band that would spill into the next pixel: four 1-byte bands with a
        // stride of 3 and offset 0 write bands 0 to 2 and drop band 3.
        if (at + std::size_t(sampleSize) > pixelStride)
            break;
        for (int y = 0; y < rows_; ++y) {
            unsigned char* out = target + std::size_t(y) * rowStride + at;
            const unsigned char* in = source + std::size_t(y) * cols * std::size_t(sampleBytes_);
            if (sampleBytes_ == 1) {
                for (std::size_t x = 0; x < cols; ++x, out += pixelStride)
                    *out = in[x];
            } else if (sampleSize == 1) {
                const auto* in16 = reinterpret_cast<const std::uint16_t*>(in);
                // The high byte is kept, so 0xABCD becomes 0xAB.
                for (std::size_t x = 0; x < cols; ++x, out += pixelStride)
                    *out = (unsigned char)(in16[x] >> 8);
            } else {
                // Copied as bytes because bandOffset and the strides may put out at an odd
                // address.
                for (std::size_t x = 0; x < cols; ++x, out += pixelStride)
                    std::memcpy(out, in + 2 * x, 2);
            }
        }
    }
}

void SceneBuffer::exportPacked(unsigned char* target, std::size_t rowStride) const
{
    // The stride is exactly one pixel, so every band passes the fit check: with three 16-bit bands
    // the last starts at 4 and ends at 6.
    const std::size_t pixel = std::size_t(numBands()) * std::size_t(sampleBytes_);
    exportBands(target, pixel, rowStride, 0, sampleBytes_);
}

int read(const MrSIDImageReader& reader, const Scene& scene, SceneBuffer& buffer)
{
    const ImageSource* source = reader.source();
    if (source == nullptr)
        return StatusNotInitialized;
    const Scene clipped = scene.clippedTo(reader);
    // Checked after clipping, so a scene larger than the buffer still reads when its part inside
    // the image fits.
    if (clipped.width() > buffer.columns() || clipped.height() > buffer.rows())
        return StatusReadFailed;
    try {
        return source->readScene(clipped, buffer) ? StatusSuccess : StatusReadFailed;
    } catch (const std::bad_alloc&) {
        return StatusOutOfMemory;
    }
}

}  // namespace MrSidKit
