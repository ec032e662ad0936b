// An in-memory file for the kit: pixel properties, levels, geo coordinates and synthetic
// pixels f(x, y, band) at full resolution (a reduced pixel is the one at its top-left
// full-resolution cell), scene reads clipped to the image, and read failures on chosen
// reads. Installed for a path by MemoryFiles; used by tests and fuzz targets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mrsidkit/mrsid_source.h"

namespace MrSidKit {

struct MemoryImage {
    PixelProperties properties;
    int width = 0;
    int height = 0;
    int levels = 0;  // the minimum magnification is 1 / 2^levels
    bool geoImplicit = true;
    GeoCoord geo;
    // Reads (counted from 1 over the file's life) that fail.
    std::vector<int> failingReads;
};

// The sample of band b at full-resolution (x, y): a mix that differs per band and cell.
std::uint16_t memorySample(int x, int y, int band, int sampleBytes);

// Every scene read of a memory file, in order.
struct SceneRecord {
    int x, y, width, height;
    double magnification;
};

// A file's state shared by its open sources (used from one thread at a time).
struct MemoryEntry {
    MemoryImage image;
    std::vector<SceneRecord> reads;
};

class MemoryFiles {
public:
    // Installs itself as the kit's source factory; restores the stand-in when destroyed.
    MemoryFiles();
    ~MemoryFiles();
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    void add(const std::string& utf8Path, const MemoryImage& image);
    // Initialise calls that reached the factory, for any path.
    int opens() const;
    std::vector<SceneRecord> reads(const std::string& utf8Path) const;

private:
    std::unique_ptr<ImageSource> open(const std::string& path);

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<MemoryEntry>> files_;
    int opens_ = 0;
};

}  // namespace MrSidKit
