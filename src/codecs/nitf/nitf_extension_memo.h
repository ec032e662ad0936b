// What NITFDataSet::extensionMemo keeps of one frame: each extension parsed on first use.
#pragma once

#include <mutex>

#include "codecs/nitf/nitf_properties.h"

struct NITFExtensionMemo {
    std::once_flag rpcParsed, chipParsed;
    bool hasRpc = false, hasChip = false;
    NITFRPC00BInfo rpc;
    NITFICHIPBInfo chip;
};
