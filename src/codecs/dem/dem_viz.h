// Elevation colour rows: a DEM's cells coloured from a small table by elevation, slope or
// aspect, banded, interpolated or as a shade ramp, with optional hill shading.
#pragma once

#include <vector>

#include "codec/row_iterator.h"
#include "codecs/dem/dem_file.h"
#include "image/color/color_model.h"
#include "runtime/imgo_api.h"

class IMGO_API DemVizRowIterator : public Imgo::RowIteratorInterface {
public:
    // rows profiles of columns cells; below 1 either way the iterator is empty (1 x 1).
    DemVizRowIterator(DEMDataSet* dataSet, int rows, int columns);

    int bytesPerRow() override { return columns_ * 4; }
    // RGBA cells from the south; a profile that cannot be loaded leaves the buffer alone.
    void getRow(Imgo::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override { return rows_; }
    int numColumns() override { return columns_; }
    void start() override { current_ = 0; }
    void finish() override {}

    // 0 elevation, 1 slope (0 to 90 degrees), 2 aspect (0 to 360 degrees).
    virtual int getValueMode() const { return valueMode_; }
    virtual void setValueMode(int mode);
    virtual double getCellWidth() const { return cellWidth_; }
    virtual void setCellWidth(double width) { cellWidth_ = width; }
    virtual double getCellHeight() const { return cellHeight_; }
    virtual void setCellHeight(double height) { cellHeight_ = height; }
    // Entry 0 colours void cells; entries 1 on form the ramp. Fewer than 3 are ignored.
    virtual void setColorTable(int count, const Imgo::RgbColor* entries);
    virtual int getNumColors() const { return static_cast<int>(table_.size()); }
    virtual void getColorTable(Imgo::RgbColor* entries) const;
    // 0 banded, 1 interpolated, 2 shade ramp.
    virtual int getColorMode() const { return colorMode_; }
    virtual void setColorMode(int mode);
    virtual bool isShaded() const { return shaded_; }
    virtual void setShaded(bool shaded) { shaded_ = shaded; }
    virtual float getZFactor() const { return zFactor_; }
    virtual void setZFactor(float factor);
    virtual double getLightAngle() const { return lightAngle_; }
    virtual void setLightAngle(double radians);

    void getLightVector(double& x, double& y, double& z) const;
    // The value (elevation, slope or aspect) and the shade of a cell of the grid.
    float valueAt(int profile, int cell) const;
    double shadeAt(int profile, int cell) const;

private:
    float elevationAt(int profile, int cell, float fallback) const;
    bool inside(int profile, int cell) const;
    void recomputeInterval();

    DEMDataSet* dataSet_;
    int current_ = 0;
    int rows_;
    int columns_;
    bool empty_;
    float minimum_ = 0.0f;
    float maximum_ = 0.0f;
    float interval_ = 0.0f;
    double cellWidth_ = 1.0;
    double cellHeight_ = 1.0;
    std::vector<Imgo::RgbColor> table_;
    int valueMode_ = 0;
    int colorMode_ = 1;
    double lightAngle_ = 0.0;
    double light_[3] = {};
    float zFactor_ = 1.0f;
    bool shaded_ = false;
};
