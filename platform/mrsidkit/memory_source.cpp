// The in-memory files of the kit.
#include "mrsidkit/memory_source.h"

#include <algorithm>
#include <cstring>

namespace MrSidKit {

// Serves registered in-memory images as files of the kit, computing their pixels instead of
// storing them. MemoryFiles installs its own open() as the source factory, so a reader's
// initialize() arrives there, is counted, and gets a MemorySource on the entry held for that path.
// readScene then logs the scene, may fail by its ordinal, and otherwise fills the planes from
// memorySample. Sources opened on one entry share its log and read count; the mutex guards the map
// and the open count, not the work of readScene.
std::uint16_t memorySample(int x, int y, int band, int sampleBytes)
{
    const unsigned v = unsigned(x) * 7u + unsigned(y) * 13u + unsigned(band) * 61u + (unsigned(x) >> 3) * unsigned(y);
    return sampleBytes == 2 ? std::uint16_t(v * 257u + unsigned(band)) : std::uint16_t(v & 0xFFu);
}

namespace {

class MemorySource final : public ImageSource {
public:
    explicit MemorySource(std::shared_ptr<MemoryEntry> entry) : entry_(std::move(entry)) {}
    PixelProperties pixelProperties() const override { return entry_->image.properties; }
    int width() const override { return entry_->image.width; }
    int height() const override { return entry_->image.height; }
    double minMagnification() const override
    {
        // The clamp keeps the shift within a 32-bit unsigned; 3 levels give 1 / 8 = 0.125.
        const int levels = std::clamp(entry_->image.levels, 0, 30);
        return 1.0 / double(1u << levels);
    }
    bool isGeoCoordImplicit() const override { return entry_->image.geoImplicit; }
    GeoCoord geoCoord() const override { return entry_->image.geo; }

    bool readScene(const Scene& scene, SceneBuffer& buffer) const override
    {
        // Logged before the failure check, so a failing read counts too: with failingReads {2} the
        // second read fails and the third succeeds.
        entry_->reads.push_back({scene.x(), scene.y(), scene.width(), scene.height(), scene.magnification()});
        const int count = int(entry_->reads.size());
        const auto& failing = entry_->image.failingReads;
        if (std::find(failing.begin(), failing.end(), count) != failing.end())
            return false;
        // Magnification 0.25 is level 2 and factor 4, so scene pixel (3, 1) samples
        // full-resolution cell (12, 4).
        const int factor = 1 << std::clamp(levelOfMagnification(scene.magnification()), 0, 30);
        const int sampleBytes = buffer.sampleBytes();
        for (int b = 0; b < buffer.numBands(); ++b) {
            unsigned char* plane = buffer.plane(b);
            for (int y = 0; y < scene.height(); ++y) {
                const int fy = (scene.y() + y) * factor;
                // Rows advance by the buffer's columns, not the scene's width, so a narrower scene
                // leaves the end of each row untouched.
                unsigned char* row = plane + std::size_t(y) * std::size_t(buffer.columns()) * std::size_t(sampleBytes);
                for (int x = 0; x < scene.width(); ++x) {
                    const std::uint16_t v = memorySample((scene.x() + x) * factor, fy, b, sampleBytes);
                    if (sampleBytes == 2)
                        std::memcpy(row + 2 * std::size_t(x), &v, 2);
                    else
                        row[x] = (unsigned char)v;
                }
            }
        }
        return true;
    }

private:
    std::shared_ptr<MemoryEntry> entry_;
};

}  // namespace

MemoryFiles::MemoryFiles()
{
    setSourceFactory([this](const std::string& path) { return open(path); });
}

// The installed lambda holds this object's address, so it must not outlive it.
MemoryFiles::~MemoryFiles() { setSourceFactory(nullptr); }

void MemoryFiles::add(const std::string& utf8Path, const MemoryImage& image)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = std::make_shared<MemoryEntry>();
    entry->image = image;
    // Adding a path again starts an empty log; sources already open keep the old entry alive.
    files_[utf8Path] = std::move(entry);
}

int MemoryFiles::opens() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

std::vector<SceneRecord> MemoryFiles::reads(const std::string& utf8Path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = files_.find(utf8Path);
    return found == files_.end() ? std::vector<SceneRecord>{} : found->second->reads;
}

std::unique_ptr<ImageSource> MemoryFiles::open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++opens_;
    const auto found = files_.find(path);
    if (found == files_.end())
        return nullptr;
    return std::make_unique<MemorySource>(found->second);
}

}  // namespace MrSidKit
