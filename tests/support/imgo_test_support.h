// Helpers shared by the tests: catching the toolkit's pointer exceptions, reading
// StringBuffer texts as std::string, listing the names in a folder and making
// background pixels.
#pragma once

#include <dirent.h>

#include <set>
#include <string>
#include <typeinfo>

#include "codec/codec_exceptions.h"
#include "image/data_model.h"
#include "image/image_context.h"
#include "image/image_exceptions.h"
#include "image/image_filter.h"
#include "runtime/exceptions.h"
#include "runtime/string_buffer.h"

namespace ImgoTest {

// An 8-bit gray pixel and an order-1 RGBA pixel of the given samples.
inline Imgo::ImagePixel grayPixel(unsigned char v)
{
    Imgo::ImagePixel p(Imgo::DataModelAttributes::PixelGray8);
    p.setToZero();
    p.value[0] = v;
    return p;
}

inline Imgo::ImagePixel rgbaPixel(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    Imgo::ImagePixel p(Imgo::DataModelAttributes::PixelRgba8Order1);
    p.setToZero();
    p.value[0] = r;
    p.value[1] = g;
    p.value[2] = b;
    p.value[3] = a;
    return p;
}

// The names in a folder as the system spells them (bytes), without "." and "..";
// empty when the folder cannot be read.
inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}

// The text of a buffer as UTF-8-ish bytes (UTF-16 units below 0x80 kept as is).
inline std::string text(const Imgo::StringBuffer& s)
{
    std::string out;
    const unsigned char* d = s.data();
    const int n = s.numDataBytes();
    if (d == nullptr)
        return out;
    if (s.type() == Imgo::StringBuffer::Utf16 || s.type() == Imgo::StringBuffer::TwoByte) {
        for (int i = 0; i + 1 < n; i += 2) {
            const unsigned unit = d[i] | (d[i + 1] << 8);
            if (unit == 0)
                break;
            out.push_back(unit < 0x80 ? char(unit) : '?');
        }
    } else {
        for (int i = 0; i < n && d[i] != 0; ++i)
            out.push_back(char(d[i]));
    }
    return out;
}

struct Caught {
    bool thrown = false;
    std::string message;
    int code = -1;            // the subclass's ExceptionType, -1 for the base class
    std::string className;    // dynamic type name (mangled)
    Imgo::StringBuffer::CharacterType messageType = Imgo::StringBuffer::Ascii;
};

// Runs f; when it throws an IMGOException*, records it and deletes the object.
template <class F>
Caught catchImgo(F&& f)
{
    Caught c;
    try {
        f();
    } catch (Imgo::IMGOException* e) {
        c.thrown = true;
        c.message = text(*e->getMessage());
        c.messageType = e->getMessage()->type();
        c.className = typeid(*e).name();
        if (auto* s = dynamic_cast<Imgo::IMGOSettingsException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::SystemException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::FileIOException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::FormatCodecException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::FileDescriptorException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::ImageException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::ImageConstructionException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::ImageFilterException*>(e))
            c.code = s->getExceptionType();
        else if (auto* s = dynamic_cast<Imgo::ImageContextException*>(e))
            c.code = s->getExceptionType();
        delete e;
    }
    return c;
}

}  // namespace ImgoTest
