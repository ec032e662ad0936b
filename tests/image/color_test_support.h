// Helpers of the colour-model tests: catching the model exceptions with their codes,
// running a kernel over a row sized as a consumer would size it, and sample packing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "support/imgo_test_support.h"

namespace ColorTest {

using Row = std::vector<unsigned char>;

struct Caught {
    bool thrown = false;
    std::string message;
    int code = -1;  // the palette or bitonal exception code, -1 for a plain IMGOException
};

template <class F>
Caught catchModel(F&& f)
{
    Caught c;
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        c.thrown = true;
        c.message = ImgoTest::text(*e->getMessage());
        if (auto* b = dynamic_cast<Imgo::BitonalModelException*>(e))
            c.code = b->getExceptionType();
        else if (auto* p = dynamic_cast<Imgo::RgbPaletteModelException*>(e))
            c.code = p->getExceptionType();
        delete e;
    }
    return c;
}

// Little-endian bytes of a list of samples.
template <class T>
Row bytesOf(std::initializer_list<T> values)
{
    Row row(values.size() * sizeof(T));
    std::memcpy(row.data(), values.begin(), row.size());
    return row;
}

template <class T>
Row bytesOf(const std::vector<T>& values)
{
    Row row(values.size() * sizeof(T));
    std::memcpy(row.data(), values.data(), row.size());
    return row;
}

// The first n samples of type T of a row.
template <class T>
std::vector<T> samplesOf(const Row& row, size_t n)
{
    std::vector<T> values(n);
    std::memcpy(values.data(), row.data(), n * sizeof(T));
    return values;
}

// Runs a kernel over `count` pixels into a row of exactly the output model's row
// size (so the sanitizer build sees any overrun).
template <class Kernel>
Row run(const Kernel& kernel, const Row& in, int count)
{
    Row out(static_cast<size_t>(Imgo::DataModel::bytesPerRow(count, kernel.outputModel().bitsPerPixel())), 0xCD);
    kernel.convertRow(in.data(), out.data(), count);
    return out;
}

// A pixel of the given type with leading value bytes.
inline Imgo::ImagePixel pixelOf(Imgo::DataModelAttributes::PixelType type, const Row& bytes)
{
    Imgo::ImagePixel p(type);
    std::memcpy(p.value, bytes.data(), bytes.size());
    return p;
}

template <class T>
T valueOf(const Imgo::ImagePixel& p, int index = 0)
{
    T v;
    std::memcpy(&v, p.value + index * sizeof(T), sizeof v);
    return v;
}

}  // namespace ColorTest
