// Generated colour gradients: row providers without inputs that blend several colours
// along a segment (LinearGradient) or from a rectangle's centre to its border
// (RectangularGradient), in RGB or in HSV with the hue turning either way.
#pragma once

#include <memory>
#include <vector>

#include "image/color/color_model.h"
#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/row_provider.h"
#include "runtime/geometry.h"
#include "runtime/imgo_api.h"
#include "runtime/size_offset.h"

namespace ImgoFilters {

// Maps a band's position along the gradient; the base leaves it as it is.
class IMGO_API GradientInterpolator {
public:
    // Gray and red read byte 0 of the colours, green byte 1, blue byte 2.
    enum EColorBand : int { Gray = 0, Red = 1, Green = 2, Blue = 3, Hue = 4, Saturation = 5, Value = 6 };

    virtual ~GradientInterpolator();
    virtual double interpolate(EColorBand band, const double& t);
};

class IMGO_API Gradient : public Imgo::RowProviderInterface {
public:
    // 0 blends red, green and blue; 1 blends in HSV with the hue always falling, 2 with
    // it always rising; other values act as 0.
    enum EColorSpace : int { Rgb = 0, HsvDecreasing = 1, HsvIncreasing = 2 };

    ~Gradient() override;

    // Where each colour lies, from 0 to 1; ignored unless n is the number of colours.
    // The first becomes 0 and the last 1; a position below the one before is raised to it.
    void setTransitionTable(int n, const double* positions);

    int rowsRemaining() override { return rowsRemaining_; }
    Imgo::Size size() override { return size_; }
    const Imgo::DataModel& dataModel() const override;
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override;
    void restartSpans() override {}
    int numSpans() override { return 0; }
    int bytesPerRow() const override { return bytesPerRow_; }
    bool isValid() const override { return valid_; }

protected:
    // 32-bit RGB (DataModelType 1) and 8-bit gray (DataModelType 3) models only; any
    // other leaves the gradient invalid. Fewer than two colours give white to black.
    Gradient(const Imgo::Size& size, const Imgo::DataModel* model, EColorSpace space, int n,
             const Imgo::RgbColor* colours);

    // The colour at t (bytes 0 to 2; byte 3 is left), carrying the rounding residuals.
    void getPixelColor(const double& t, Imgo::RgbColor& colour);
    // One band of the RGB colours at t.
    unsigned char getRgbPixelColor(GradientInterpolator::EColorBand band, double t);
    // Every residual back to 0: at the start of each row.
    void resetResiduals();
    bool isGray() const { return gray_; }
    // Bytes 0 to 2 of four-byte pixel, or the gray byte, at t.
    void writePixel(unsigned char* pixel, double t);

    Imgo::Size size_;
    int rowsRemaining_ = 0;
    int bytesPerRow_ = 0;

private:
    struct Hsv {
        int hue;  // degrees 0..359, or kUndefinedHue
        int saturation;
        int value;
    };
    // The segment of positions holding t (0 < t < 1) and the fraction of it.
    int segmentOf(double t, double& u) const;
    unsigned char band(int component, double t, double& residual, const std::vector<int>& values) const;
    int hueAt(double t);

    std::unique_ptr<Imgo::DataModel> model_;
    EColorSpace space_ = Rgb;
    GradientInterpolator interpolator_;
    std::vector<Imgo::RgbColor> colours_;
    std::vector<int> red_, green_, blue_;  // the colours' bands, for the row kernels
    std::vector<int> hue_, saturation_, value_;
    std::vector<double> positions_;
    double residuals_[6] = {};
    bool gray_ = false;
    bool valid_ = false;
};

class IMGO_API LinearGradient : public Gradient {
public:
    // The first colour lies at p1, the last at p2; pixels beyond either end take its colour.
    // Coinciding points give the first colour everywhere.
    LinearGradient(const Imgo::Size& size, const Imgo::DataModel* model, const Imgo::Offset& p1,
                   const Imgo::Offset& p2, EColorSpace space, int n, const Imgo::RgbColor* colours);
    ~LinearGradient() override;

    // A buffer below bytesPerRow(), or no rows left, leaves everything as it was.
    void getNextRow(Imgo::DataBuffer& row) override;

private:
    enum Mode { Horizontal = 0, Vertical = 1, Oblique = 2 };
    double parameterAt(double x, double y) const;

    Imgo::Point2d p1_, p2_;
    Mode mode_ = Vertical;
    double slope_ = 0.0;
    double intercept_ = 0.0;
    double length_ = 0.0;
    int row_ = 0;
    std::unique_ptr<Imgo::DataBuffer> cachedRow_;
};

class IMGO_API RectangularGradient : public Gradient {
public:
    // The rectangle is centred on centre with one corner at corner; the first colour lies
    // at the centre, the last on the border and outside.
    RectangularGradient(const Imgo::Size& size, const Imgo::DataModel* model, const Imgo::Offset& centre,
                        const Imgo::Offset& corner, EColorSpace space, int n, const Imgo::RgbColor* colours);
    ~RectangularGradient() override;

    // A buffer below bytesPerRow() is left as it is, but the row is counted.
    void getNextRow(Imgo::DataBuffer& row) override;

private:
    double cx_ = 0.0, cy_ = 0.0;
    double xmin_ = 0.0, ymin_ = 0.0, xmax_ = 0.0, ymax_ = 0.0;
    bool degenerate_ = false;
    int row_ = 0;
};

}  // namespace ImgoFilters
