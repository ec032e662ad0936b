// Version records and version objects of ImgoFilters and InternalFilters.
#include "filters/filter_library_versions.h"

#include <charconv>
#include <cstring>

#include "filters/filter_library_records.h"

namespace {

constexpr char kImgoFiltersRecord[] = ", , , ,3,0,2,0,117,0,5,IMGOFilters,IMGOTHEBUILD";
constexpr char kInternalFiltersRecord[] = ", , , ,3,0,1,0,117,0,5,InternalFilters,IMGOTHEBUILD";

// The numbers are kept as texts, like the records, and read when asked.
constexpr char kImgoFiltersMajor[] = "2";
constexpr char kInternalFiltersMajor[] = "1";
constexpr char kFiltersMinor[] = "0";

int parseVersionText(const char* text)
{
    int value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// Both libraries share their minor number.
int filtersMinorVersion() { return parseVersionText(kFiltersMinor); }

}  // namespace

namespace FilterSupport {

const char* imgoFiltersVersionRecord() { return kImgoFiltersRecord; }
const char* internalFiltersVersionRecord() { return kInternalFiltersRecord; }

}  // namespace FilterSupport

namespace ImgoFilters {

ImgoFiltersVersion::~ImgoFiltersVersion() = default;
int ImgoFiltersVersion::majorVersion() const { return parseVersionText(kImgoFiltersMajor); }
int ImgoFiltersVersion::minorVersion() const { return filtersMinorVersion(); }

}  // namespace ImgoFilters

namespace InternalFilters {

InternalFiltersVersion::~InternalFiltersVersion() = default;
int InternalFiltersVersion::majorVersion() const { return parseVersionText(kInternalFiltersMajor); }
int InternalFiltersVersion::minorVersion() const { return filtersMinorVersion(); }

}  // namespace InternalFilters
