// Writing the fixed-width fields of DEM records: Fortran I, A, F, D and E fields formatted
// in the C locale into a record buffer, right-justified (text left-justified).
#pragma once

namespace DemFields {

// Each writes exactly `width` characters at `field`; a value that does not fit fills the
// field with '*'.
void formatDemInt(char* field, int width, long long value);
void formatDemText(char* field, int width, const char* text);
void formatDemFixed(char* field, int width, int decimals, double value);
// D and E forms: a mantissa of magnitude in [0.1, 1) with `decimals` digits, the letter
// and a signed exponent of at least two digits. Decimals are dropped (up to a third of
// them) before the field gives up.
void formatDemReal(char* field, int width, int decimals, char letter, double value);

}  // namespace DemFields
