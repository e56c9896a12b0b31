#pragma once
// The two vendor-specific requests of the mpc host family (the index of a
// vendor request) and their sub-requests (its value), for the plug-in and
// for every host of it here: tools, tests, benchmarks and fuzzers.

#include <cstdint>

#include "core/FourCharCode.h"

namespace mpc {

// 'MPcs' (0x4D506373): the plug-in's JSON descriptor and every parameter's
// plain value at once, in index order.
constexpr int32_t kSdkToolsRequest = fourCharCode('M', 'P', 'c', 's');
enum SdkToolsRequest : intptr_t { kDescribe = 1, kSetPlainValues = 2, kGetPlainValues = 3 };

// 'MPEs' (0x4D504573): the MPE settings record.
constexpr int32_t kMpeSettingsRequest = fourCharCode('M', 'P', 'E', 's');
enum MpeSettingsRequest : intptr_t { kReadMpeSettings = 1, kWriteMpeSettings = 2 };

static_assert(kSdkToolsRequest == 0x4D506373 && kMpeSettingsRequest == 0x4D504573, "the family's request codes");

}  // namespace mpc
