// What the side-file correlations share: paths as UTF-16 texts, whole-file reads with a
// size window, atomic writes, and numbers parsed and printed in the C locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/file_specifier.h"

namespace Imgo {
class ImageFormatCodec;
class FindFileInterface;
}  // namespace Imgo

namespace SideFiles {

std::u16string pathText(const Imgo::FileSpecifier& file);
Imgo::FileSpecifier pathSpecifier(const std::u16string& path);
// The extension of a path as the path splitter gives it (no dot).
std::u16string extensionOf(const std::u16string& path);
// The path without its extension (and its dot) followed by extension (which starts
// with its dot); the rest of the path stays as it was given.
std::u16string withExtension(const std::u16string& path, std::u16string_view extension);

// The whole file when its size lies in [minSize, maxSize]; false otherwise or when it
// cannot be read.
bool readWholeFile(const Imgo::FileSpecifier& file, std::size_t minSize, std::size_t maxSize, std::string& bytes);

// Writes a temporary file in the same directory and renames it over the side file, so
// that the side file is either wholly replaced or left as it was. Throws
// FileIOException* "File Create Error" when the temporary file cannot be made and
// "Write file error" when writing or renaming fails (code 5); no file is left then.
void writeFileAtomically(const Imgo::FileSpecifier& file, const void* data, std::size_t size);
[[noreturn]] void throwSideFileError(const char* message);

// A number as scanf's "%lf" reads it at text[pos] (leading blanks skipped, no line
// ends); answers false when none is there or it is not finite. pos moves past it.
bool scanDouble(std::string_view text, std::size_t& pos, double& value);
// A decimal integer as "%ld" reads it; false when none is there.
bool scanLong(std::string_view text, std::size_t& pos, long long& value);
// The number as "%<width>.<precision>f" prints it in the C locale.
std::string formatFixed(double value, int width, int precision);

// The host finder's answer for the wanted companion text (a UTF-16 text).
bool askFinder(Imgo::FindFileInterface& finder, const Imgo::ImageFormatCodec* codec, const Imgo::FileSpecifier& image,
               std::u16string_view wanted, Imgo::FileSpecifier& found);

}  // namespace SideFiles
