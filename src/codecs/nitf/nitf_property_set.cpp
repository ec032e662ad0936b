#include "codecs/nitf/nitf_property_set.h"

#include "codec/grid_codec_skeleton.h"
#include "codecs/nitf/nitf_file.h"

Imgo::FormatCodecPropertySetIterator* buildPropertySet(const NITFDataSet& dataSet, int frame)
{
    if (dataSet.imageHeaderOfFrame(frame) == nullptr)
        return nullptr;
    return new Imgo::GridCodec::PropertySet();
}
