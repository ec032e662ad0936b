// The answer a codec gives when asked whether it reads a file. ImageFormatCodec takes
// it as its own (ImageFormatCodec::FormatDecodability, ImageFormatCodec::Decodable, ...);
// the session's codec lookup returns it without knowing the codec classes.
#pragma once

namespace Imgo {

struct FormatDecodabilityAnswers {
    // Answer of isDecodableFile.
    enum FormatDecodability : int {
        Decodable = 0,
        RecognisedNotDecodable = 1,  // an unsupported variant of the format
        NotThisFormat = 2,
        DamagedFile = 3,  // of this format but damaged or cut short
    };
};

}  // namespace Imgo
