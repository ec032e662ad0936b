// A host program's use of the exported codec classes, built on the installed headers
// and linked against the installed libpixmere.so only: one member of each codec family,
// and the DOQ, FAST, Geospot and JPEG 2000 property members defined out of line for hosts.
#include <cstdio>
#include <memory>

#include <pixmere/codecs/aaigrid/aaigrid_codec.h>
#include <pixmere/codecs/baigrid/baigrid_codec.h>
#include <pixmere/codecs/bmp/bmp_codec.h>
#include <pixmere/codecs/cals/cals_codec.h>
#include <pixmere/codecs/dds/dds_codec.h>
#include <pixmere/codecs/dem/dem_codec.h>
#include <pixmere/codecs/dem/dem_properties.h>
#include <pixmere/codecs/doq/doq_codec.h>
#include <pixmere/codecs/doq/doq_properties.h>
#include <pixmere/codecs/dted/dted_codec.h>
#include <pixmere/codecs/dted/dted_properties.h>
#include <pixmere/codecs/ecw/ecw_codec.h>
#include <pixmere/codecs/exr/exr_codec.h>
#include <pixmere/codecs/fast/fast_codec.h>
#include <pixmere/codecs/fast/fast_properties.h>
#include <pixmere/codecs/flic/flic_codec.h>
#include <pixmere/codecs/geospot/geospot_codec.h>
#include <pixmere/codecs/gif/gif_codec.h>
#include <pixmere/codecs/hdr/hdr_codec.h>
#include <pixmere/codecs/ig4/ig4_codec.h>
#include <pixmere/codecs/jfif/jfif_codec.h>
#include <pixmere/codecs/jpeg2000/jpeg2000_format_codec.h>
#include <pixmere/codecs/jpeg2000/jpeg2000_properties.h>
#include <pixmere/codecs/mrsid/mrsid_codec.h>
#include <pixmere/codecs/nitf/nitf_codec.h>
#include <pixmere/codecs/pcx/pcx_codec.h>
#include <pixmere/codecs/pict/pict_codec.h>
#include <pixmere/codecs/png/png_format_codec.h>
#include <pixmere/codecs/psd/psd_codec.h>
#include <pixmere/codecs/qbtiff/qbtiff_format_codec.h>
#include <pixmere/codecs/rlc/rlc_codec.h>
#include <pixmere/codecs/targa/targa_codec.h>
#include <pixmere/codecs/tiff/tiff_format_codec.h>
#include <pixmere/runtime/string_buffer.h>

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

// Every codec names at least one extension.
template <class Codec>
void checkCodec(const char* name)
{
    Codec codec;
    check(codec.getNumExtensions() > 0, name);
}

}  // namespace

