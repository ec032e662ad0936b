// libFuzzer target for DEM files from memory: record A (and C), every profile through
// the grid size, every elevation and position, the extent, and every row and the
// property set of both frames, the records written back, and the colour rows.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/data_buffer.h"

#include "codecs/dem/dem_codec.h"
#include "codecs/dem/dem_file.h"
#include "codecs/dem/dem_properties.h"
#include "codecs/dem/dem_viz.h"
#include "codecs/dem_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto dataSet = DemTest::openBytes(std::string(reinterpret_cast<const char*>(data), size));
    int cells = 0, profiles = 0;
    dataSet->getGridSize(cells, profiles);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    dataSet->getExtent(x0, y0, x1, y1);
    volatile double sink = x0 + y0 + x1 + y1;
    for (int c = 0; c < dataSet->numProfiles(); ++c) {
        const DEMProfile* profile = dataSet->getProfile(c);
        if (profile == nullptr)
            break;
        sink = sink + dataSet->firstCellOf(*profile);
        // Past the cells the file holds every index is void: touch a bounded number.
        const int count = profile->numElevations() < 4096 ? profile->numElevations() : 4096;
        for (int i = -1; i <= count; ++i) {
            double x = 0, y = 0;
            profile->getPosition(i, x, y);
            sink = sink + profile->getElevation(i) + (profile->isVoid(i) ? 1 : 0) + x + y;
        }
    }
    // Records written back from what was read, while the cells stay few.
    long long elevations = 0;
    for (int c = 0; c < dataSet->numProfiles() && dataSet->getProfile(c) != nullptr; ++c)
        elevations += dataSet->getProfile(c)->numElevations();
    if (elevations < (1LL << 20)) {
        DemTest::MemoryStream out;
        out.open(DemTest::MemoryStream::Write);
        sink = sink + (dataSet->write(out) ? 1 : 0);
    }
    for (int index = 0; index < 2; ++index) {
        std::unique_ptr<DemPropertySetIterator> own(newDemFramePropertySet(dataSet.get(), index));
        sink = sink + own->numProperties();
        DemReadFileFrame frame(dataSet.get(), index, nullptr);
        std::unique_ptr<Imgo::FormatCodecPropertySetIterator> set(frame.newPropertySetIterator());
        std::unique_ptr<Imgo::RowIteratorInterface> rows(frame.newRowIterator());
        if (rows == nullptr)
            continue;
        // Rows cost their cells even when void: cap the work, not just the data.
        if (static_cast<long long>(rows->numRows()) * rows->bytesPerRow() > (1LL << 26))
            continue;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(rows->bytesPerRow()));
        Imgo::StaticBuffer buffer(bytes.data(), rows->bytesPerRow());
        rows->start();
        for (int r = 0; r < rows->numRows(); ++r) {
            rows->getRow(buffer);
            sink = sink + bytes[0];
            rows->nextRow();
        }
        rows->finish();
    }
    // Colour rows of slope with hill shading read every neighbour of every cell.
    if (cells > 0 && profiles > 0 && static_cast<long long>(cells) * profiles <= (1LL << 18)) {
        DemVizRowIterator viz(dataSet.get(), profiles, cells);
        viz.setValueMode(1 + static_cast<int>(size % 2));
        viz.setColorMode(static_cast<int>(size % 3));
        viz.setShaded(true);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(viz.bytesPerRow()));
        Imgo::StaticBuffer buffer(bytes.data(), viz.bytesPerRow());
        for (int r = 0; r < viz.numRows(); ++r) {
            viz.getRow(buffer);
            sink = sink + bytes[0];
            viz.nextRow();
        }
    }
    (void)sink;
    return 0;
}
