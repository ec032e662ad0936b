// The static API-version objects of the built-in codec modules and the exported
// functions that answer them.
#include "codec/codec_api_versions.h"

namespace {

// Each object is a namespace-scope const without an initializer. C++ accepts that only while the
// class can be const-default-constructed, so giving one of these classes a data member with no
// default value stops this block from compiling.
const JfifFormatCodecApiVersion kJfifFormatCodecApiVersion;
// No object refers to another, so the order of these definitions carries no meaning; a new codec's
// object can go at any position.
const PngFormatCodecApiVersion kPngFormatCodecApiVersion;
const TiffFormatCodecApiVersion kTiffFormatCodecApiVersion;
const BmpFormatCodecApiVersion kBmpFormatCodecApiVersion;
const CalsFormatCodecApiVersion kCalsFormatCodecApiVersion;
const GeospotFormatCodecApiVersion kGeospotFormatCodecApiVersion;
const Ig4FormatCodecApiVersion kIg4FormatCodecApiVersion;
const PictFormatCodecApiVersion kPictFormatCodecApiVersion;
const RlcFormatCodecApiVersion kRlcFormatCodecApiVersion;
const TargaFormatCodecApiVersion kTargaFormatCodecApiVersion;
const PcxFormatCodecApiVersion kPcxFormatCodecApiVersion;
const FlicFormatCodecApiVersion kFlicFormatCodecApiVersion;
const GifFormatCodecApiVersion kGifFormatCodecApiVersion;
// QBTiff gets an object of its own rather than sharing the TIFF one, so the two accessors answer
// different addresses.
const QBTiffFormatCodecApiVersion kQBTiffFormatCodecApiVersion;
const AAIGridFormatCodecApiVersion kAAIGridFormatCodecApiVersion;
const BAIGridFormatCodecApiVersion kBAIGridFormatCodecApiVersion;
const DDSFormatCodecApiVersion kDDSFormatCodecApiVersion;
const DemFormatCodecApiVersion kDemFormatCodecApiVersion;
const DoqFormatCodecApiVersion kDoqFormatCodecApiVersion;
const DtedFormatCodecApiVersion kDtedFormatCodecApiVersion;
const EcwFormatCodecApiVersion kEcwFormatCodecApiVersion;
const EXRFormatCodecApiVersion kEXRFormatCodecApiVersion;
const FASTFormatCodecApiVersion kFASTFormatCodecApiVersion;
const HDRFormatCodecApiVersion kHDRFormatCodecApiVersion;
const Jpeg2000FormatCodecApiVersion kJpeg2000FormatCodecApiVersion;
const NITFFormatCodecApiVersion kNITFFormatCodecApiVersion;
const PsdFormatCodecApiVersion kPsdFormatCodecApiVersion;
const MrSidFormatCodecApiVersion kMrSidFormatCodecApiVersion;

}  // namespace

// The definitions sit outside the unnamed namespace because other files link to them, while the
// objects stay private to this one. IMGO_API is not repeated here; it comes from the header's
// declaration, so a definition whose name drifts from the header becomes a different function
// without that attribute.
const Imgo::FormatCodecApiVersionInterface* jfifApiVersion() { return &kJfifFormatCodecApiVersion; }
// Taking the address needs no constructed object, but using it does: a static initializer in
// another source file may run before this file's objects are built, so it should not call through
// the pointer.
const Imgo::FormatCodecApiVersionInterface* pngApiVersion() { return &kPngFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* tiffApiVersion() { return &kTiffFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* bmpApiVersion() { return &kBmpFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* calsApiVersion() { return &kCalsFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* geospotApiVersion() { return &kGeospotFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* ig4ApiVersion() { return &kIg4FormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* pictApiVersion() { return &kPictFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* rlcApiVersion() { return &kRlcFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* targaApiVersion() { return &kTargaFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* pcxApiVersion() { return &kPcxFormatCodecApiVersion; }
// This accessor, the next two and NITFApiVersion begin with a capital letter, unlike the rest. The
// spelling is part of the linked symbol, so evening it out breaks existing callers.
const Imgo::FormatCodecApiVersionInterface* FlicApiVersion() { return &kFlicFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* GifApiVersion() { return &kGifFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* QBTiffApiVersion() { return &kQBTiffFormatCodecApiVersion; }
// Every object converts to the same base pointer, so returning the wrong codec's object still
// compiles; check the pairing by eye when adding or moving a line.
const Imgo::FormatCodecApiVersionInterface* aaigridApiVersion() { return &kAAIGridFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* baigridApiVersion() { return &kBAIGridFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* ddsApiVersion() { return &kDDSFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* demApiVersion() { return &kDemFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* doqApiVersion() { return &kDoqFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* dtedApiVersion() { return &kDtedFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* ecwApiVersion() { return &kEcwFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* exrApiVersion() { return &kEXRFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* fastApiVersion() { return &kFASTFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* hdrApiVersion() { return &kHDRFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* jpeg2000ApiVersion() { return &kJpeg2000FormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* NITFApiVersion() { return &kNITFFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* psdApiVersion() { return &kPsdFormatCodecApiVersion; }
const Imgo::FormatCodecApiVersionInterface* mrsidApiVersion() { return &kMrSidFormatCodecApiVersion; }