int main()
{
    checkCodec<AAIGridFormatCodec>("AAIGridFormatCodec::getNumExtensions");
    checkCodec<BAIGridFormatCodec>("BAIGridFormatCodec::getNumExtensions");
    checkCodec<BmpFormatCodec>("BmpFormatCodec::getNumExtensions");
    checkCodec<CalsFormatCodec>("CalsFormatCodec::getNumExtensions");
    checkCodec<DDSFormatCodec>("DDSFormatCodec::getNumExtensions");
    checkCodec<DemFormatCodec>("DemFormatCodec::getNumExtensions");
    checkCodec<DoqFormatCodec>("DoqFormatCodec::getNumExtensions");
    checkCodec<DtedFormatCodec>("DtedFormatCodec::getNumExtensions");
    checkCodec<EcwFormatCodec>("EcwFormatCodec::getNumExtensions");
    checkCodec<EXRFormatCodec>("EXRFormatCodec::getNumExtensions");
    checkCodec<FASTFormatCodec>("FASTFormatCodec::getNumExtensions");
    checkCodec<FlicFormatCodec>("FlicFormatCodec::getNumExtensions");
    checkCodec<GeospotFormatCodec>("GeospotFormatCodec::getNumExtensions");
    checkCodec<GifFormatCodec>("GifFormatCodec::getNumExtensions");
    checkCodec<HDRFormatCodec>("HDRFormatCodec::getNumExtensions");
    checkCodec<Ig4FormatCodec>("Ig4FormatCodec::getNumExtensions");
    checkCodec<JfifFormatCodec>("JfifFormatCodec::getNumExtensions");
    checkCodec<Jpeg2000FormatCodec>("Jpeg2000FormatCodec::getNumExtensions");
    checkCodec<MrSidFormatCodec>("MrSidFormatCodec::getNumExtensions");
    checkCodec<NITFFormatCodec>("NITFFormatCodec::getNumExtensions");
    checkCodec<PcxFormatCodec>("PcxFormatCodec::getNumExtensions");
    checkCodec<PictFormatCodec>("PictFormatCodec::getNumExtensions");
    checkCodec<PngFormatCodec>("PngFormatCodec::getNumExtensions");
    checkCodec<PsdFormatCodec>("PsdFormatCodec::getNumExtensions");
    checkCodec<QBTiffFormatCodec>("QBTiffFormatCodec::getNumExtensions");
    checkCodec<RlcFormatCodec>("RlcFormatCodec::getNumExtensions");
    checkCodec<TargaFormatCodec>("TargaFormatCodec::getNumExtensions");
    TiffFormatCodec tiff(1);
    tiff.setPathToCsvFiles(Imgo::AsciiStringBuffer("/usr/share/epsg_csv"));
    Imgo::StringBuffer csv;
    tiff.getPathToCsvFiles(csv);
    check(tiff.getNumExtensions() > 0 && csv.numDataBytes() > 1, "TiffFormatCodec::setPathToCsvFiles");

    AAIGridFormatCodec grid;
    check(!grid.enableCorrelationUnitsHeuristic(true) && grid.isCorrelationUnitsHeuristicEnabled(),
          "AAIGridFormatCodec::enableCorrelationUnitsHeuristic");
    check(DtedCorrelation::createCorrelation(nullptr) == nullptr, "DtedCorrelation::createCorrelation");
    const DemDoubleProperty elevation(3, 12.5, false);
    const std::unique_ptr<DemDoubleProperty> copy(elevation.clone());
    check(copy != nullptr && copy->getDemPropertyId() == 3, "DemDoubleProperty::clone");

    Imgo::AsciiStringBuffer ohio("OH"), iowa("IA");
    Imgo::StringBuffer* states[] = {&ohio, &iowa};
    check(DoqStateList(states, 2).numStates() == 2, "DoqStateList::numStates");
    Imgo::StringBuffer* nations[] = {&ohio};
    check(DoqNationList(nations, 1).numNations() == 1, "DoqNationList::numNations");
    const int dates[] = {19990101, 20000202};
    check(DoqInternalImageIdList(states, 2, dates, 2).numImages() == 2, "DoqImageIdList::numImages");

    const FASTBias bias(1.5);
    check(bias.getFASTId() == FASTCustomProperty::Bias, "FASTCustomProperty::getFASTId");

    unsigned char table[256] = {};
    check(SpotTableLookup(table).numTableEnties() == 256, "SpotTableLookup::numTableEnties");
    SpotPlanarMapping::Plane plane = SpotPlanarMapping::Red;
    SpotPlanarMapping(SpotPlanarMapping::Blue).getPlane(plane);
    check(plane == SpotPlanarMapping::Blue, "SpotPlanarMapping::getPlane");

    const Jpeg2000StringProperty projection(Imgo::AsciiStringBuffer("UTM"), Jpeg2000StringProperty::Projection);
    check(projection.getTypeId() == Jpeg2000StringProperty::Projection, "Jpeg2000StringProperty::getTypeId");
    check(Jpeg2000CompressionType(Jpeg2000CompressionType::Ratio10).type() == Jpeg2000CompressionType::Ratio10,
          "Jpeg2000CompressionType::type");
    Jpeg2000Compression compression;
    check(compression.selectCompression(Jpeg2000CompressionType::Ratio4), "Jpeg2000Compression::selectCompression");

    if (failures == 0)
        std::printf("codec members: ok\n");
    return failures == 0 ? 0 : 1;
}
