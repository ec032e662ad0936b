// The version records and API-version objects of the 28 built-in codec modules:
// one record text per codec class, one static ApiVersion object each (7.0), and the
// exported functions that answer them.
#pragma once

#include "codec/format_codec_api_version.h"
#include "runtime/imgo_api.h"

namespace Imgo {

// ",api major,api minor,codec major,codec minor,build,build,build,class,marker";
// readCodecLibVersion reads a codec's getLibVersionInfo from its record.
inline constexpr char kJfifFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,JfifFormatCodec,IMGOTHEBUILD";
// Every field, the first included, has a comma before it, so splitting at commas gives an empty
// piece first and the API major number second. The arrays are inline, so all source files that
// include this header share one copy, and sizeof counts the closing zero byte as well.
inline constexpr char kPngFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,PngFormatCodec,IMGOTHEBUILD";
// Read by position, this record says API 7.0, codec 1.5, build numbers 117, 0 and 5, then the
// class name and the marker.
inline constexpr char kTiffFormatCodecVersionRecord[] = ",7,0,1,5,117,0,5,TiffFormatCodec,IMGOTHEBUILD";
// The leading 7,0 is plain text, separate from the 7 and 0 that the ApiVersion objects inherit
// from their base. A change of API version has to be made in both places to keep them in
// agreement.
inline constexpr char kBmpFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,BmpFormatCodec,IMGOTHEBUILD";
inline constexpr char kCalsFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,CalsFormatCodec,IMGOTHEBUILD";
inline constexpr char kGeospotFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,GeospotFormatCodec,IMGOTHEBUILD";
inline constexpr char kIg4FormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,Ig4FormatCodec,IMGOTHEBUILD";
inline constexpr char kPictFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,PictFormatCodec,IMGOTHEBUILD";
inline constexpr char kRlcFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,RlcFormatCodec,IMGOTHEBUILD";
inline constexpr char kTargaFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,TargaFormatCodec,IMGOTHEBUILD";
inline constexpr char kPcxFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,PcxFormatCodec,IMGOTHEBUILD";
inline constexpr char kFlicFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,FlicFormatCodec,IMGOTHEBUILD";
inline constexpr char kGifFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,GifFormatCodec,IMGOTHEBUILD";
// The codec version equals the TIFF record's 1.5, but it is a separate text: raising one leaves
// the other as it was.
inline constexpr char kQBTiffFormatCodecVersionRecord[] = ",7,0,1,5,117,0,5,QBTiffFormatCodec,IMGOTHEBUILD";
inline constexpr char kAAIGridFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,AAIGridFormatCodec,IMGOTHEBUILD";
inline constexpr char kBAIGridFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,BAIGridFormatCodec,IMGOTHEBUILD";
inline constexpr char kDDSFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,DDSFormatCodec,IMGOTHEBUILD";
inline constexpr char kDemFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,DemFormatCodec,IMGOTHEBUILD";
inline constexpr char kDoqFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,DoqFormatCodec,IMGOTHEBUILD";
inline constexpr char kDtedFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,DtedFormatCodec,IMGOTHEBUILD";
inline constexpr char kEcwFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,EcwFormatCodec,IMGOTHEBUILD";
inline constexpr char kEXRFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,EXRFormatCodec,IMGOTHEBUILD";
inline constexpr char kFASTFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,FASTFormatCodec,IMGOTHEBUILD";
inline constexpr char kHDRFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,HDRFormatCodec,IMGOTHEBUILD";
// The class name itself contains digits, so fields have to be found by their commas and not by
// scanning for numbers.
inline constexpr char kJpeg2000FormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,Jpeg2000FormatCodec,IMGOTHEBUILD";
inline constexpr char kNITFFormatCodecVersionRecord[] = ",7,0,1,0,117,0,5,NITFFormatCodec,IMGOXTHEBUILD";
inline constexpr char kPsdFormatCodecVersionRecord[] = ",7,0,1,1,117,0,5,PsdFormatCodec,IMGOTHEBUILD";
// Codec version 2.0, the one record here whose codec major is not 1; its API pair is still 7,0.
inline constexpr char kMrSidFormatCodecVersionRecord[] = ",7,0,2,0,117,0,5,MrSidFormatCodec,IMGOTHEBUILD";

}  // namespace Imgo

// The per-codec classes add nothing to the base's 7 and 0.
class IMGO_API JfifFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
// These classes live in the global namespace, unlike the records above, hence the qualified base
// name. An empty body means the answers come entirely from the base, and final rules out deriving
// a further variant from any of them.
class IMGO_API PngFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
// A separate class for each codec gives each static object its own type, although the inherited
// behaviour is the same.
class IMGO_API TiffFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API BmpFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API CalsFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API GeospotFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API Ig4FormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API PictFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API RlcFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API TargaFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API PcxFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API FlicFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API GifFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
// It derives straight from the interface and not from TiffFormatCodecApiVersion, which is final,
// so a change made to the TIFF class does not reach this one.
class IMGO_API QBTiffFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API AAIGridFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API BAIGridFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API DDSFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API DemFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API DoqFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API DtedFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API EcwFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API EXRFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API FASTFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API HDRFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API Jpeg2000FormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API NITFFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
class IMGO_API PsdFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};
// A new codec needs an entry in each of the three groups of this header (record, class, accessor),
// plus its object and its accessor's definition in the source file. A declared accessor without a
// definition shows up only when something that calls it is linked.
class IMGO_API MrSidFormatCodecApiVersion final : public Imgo::FormatCodecApiVersionInterface {};

// Each answers its module's static object, built when the library loads and
// destroyed at process exit.
IMGO_API const Imgo::FormatCodecApiVersionInterface* jfifApiVersion();
// The pointer is never null and is the same on every call. It refers to an object with static
// storage, so the caller must not delete it and may keep it until the process begins to shut down.
IMGO_API const Imgo::FormatCodecApiVersionInterface* pngApiVersion();
// The result points to a const object, so callers can query it but not change the answer that
// others sharing the same object receive.
IMGO_API const Imgo::FormatCodecApiVersionInterface* tiffApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* bmpApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* calsApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* geospotApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* ig4ApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* pictApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* rlcApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* targaApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* pcxApiVersion();
// Capitalisation differs between accessors: this one, the next two and NITFApiVersion start with a
// capital, the others in lower case. Code that builds an accessor name from a codec name cannot
// rely on one pattern.
IMGO_API const Imgo::FormatCodecApiVersionInterface* FlicApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* GifApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* QBTiffApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* aaigridApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* baigridApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* ddsApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* demApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* doqApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* dtedApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* ecwApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* exrApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* fastApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* hdrApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* jpeg2000ApiVersion();
// Here the whole abbreviation stays in capitals, whereas others such as ddsApiVersion and
// hdrApiVersion use lower case for theirs.
IMGO_API const Imgo::FormatCodecApiVersionInterface* NITFApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* psdApiVersion();
IMGO_API const Imgo::FormatCodecApiVersionInterface* mrsidApiVersion();
