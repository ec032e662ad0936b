// Property text lookup: an atomically replaceable function pointer, answering empty
// texts until the resource finder is wired in.
#include "codec/property_texts.h"

#include <atomic>

namespace Imgo {

namespace {

bool noPropertyText(unsigned int /*id*/, StringBuffer& text)
{
    const unsigned char zero = 0;
    text.set(1, &zero, StringBuffer::Ascii);
    return false;
}

std::atomic<PropertyTextSource>& installedSource()
{
    static std::atomic<PropertyTextSource> source{&noPropertyText};
    return source;
}

}  // namespace

bool loadPropertyText(unsigned int id, StringBuffer& text)
{
    return installedSource().load(std::memory_order_acquire)(id, text);
}

PropertyTextSource setPropertyTextSource(PropertyTextSource source)
{
    PropertyTextSource previous =
        installedSource().exchange(source ? source : &noPropertyText, std::memory_order_acq_rel);
    return previous == &noPropertyText ? nullptr : previous;
}

}  // namespace Imgo
