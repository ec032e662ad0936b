// Which registered codec writes an output file: by the name a user gives with --format, or
// by the output's extension, with the common spellings users type (.jpeg, JPG, tiff, ...).
#pragma once

#include <string>

namespace Imgo {
class ImageFormatCodec;
}  // namespace Imgo

namespace PixmereTool {

std::string lowerAscii(std::string text);

// Whether the codec writes files (its capability, not its extension list).
bool writes(const Imgo::ImageFormatCodec* codec);

// A format name matches in full or by its short name in parentheses ("PNG" of
// "Portable Network Graphics (PNG)"), letter case aside.
bool nameMatches(const std::string& formatName, const std::string& wanted);

// The codec's short name: the text in its name's closing parentheses, else the name.
std::string shortName(const std::string& formatName);

// The registered codec that writes 'output': the one --format names (its name, its short
// name, one of its extensions or a common spelling of one, any letter case) when 'format'
// is not empty, else the one whose extensions take the output's. Null with the one-line
// reason when none does.
const Imgo::ImageFormatCodec* chooseWriter(const std::string& output, const std::string& format,
                                           std::string& reason);

// Whether the codec writes through a stream the host gives it; codecs that read streams may
// still write only files they create by name (TIFF): their streaming writer is null.
bool streams(const Imgo::ImageFormatCodec* codec);

// A write descriptor's answer made uniform: 0 for a whole frame written, negative for a
// failure (-2 with the reason in message when the codec gave none of its own). Codecs answer
// 0 for success, except the TIFF writer, which answers the number of frames written.
int normalisedStatus(const std::string& format, int status, std::string& message);

}  // namespace PixmereTool
