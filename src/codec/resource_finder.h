// ImgoResourceFinder: the lookup of user texts (format names, extensions,
// property names, ...) by resource id, and the string-provider interface.
#pragma once

#include "runtime/imgo_api.h"
#include "runtime/string_buffer.h"

namespace Imgo {

// A source of resource strings; the host services register one that reads
// the resource library through the host's resource class.
class IMGO_API PropertyStringProviderInterface {
public:
    virtual ~PropertyStringProviderInterface() = default;
    virtual bool getString(const StringBuffer& resourcePath, unsigned int id, StringBuffer& text) const = 0;
};

}  // namespace Imgo

// Process-wide: a registered provider is asked first (and alone); without one
// the strings come from the resource file whose path was set, a string table
// in the text form of Imgo::ResourceTable, loaded on first use.
class IMGO_API ImgoResourceFinder {
public:
    // Paths of this many wide characters or more are refused.
    static constexpr int kMaxPathChars = 2048;

    // Sets text to the string of id (UTF-16 with its terminator) and answers
    // true; an id without a string gives an empty text and true. Without a
    // provider and without a loadable resource file: one zero byte of type 0
    // and false. With a provider its answer and text stand, whatever they are.
    static bool formatLoadString(unsigned int id, Imgo::StringBuffer& text);

    // Stores the provider (not owned); null withdraws it.
    static void registerPropertyStringProvider(const Imgo::PropertyStringProviderInterface* provider);

    // Unloads the current resource file and stores the zero-terminated path
    // (null or a refused path leaves the stored path empty).
    static void setResourceFilePath(const Imgo::WideChar* path);
};

namespace Imgo::ResourceFinderDiagnostics {
// How many times the last lookup on this thread loaded its string (the
// buffer doubles when a string fills it). Not exported: for the tests.
int loadsOfLastLookup();
}  // namespace Imgo::ResourceFinderDiagnostics
