// Prints the library's version record: the smallest host of the shared library.
#include <cstdio>

#include "runtime/version_record.h"

int main()
{
    const char* record = Imgo::coreVersionRecord();
    unsigned int numbers[7] = {};
    const int n = Imgo::readVersionNumbers(record, numbers, 7);
    std::printf("Pixmere core version record: %s\n", record);
    std::printf("version:");
    for (int i = 0; i < n; ++i)
        std::printf("%s%u", i ? "." : " ", numbers[i]);
    std::printf("\n");
    return n == 7 ? 0 : 1;
}
