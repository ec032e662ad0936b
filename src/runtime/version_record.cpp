// The core's version record and the parser shared by the session and the codecs.
#include "runtime/version_record.h"

#include <charconv>
#include <cstring>

namespace Imgo {

const char* coreVersionRecord()
{
    static const char kRecord[] = ", , , ,7,0,3,0,117,0,5,Imgo,IMGOTHEBUILD";
    return kRecord;
}

int readVersionNumbers(const char* record, unsigned int* numbers, int maxNumbers)
{
    if (record == nullptr || numbers == nullptr)
        return 0;
    const char* p = record;
    const char* end = record + std::strlen(record);
    // Skip the leading empty fields (blanks and commas).
    while (p < end && (*p == ' ' || *p == ','))
        ++p;
    int count = 0;
    while (count < maxNumbers && p < end) {
        unsigned int value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() || (next < end && *next != ','))
            break;
        numbers[count++] = value;
        p = next < end ? next + 1 : end;
    }
    return count;
}

}  // namespace Imgo
