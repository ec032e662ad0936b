// Stand-in for the host's UserData library in the host tests: reports the product's
// registry root from PIXMERE_TEST_USERDATA_ROOT (unset: no root).
#include <cstdlib>
#include <cstring>

// Copies the root, cut at size units (then without terminator, as a careless host
// library might); answers 0 when there is none.
__attribute__((visibility("default"))) unsigned int zqudGetMachineProductRegistryRootKey(char16_t* buffer,
                                                                                         unsigned long size)
{
    const char* root = std::getenv("PIXMERE_TEST_USERDATA_ROOT");
    if (root == nullptr || buffer == nullptr || size == 0)
        return 0;
    const unsigned long length = std::strlen(root);
    unsigned long i = 0;
    for (; i < length && i < size; ++i)
        buffer[i] = char16_t(static_cast<unsigned char>(root[i]));
    if (i < size)
        buffer[i] = 0;
    return 1;
}
