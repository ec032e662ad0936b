// The version objects of the two filter libraries, ImgoFilters and InternalFilters.
// Their numbers come from the same texts as the libraries' version records.
#pragma once

#include "runtime/imgo_api.h"

namespace ImgoFilters {

class IMGO_API ImgoFiltersVersion {
public:
    virtual ~ImgoFiltersVersion();
    virtual int majorVersion() const;  // 2
    virtual int minorVersion() const;  // 0
};

}  // namespace ImgoFilters

namespace InternalFilters {

class IMGO_API InternalFiltersVersion {
public:
    virtual ~InternalFiltersVersion();
    virtual int majorVersion() const;  // 1
    virtual int minorVersion() const;  // 0
};

}  // namespace InternalFilters
