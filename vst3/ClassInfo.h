#pragma once
// The one audio module class the factory offers, as one table that the
// factory answers from and the build writes moduleinfo.json from.

#include <cstdint>
#include <string>

#include "vst3/abi/Types.h"

namespace mpc::vst3 {

struct ClassDescription {
    Uid classId;
    std::string name;
    std::string vendor;
    std::string version;  // "1.0.1" for the plug-in's version 1001
    const char* category;
    const char* subCategories;
    const char* sdkVersion;
    int32_t cardinality;
    uint32_t classFlags;
    const char* url;
    const char* email;
};

// Filled once, from the plug-in's own identity fields; may throw on the first
// call (allocation), never after.
const ClassDescription& classDescription();

}  // namespace mpc::vst3
