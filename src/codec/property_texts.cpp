// Property text lookup: an atomically replaceable function pointer whose default
// is the resource finder, so property names come from the resource library.
#include "codec/property_texts.h"

#include <atomic>

#include "codec/resource_finder.h"

namespace Imgo {

namespace {

constexpr PropertyTextSource kResourceTexts = &ImgoResourceFinder::formatLoadString;

std::atomic<PropertyTextSource>& installedSource()
{
    static std::atomic<PropertyTextSource> source{kResourceTexts};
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
        installedSource().exchange(source ? source : kResourceTexts, std::memory_order_acq_rel);
    return previous == kResourceTexts ? nullptr : previous;
}

}  // namespace Imgo
