// What pixmere convert carries from the input frame to the writer beyond the properties
// the writer takes as they are: the frame's placement and its no-data value, in the
// writer's own property kinds; and the side files the writer names after the temporary
// output, which follow the output to its final name or go with it.
#pragma once

#include <string>
#include <vector>

namespace Imgo {
class FileReadDescriptor;
class FileWriteDescriptor;
}  // namespace Imgo

namespace PixmereTool {

// Whether the frame offers a valid correlation.
bool hasPlacement(Imgo::FileReadDescriptor& image);

// After the frame's properties were copied (refused: the names the writer refused, which
// loses those now carried): the frame's correlation through the writer's own correlation
// kinds when it refused the frame's (its side files only when sideFiles), and also into its
// world file when worldFileToo; the no-data value as the writer's own when it refused the
// frame's and samplesKept (the samples are written as read, so the value still names the
// voids).
void carryOver(Imgo::FileReadDescriptor& image, Imgo::FileWriteDescriptor& writer, bool sideFiles,
               bool worldFileToo, bool samplesKept, std::vector<std::string>& refused, int& copied);

// Whether side files can be named after the output: writers derive their names from its
// extension, which a temporary output carries only when the output has a short one.
bool sideFilesNameable(const std::string& output);

// The side files a writer wrote beside the temporary output of output (its name with
// another extension): renamed to the output's name with their extensions, once the output
// has taken its name. "" or the reason one could not be.
std::string moveSideFiles(const std::string& temporary, const std::string& output);
// Removes them, for a write that failed.
void removeSideFiles(const std::string& temporary, const std::string& output);

}  // namespace PixmereTool
