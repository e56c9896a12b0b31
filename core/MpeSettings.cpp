// The 'MPEs' request: the MPE configuration kept in four role parameters,
// read and written through a record the host allocates.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/Plugin.h"
#include "core/VendorRequests.h"

namespace mpc {

namespace {

// A longer record is accepted too; the bytes past the known fields are neither read nor written.
constexpr int32_t kMinRecordSize = static_cast<int32_t>(sizeof(MpeSettingsRecord));

// Half away from zero, kept inside the int32 range so that the result is defined.
int32_t roundToInt(float value) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // Tested first, because a NaN compares false with both limits and would reach lround.
    if (std::isnan(value)) return 0;
    if (value > kLimit) value = kLimit;
    if (value < -kLimit) value = -kLimit;
    return static_cast<int32_t>(std::lround(value));
}

// Works in 64 bits so that a channel subtraction on any int32 can be clamped after the fact
// without overflowing.
int64_t clampTo(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Copies through memcpy, so the host's record need not be aligned.
int32_t readField(const uint8_t* record, size_t offset) {
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

void writeField(uint8_t* record, size_t offset, int32_t value) {
    std::memcpy(record + offset, &value, sizeof value);
}

}  // namespace

// A plug-in without an MPE switch reports the defaults: off, lower zone, 15 members, range 48. The
// member count is returned unclamped; mpeSettingsRequest bounds it before working out channels.
MpeSettings Plugin::readMpeSettings() const {
    MpeSettings settings;
    if (mpeEnabledParam < 0) return settings;
    settings.enabled = getParameterPlain(mpeEnabledParam) >= 0.5f;
    settings.upperZone = roundToInt(getParameterPlain(mpeZoneParam)) == 1;
    settings.memberChannels = roundToInt(getParameterPlain(mpeMemberChannelsParam));
    settings.pitchBendRange = roundToInt(getParameterPlain(mpePitchBendRangeParam));
    return settings;
}

// Each of the four values is stored and announced separately, so the host may see a mix of old and
// new settings in between. Out-of-range numbers are pulled in: 20 members become 15, a range of
// 120 becomes 96.
void Plugin::writeMpeSettings(const MpeSettings& settings) {
    if (mpeEnabledParam < 0) return;
    setParameterPlainAndNotify(mpeEnabledParam, settings.enabled ? 1.0f : 0.0f);
    setParameterPlainAndNotify(mpeZoneParam, settings.upperZone ? 1.0f : 0.0f);
    setParameterPlainAndNotify(mpeMemberChannelsParam, static_cast<float>(clampTo(settings.memberChannels, 1, 15)));
    setParameterPlainAndNotify(mpePitchBendRangeParam, static_cast<float>(clampTo(settings.pitchBendRange, 0, 96)));
}

void Plugin::setParameterPlainAndNotify(int32_t index, float plainValue) {
    // The index check also covers a role no parameter fills, marked by a negative index. A NaN
    // would never equal the current value and so would slip past the next test.
    if (index < 0 || index >= numParameters() || std::isnan(plainValue)) return;
    if (getParameterPlain(index) == plainValue) return;
    setParameterPlain(index, plainValue);
    // Sends the value read back after storing, so the host hears what the parameter now holds.
    if (notifyHost != nullptr) notifyHost(noticeContext, index, getParameterNormalized(index));
}

intptr_t Plugin::mpeSettingsRequest(intptr_t request, void* data) {
    if (data == nullptr || mpeEnabledParam < 0) return 0;
    auto* record = static_cast<uint8_t*>(data);
    // The host must fill in size before either request; a record too short for all fields is left
    // untouched.
    if (readField(record, offsetof(MpeSettingsRecord, size)) < kMinRecordSize) return 0;

    if (request == kReadMpeSettings) {
        const MpeSettings settings = readMpeSettings();
        const int32_t members = static_cast<int32_t>(clampTo(settings.memberChannels, 1, 15));
        writeField(record, offsetof(MpeSettingsRecord, version), 1);
        writeField(record, offsetof(MpeSettingsRecord, enabled), settings.enabled ? 1 : 0);
        writeField(record, offsetof(MpeSettingsRecord, upperZone), settings.upperZone ? 1 : 0);
        // The lower zone has its master on channel 0 and members counting up, the upper its master
        // on 15 and members counting down. Five members give 1 to 5 below and 10 to 14 above.
        writeField(record, offsetof(MpeSettingsRecord, firstMemberChannel), settings.upperZone ? 15 - members : 1);
        writeField(record, offsetof(MpeSettingsRecord, lastMemberChannel), settings.upperZone ? 14 : members);
        writeField(record, offsetof(MpeSettingsRecord, pitchBendRange), settings.pitchBendRange);
        std::memset(record + offsetof(MpeSettingsRecord, reserved), 0, sizeof(MpeSettingsRecord::reserved));
        return 1;
    }
    if (request == kWriteMpeSettings) {
        MpeSettings settings;
        settings.enabled = readField(record, offsetof(MpeSettingsRecord, enabled)) != 0;
        settings.upperZone = readField(record, offsetof(MpeSettingsRecord, upperZone)) == 1;
        settings.pitchBendRange =
            static_cast<int32_t>(clampTo(readField(record, offsetof(MpeSettingsRecord, pitchBendRange)), 0, 96));
        // Undoes the channel calculation of the read: in the upper zone a first channel of 10
        // gives 15 - 10 = 5 members. Only the end away from the master is read; the other follows
        // from the zone.
        const int64_t members = settings.upperZone
                                    ? 15 - int64_t{readField(record, offsetof(MpeSettingsRecord, firstMemberChannel))}
                                    : int64_t{readField(record, offsetof(MpeSettingsRecord, lastMemberChannel))};
        settings.memberChannels = static_cast<int32_t>(clampTo(members, 1, 15));
        writeMpeSettings(settings);
        // Keep group 1 follows MPE, so the MPE setup survives program loads while it is on.
        setParameterPlainAndNotify(keepParam1, settings.enabled ? 1.0f : 0.0f);
        return 1;
    }
    return 0;
}

}  // namespace mpc
