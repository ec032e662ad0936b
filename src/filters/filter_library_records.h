// The version records of the two filter libraries, kept in the library's data in the
// format every component uses. Not installed: users read them from the binary.
#pragma once

namespace FilterSupport {

const char* imgoFiltersVersionRecord();
const char* internalFiltersVersionRecord();

}  // namespace FilterSupport
