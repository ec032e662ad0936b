// The six numbers of a world file (x cell size, two rotation terms, y cell size, the
// centre of the upper-left cell), read by one rule wherever a world file is read.
#pragma once

#include <string_view>

namespace Imgo {

// The first number of each of the first six lines that are not blank; blanks and a plus
// sign may lead a number and anything after it on its line is ignored (a trailing comma,
// a comment). False when a line does not start with a finite number or fewer than six
// lines have one.
bool readWorldFileTerms(std::string_view text, double (&terms)[6]);

}  // namespace Imgo
