// Helpers of the colour-model tests: catching the model exceptions with their codes,
// running a kernel over a row sized as a consumer would size it, sample packing, and
// providers and a negotiating filter for the converter tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "image/color/gray_models.h"
#include "image/color/palette_model.h"
#include "image/image_filter.h"
#include "support/imgo_test_support.h"
#include "support/test_providers.h"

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

// ---- converter tests (they need a session: rows live in DataBuffers) ----

// Generated rows that say when they are deleted.
class CountedRows : public ImgoTest::GeneratedRows {
public:
    CountedRows(const Imgo::DataModel& model, Imgo::Size size, Fill fill, bool* deleted)
        : GeneratedRows(model, size, std::move(fill)), deleted_(deleted)
    {
    }
    ~CountedRows() override
    {
        if (deleted_ != nullptr)
            *deleted_ = true;
    }

private:
    bool* deleted_;
};

// Rows of `width` pixels of `model`, each starting with `pattern` (the rest zero).
inline CountedRows* rowsOf(const Imgo::DataModel& model, int width, int height, const Row& pattern,
                           bool* deleted = nullptr)
{
    return new CountedRows(
        model, Imgo::Size(width, height),
        [pattern](int, unsigned char* bytes, int n) {
            std::memset(bytes, 0, size_t(n));
            if (!pattern.empty())
                std::memcpy(bytes, pattern.data(), std::min(pattern.size(), size_t(n)));
        },
        deleted);
}

// A pass-through filter whose input is connected, converted to `model`, by the
// negotiation of ImageFilter::connectInput. When no conversion exists connected() is
// false and the input still belongs to the caller.
class Negotiated : public Imgo::ImageFilter {
public:
    Negotiated(Imgo::RowProviderInterface* input, const Imgo::DataModel& model)
    {
        Imgo::RowProviderInterface* p = input;
        if (connectInput(p, model)) {
            connected_ = p;
            init(p->size());
        }
    }
    bool connected() const { return connected_ != nullptr; }
    // What connectInput put in the input's place: a converter, or the input itself.
    Imgo::RowProviderInterface* provider() const { return connected_; }
    void getNextRow(Imgo::DataBuffer& row) override { input(0)->getNextRow(row); }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }

private:
    Imgo::RowProviderInterface* connected_ = nullptr;
};

// Every remaining row of a provider, each bytesPerRow() long.
inline std::vector<Row> pullRows(Imgo::RowProviderInterface& provider)
{
    std::vector<Row> rows;
    Imgo::DataBuffer buffer(provider.bytesPerRow());
    while (provider.rowsRemaining() > 0) {
        provider.getNextRow(buffer);
        rows.emplace_back(buffer.data(), buffer.data() + buffer.numBytes());
    }
    return rows;
}

// The first row a provider delivers (every row is pulled).
inline Row firstRow(Imgo::RowProviderInterface& provider)
{
    const std::vector<Row> rows = pullRows(provider);
    return rows.empty() ? Row() : rows.front();
}

}  // namespace ColorTest
