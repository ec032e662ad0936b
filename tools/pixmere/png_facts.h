// What the PNG reader leaves out of a file, found by walking the file's chunk list:
// the host's own look at the bytes, since the codec's interface does not say it.
#pragma once

#include <string>
#include <vector>

namespace PixmereTool {

struct PngFacts {
    bool isPng = false;  // the file starts with the PNG signature
    // The header: 0 when it could not be read.
    int bitDepth = 0;
    int colorType = -1;
    bool hasInternationalText = false;   // iTXt
    bool hasColorProfile = false;        // iCCP
    std::vector<std::string> otherKeywords;  // tEXt/zTXt keywords the reader calls Title
    // Why the chunk list cannot be walked to its end ("" when it can), in plain words.
    std::string damage;
};

// Reads at most a few bytes of each chunk (never its data beyond a keyword), and at most
// a bounded number of chunks, so that a hostile file costs little.
PngFacts scanPng(const std::string& path);

// The data the PNG reader narrows or leaves out for this file, as one clause each
// ("16-bit samples are read as 8-bit", ...); empty when it reads everything.
std::vector<std::string> narrowings(const PngFacts& facts);

}  // namespace PixmereTool
