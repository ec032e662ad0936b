// The correlation record embedded in a TIFF file and found through private tag 33535.
#pragma once

#include <tiffio.h>

#include "codec/correlation.h"
#include "runtime/imgo_api.h"

class IMGO_API TiffOxtCorrelation : public Imgo::FormatCodecCorrelation {
public:
    // record: the record's first four doubles, stored little-endian.
    explicit TiffOxtCorrelation(const unsigned char* record);
    TiffOxtCorrelation* clone() const override;
    bool hasCoordinateSystemDescription() const override;
    void getCoordinateSystemDescription(Imgo::StringBuffer& description) const override;
};

// The embedded correlation of the directory the handle is on (owned by the caller), or
// null when there is none or it cannot be read whole.
TiffOxtCorrelation* newOxtCorrelation(TIFF* tif);
