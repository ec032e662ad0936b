// Internals shared by the PNG reader, writer and properties: the error context libpng's
// error function fills, the I/O callbacks and the guard that catches libpng's longjmp.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>

class PngSource;
class PngSink;

// Filled by the error function before it jumps back to the guard; plain data only,
// so nothing needs destroying when libpng's frames are abandoned.
struct PngErrorContext {
    char message[2048] = {};   // "Corrupt image file: <libpng message>" for the reader
    char detail[2048] = {};    // libpng's message as it came
    bool prefixLibpngMessage = true;
    bool truncated = false;    // the source ended before libpng had what it asked for
};

// libpng callbacks; the error function never returns to libpng.
extern "C" {
void pngLayerError(png_structp png, png_const_charp message);
void pngLayerWarning(png_structp png, png_const_charp message);
void pngLayerRead(png_structp png, png_bytep data, std::size_t length);
void pngLayerWrite(png_structp png, png_bytep data, std::size_t length);
void pngLayerFlush(png_structp png);
}

// Runs step(png, info, context) with libpng's jump buffer set; answers false when
// libpng reported an error through the error function. The step and the libpng calls
// it makes must keep no object with a destructor alive (they are abandoned by longjmp).
bool pngGuardedCall(png_structp png, png_infop info, void (*step)(png_structp, png_infop, void*), void* context);

// Bytes of a row of width samples of bits each, or 0 when the product leaves 64 bits.
inline std::uint64_t pngRowBytes(std::uint64_t width, std::uint64_t bits)
{
    if (width != 0 && bits > UINT64_MAX / width)
        return 0;
    return (width * bits + 7) / 8;
}
