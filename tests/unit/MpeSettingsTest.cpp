// The 'MPEs' request and the MPE configuration in its role parameters.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/VendorRequests.h"
#include "instrument/TUNDRIX.h"
#include "tests/unit/ServicesTestPlugin.h"

namespace {

using namespace servicestest;
using mpc::MpeSettingsRecord;

// These tests play the host's side of the MPE request: they hand a raw record to
// mpeSettingsRequest, then compare the reply, the bytes of the record, the plug-in's parameters
// and the calls the host received. A read takes the parameters through readMpeSettings and turns
// zone and member count into a channel range in the record. A write goes the other way, clamps
// what it finds, stores it in the parameters and reports the changes. HostRecord stands for host
// memory, plugin.changes logs the plug-in's own change calls, and scripted.requests logs those
// that reach the host. The scripted host is created before connectHost in the tests that watch it.
constexpr intptr_t kRead = mpc::kReadMpeSettings;
constexpr intptr_t kWrite = mpc::kWriteMpeSettings;

// A host record one byte past an aligned address, pre-filled with a pattern.
class HostRecord {
public:
    // The size field is what the request checks before anything else in the record counts, so
    // tests pass a bad size here to provoke a refusal. The other fields keep the 0xab pattern
    // until fill or set writes them.
    explicit HostRecord(int32_t size = 64) {
        std::memset(storage_, 0xab, sizeof storage_);
        set(offsetof(MpeSettingsRecord, size), size);
    }
    // The odd address means the plug-in must not rely on the record being aligned for int32_t.
    uint8_t* data() { return storage_ + 1; }
    // Offsets count from the start of the record, not of storage_. Copying with memcpy keeps the
    // unaligned access defined, where a cast to int32_t* would not be.
    int32_t get(size_t offset) const {
        int32_t value;
        std::memcpy(&value, storage_ + 1 + offset, sizeof value);
        return value;
    }
    void set(size_t offset, int32_t value) { std::memcpy(storage_ + 1 + offset, &value, sizeof value); }
    // The copy covers the guard bytes too, so comparing two snapshots also catches a write just
    // before or just after the record. Offsets into it are one higher than offsets into the
    // record.
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(storage_, storage_ + sizeof storage_); }
    // Sets the five fields that carry settings and leaves size, version and the reserved bytes as
    // they are.
    void fill(int32_t enabled, int32_t upperZone, int32_t first, int32_t last, int32_t bend) {
        set(offsetof(MpeSettingsRecord, enabled), enabled);
        set(offsetof(MpeSettingsRecord, upperZone), upperZone);
        set(offsetof(MpeSettingsRecord, firstMemberChannel), first);
        set(offsetof(MpeSettingsRecord, lastMemberChannel), last);
        set(offsetof(MpeSettingsRecord, pitchBendRange), bend);
    }

private:
    // One byte more at each end: the first shifts the record off alignment, and both keep 0xab
    // unless something writes outside the record.
    uint8_t storage_[sizeof(MpeSettingsRecord) + 2];
};

// The values readMpeSettings gives for a plug-in without MPE support: off, lower zone, 15 member
// channels and a bend range of 48.
void expectDefaults(const mpc::MpeSettings& settings) {
    EXPECT_FALSE(settings.enabled);
    EXPECT_FALSE(settings.upperZone);
    EXPECT_EQ(settings.memberChannels, 15);
    EXPECT_EQ(settings.pitchBendRange, 48);
}

// Checks three ways in: the direct read gives defaults, both requests answer 0 without touching
// the record, and the direct write is ignored.
void expectRefusedWithoutMpe(mpc::Plugin& plugin) {
    expectDefaults(plugin.readMpeSettings());
    // The parameters are compared as bits, so even a change too small to see in a printed value
    // would fail.
    const auto before = parameterBits(plugin);
    for (intptr_t request : {kRead, kWrite}) {
        HostRecord record;
        // Valid values that differ from the defaults, so a write that slipped through would have
        // something to change.
        record.fill(1, 1, 3, 9, 12);
        const auto bytes = record.bytes();
        EXPECT_EQ(plugin.mpeSettingsRequest(request, record.data()), 0) << request;
        EXPECT_EQ(record.bytes(), bytes) << request;
    }
    // Calls the setter without a record, since the refusal must hold below the request as well.
    plugin.writeMpeSettings({true, true, 3, 12});
    EXPECT_EQ(parameterBits(plugin), before);
}

// Runs the same checks on a test plug-in built without MPE and on the real instrument, which must
// refuse in the same way.
TEST(MpeSettings, RefusedWithoutMpeSupport) {
    ServicesTestPlugin plugin(false);
    expectRefusedWithoutMpe(plugin);
    EXPECT_TRUE(plugin.changes.empty());
    tundrix::TUNDRIX instrument;
    expectRefusedWithoutMpe(instrument);
}

TEST(MpeSettings, RefusalsLeaveTheRecordAlone) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    struct Case {
        intptr_t request;
        int32_t size;
    };
    // The first four cases have a known request but a size under 64, including zero and a negative
    // one, which must not pass as a huge unsigned value. The last three have a good size but an
    // unknown request number.
    for (const Case& c : {Case{kRead, 63}, Case{kWrite, 63}, Case{kRead, -1}, Case{kWrite, 0}, Case{0, 64}, Case{3, 64},
                          Case{-1, 64}}) {
        HostRecord record(c.size);
        record.fill(1, 1, 3, 9, 12);
        const auto bytes = record.bytes();
        EXPECT_EQ(plugin.mpeSettingsRequest(c.request, record.data()), 0) << c.request << " size " << c.size;
        EXPECT_EQ(record.bytes(), bytes);
    }
    // A null record is refused for both requests before its size could be read.
    for (intptr_t request : {kRead, kWrite}) EXPECT_EQ(plugin.mpeSettingsRequest(request, nullptr), 0);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_TRUE(scripted.requests.empty());
}

// The record reports channels counted from 0. A lower zone starts at 1 and ends at the member
// count, so 5 members give 1 to 5. An upper zone ends at 14 and starts at 15 minus the count, so 5
// members give 10 to 14.
TEST(MpeSettings, ReadFillsTheRecord) {
    struct Case {
        float zone;
        float members;
        int32_t upperZone;
        int32_t first;
        int32_t last;
    };
    // Counts outside 1 to 15 are clamped for the channel range: 20 members in the upper zone
    // become 15, giving 0 to 14, and 0 members in the lower zone become 1, giving 1 to 1.
    for (const Case& c : {Case{0, 5, 0, 1, 5}, Case{1, 5, 1, 10, 14}, Case{1, 20, 1, 0, 14}, Case{0, 20, 0, 1, 15},
                          Case{0, 0, 0, 1, 1}, Case{1, 1, 1, 14, 14}}) {
        ServicesTestPlugin plugin;
        plugin.setParameterPlain(kMpeOn, 1.0f);
        plugin.setParameterPlain(kZone, c.zone);
        plugin.setParameterPlain(kMembers, c.members);
        plugin.setParameterPlain(kBend, 96.0f);
        // readMpeSettings itself returns the count as it stands, 20 included. The clamp belongs to
        // the step that fills the record.
        EXPECT_EQ(plugin.readMpeSettings().memberChannels, static_cast<int32_t>(c.members));

        // A size above 64 is accepted, and the read must leave the host's 100 in place rather than
        // replace it with its own size.
        HostRecord record(100);
        EXPECT_EQ(plugin.mpeSettingsRequest(kRead, record.data()), 1);
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, size)), 100);
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, version)), 1);
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, enabled)), 1);
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, upperZone)), c.upperZone) << c.zone << " " << c.members;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, firstMemberChannel)), c.first) << c.zone << " " << c.members;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, lastMemberChannel)), c.last) << c.zone << " " << c.members;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, pitchBendRange)), 96);
        const auto bytes = record.bytes();
        const size_t reservedAt = 1 + offsetof(MpeSettingsRecord, reserved);
        // The 36 reserved bytes held 0xab before the call, so zeros here prove that the read
        // cleared them.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + reservedAt, bytes.begin() + reservedAt + 36),
                  std::vector<uint8_t>(36, 0));
        // The guard bytes on both sides survive, even though the host claimed 100 bytes.
        EXPECT_EQ(bytes[0], 0xab);
        EXPECT_EQ(bytes[1 + sizeof(MpeSettingsRecord)], 0xab);
        // The four setters above can log at most one change apiece, so a fifth entry would mean
        // that reading had altered a parameter.
        EXPECT_TRUE(plugin.changes.size() <= 4u);
    }
}

// MPE roles held in Float parameters, so that their plain values can lie
// between whole numbers.
class FloatRolePlugin : public mpc::Plugin {
public:
    // The ranges are symmetric and span powers of two, so the halves and quarters used below
    // survive the trip through the normalised cell exactly. For example, 4.5 members is stored as
    // 20.5 / 32 = 0.640625 and reads back as 4.5. MPE is on by default here, so the test need not
    // switch it on.
    FloatRolePlugin() {
        using K = mpc::ParameterKind;
        keepParam1 = addParameter(makeParameter(K::Bool, "keep1", "Keep 1", "", 0.0f, 1.0f, 0.0f));
        keepParam2 = addParameter(makeParameter(K::Bool, "keep2", "Keep 2", "", 0.0f, 1.0f, 0.0f));
        mpeEnabledParam = addParameter(makeParameter(K::Bool, "mpe", "MPE", "", 0.0f, 1.0f, 1.0f));
        mpeZoneParam = addParameter(makeParameter(K::Float, "zone", "Zone", "", -2.0f, 2.0f, 0.0f));
        mpeMemberChannelsParam = addParameter(makeParameter(K::Float, "members", "Members", "", -16.0f, 16.0f, 15.0f));
        mpePitchBendRangeParam = addParameter(makeParameter(K::Float, "bend", "Bend", "st", -256.0f, 256.0f, 48.0f));
    }
    void process(const mpc::ProcessContext&) override {}
};

// Rounding comes before the zone test and the clamp. A zone of 0.5 rounds to 1 and is the upper
// zone, and 4.5 members round to 5, giving channels 10 to 14. In the last case -2.5 members round
// to -3, which the settings keep and the record clamps to 1.
TEST(MpeSettings, ReadRoundsHalfAwayFromZero) {
    struct Case {
        float zone, members, bend;
        bool upperZone;
        int32_t memberChannels, pitchBendRange;
        int32_t first, last;  // as request 1 reports them
    };
    const std::vector<Case> cases = {
        {0.5f, 4.5f, 120.5f, true, 5, 121, 10, 14},  // the range is not clamped on read
        {1.5f, 14.5f, 95.5f, false, 15, 96, 1, 15},  // 1.5 is zone 2, not the upper zone
        {1.25f, 5.25f, 47.25f, true, 5, 47, 10, 14},
        {-0.5f, -2.5f, -0.5f, false, -3, -1, 1, 1},
    };
    for (const Case& c : cases) {
        FloatRolePlugin plugin;
        const float plains[] = {c.zone, c.members, c.bend};
        const int32_t roles[] = {plugin.mpeZoneParam, plugin.mpeMemberChannelsParam, plugin.mpePitchBendRangeParam};
        for (int k = 0; k < 3; ++k) {
            plugin.setParameterPlain(roles[k], plains[k]);
            // Stops the test if a plain value did not survive storage exactly, because a half that
            // had drifted would no longer test the rounding.
            ASSERT_EQ(plugin.getParameterPlain(roles[k]), plains[k]);
        }
        const std::string what =
            std::to_string(c.zone) + "/" + std::to_string(c.members) + "/" + std::to_string(c.bend);

        const mpc::MpeSettings settings = plugin.readMpeSettings();
        EXPECT_TRUE(settings.enabled) << what;
        EXPECT_EQ(settings.upperZone, c.upperZone) << what;
        EXPECT_EQ(settings.memberChannels, c.memberChannels) << what;
        EXPECT_EQ(settings.pitchBendRange, c.pitchBendRange) << what;

        HostRecord record;
        EXPECT_EQ(plugin.mpeSettingsRequest(kRead, record.data()), 1) << what;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, enabled)), 1) << what;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, upperZone)), c.upperZone ? 1 : 0) << what;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, firstMemberChannel)), c.first) << what;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, lastMemberChannel)), c.last) << what;
        EXPECT_EQ(record.get(offsetof(MpeSettingsRecord, pitchBendRange)), c.pitchBendRange) << what;
    }
}

// For the upper zone the member count is 15 minus the first channel and the last channel is
// ignored; for the lower zone it is the last channel and the first is ignored. The count is then
// held to 1 to 15 and the bend range to 0 to 96.
TEST(MpeSettings, WriteClampsAndRoutesTheZone) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t enabled, upperZone, first, last, bend;
        float wantOn, wantZone, wantMembers, wantBend;
    };
    // First channel 10 gives 5 members, 16 gives -1 and so 1, and 0 gives 15. An upperZone of 2
    // selects the lower zone, as only 1 means upper, while any nonzero enabled means on. With kMin
    // as first channel, 15 minus it does not fit in 32 bits, yet the result must be 15 and not a
    // wrapped negative.
    const std::vector<Case> cases = {
        {1, 1, 10, 99, 48, 1, 1, 5, 48},  {1, 1, 16, 0, 48, 1, 1, 1, 48},      {1, 1, 0, 0, 48, 1, 1, 15, 48},
        {7, 0, 99, 0, 48, 1, 0, 1, 48},   {1, 2, 10, 4, 48, 1, 0, 4, 48},      {-1, 0, 1, 9, 200, 1, 0, 9, 96},
        {0, 0, 1, 3, -5, 0, 0, 3, 0},     {1, 1, kMin, 0, kMax, 1, 1, 15, 96}, {1, 0, 0, kMax, kMin, 1, 0, 15, 0},
        {1, 1, kMax, 0, 12, 1, 1, 1, 12},
    };
    for (const Case& c : cases) {
        // A fresh plug-in for each case, so that no result can be left over from the case before.
        ServicesTestPlugin plugin;
        HostRecord record;
        record.fill(c.enabled, c.upperZone, c.first, c.last, c.bend);
        EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
        const std::string what = std::to_string(c.upperZone) + "/" + std::to_string(c.first) + "/" +
                                 std::to_string(c.last) + "/" + std::to_string(c.bend);
        EXPECT_EQ(plugin.getParameterPlain(kMpeOn), c.wantOn) << what;
        EXPECT_EQ(plugin.getParameterPlain(kZone), c.wantZone) << what;
        EXPECT_EQ(plugin.getParameterPlain(kMembers), c.wantMembers) << what;
        EXPECT_EQ(plugin.getParameterPlain(kBend), c.wantBend) << what;
        EXPECT_EQ(plugin.getParameterPlain(kKeepMpe), c.wantOn) << "keep switch 1 follows MPE";
    }
}

// The write is accepted with 1 although there is nothing to do. Values are compared with what is
// stored, and only a difference is reported, to the plug-in or to the host.
TEST(MpeSettings, WriteThatChangesNothingIsSilent) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    HostRecord record;
    record.fill(0, 0, 1, 15, 48);  // the defaults, with keep switch 1 off
    EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_TRUE(scripted.requests.empty());
}

// Zone, members and bend range already hold the written values, so just two parameters change. The
// keep switch is set after the role parameters, so it comes last.
TEST(MpeSettings, SwitchingOnNotifiesTheHostForEnableThenKeep) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    HostRecord record;
    record.fill(1, 0, 1, 15, 48);
    EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
    // ASSERT rather than EXPECT, since the loop below indexes two entries.
    ASSERT_EQ(scripted.requests.size(), 2u);
    const int32_t expectedIndex[] = {kMpeOn, kKeepMpe};
    for (size_t k = 0; k < 2; ++k) {
        const host::HostRequest& call = scripted.requests[k];
        EXPECT_EQ(call.effect, &plugin.record);
        EXPECT_EQ(call.opcode, mpc::audioMasterAutomate);
        EXPECT_EQ(call.index, expectedIndex[k]);
        EXPECT_EQ(call.value, 0);
        EXPECT_EQ(call.ptr, nullptr);
        // The host gets the normalised value in option, while index names the parameter.
        EXPECT_EQ(call.option, 1.0f);
    }
    // The plug-in's own change calls come in the same order as the host's, with plain values.
    EXPECT_EQ(plugin.changes, (std::vector<ChangeCall>{{kMpeOn, 1.0f}, {kKeepMpe, 1.0f}}));
}

TEST(MpeSettings, FullChangeNotifiesInRoleOrder) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    HostRecord record;
    // The upper zone from channel 12 gives 15 - 12 = 3 members, and all four settings differ from
    // the defaults.
    record.fill(1, 1, 12, 0, 2);
    EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
    std::vector<int32_t> order;
    for (const host::HostRequest& call : scripted.requests) {
        order.push_back(call.index);
        // The host must be told the value that is now stored, not the raw one from the record.
        EXPECT_EQ(call.option, plugin.getParameterNormalized(call.index)) << call.index;
    }
    EXPECT_EQ(order, (std::vector<int32_t>{kMpeOn, kZone, kMembers, kBend, kKeepMpe}));
    EXPECT_EQ(plugin.getParameterPlain(kMembers), 3.0f);

    // And off again: the keep switch follows.
    plugin.clearRecords();
    scripted.requests.clear();
    // Just enabled differs from the write before, so the second write reports the MPE switch and
    // then the keep switch.
    record.fill(0, 1, 12, 0, 2);
    EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
    ASSERT_EQ(scripted.requests.size(), 2u);
    EXPECT_EQ(scripted.requests[1].index, kKeepMpe);
    EXPECT_EQ(scripted.requests[1].option, 0.0f);
}

// Reporting to the host needs both the callback and the effect pointer. With either one missing
// the call is skipped, but the write still succeeds and stores 15 - 10 = 5 members.
TEST(MpeSettings, NoHostCallWithoutBothLinks) {
    for (int variant = 0; variant < 2; ++variant) {
        ServicesTestPlugin plugin;
        host::ScriptedHost scripted;
        plugin.connectHost();
        if (variant == 0) plugin.link.callback = nullptr;
        if (variant == 1) plugin.link.effect = nullptr;
        HostRecord record;
        record.fill(1, 1, 10, 0, 12);
        EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
        EXPECT_TRUE(scripted.requests.empty());
        EXPECT_EQ(plugin.getParameterPlain(kMembers), 5.0f);
    }
}

// Three kinds of call must leave no trace: an index outside the list, NaN, and a value equal to
// the stored one.
TEST(MpeSettings, NotifyingSetterIgnoresBadIndicesAndNaN) {
    ServicesTestPlugin plugin;
    host::ScriptedHost scripted;
    plugin.connectHost();
    const auto before = parameterBits(plugin);
    for (int32_t index : {-1, static_cast<int32_t>(kNumTestParams), 1 << 30})
        plugin.setParameterPlainAndNotify(index, 1.0f);
    plugin.setParameterPlainAndNotify(kMix, std::numeric_limits<float>::quiet_NaN());
    plugin.setParameterPlainAndNotify(kMix, 50.0f);  // already the value
    EXPECT_EQ(parameterBits(plugin), before);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_TRUE(scripted.requests.empty());

    // A valid change on the same plug-in gets through, which shows that the silence above did not
    // come from a missing link. The plug-in hears plain 25 and the host normalised 0.25.
    plugin.setParameterPlainAndNotify(kMix, 25.0f);
    EXPECT_EQ(plugin.changes, (std::vector<ChangeCall>{{kMix, 25.0f}}));
    ASSERT_EQ(scripted.requests.size(), 1u);
    EXPECT_EQ(scripted.requests[0].option, 0.25f);
}

// While the keep switch is on, loading a program leaves the MPE setup alone; once MPE is off, the
// same load brings back 15 members and a range of 48.
TEST(MpeSettings, MpeSetupSurvivesProgramLoadsWhileOn) {
    ServicesTestPlugin plugin;
    HostRecord record;
    record.fill(1, 0, 1, 5, 12);
    EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
    plugin.setProgram(kInit);
    EXPECT_EQ(plugin.getParameterPlain(kMembers), 5.0f);
    EXPECT_EQ(plugin.getParameterPlain(kBend), 12.0f);

    // Writes the same members and range with MPE off, so the later change to 15 and 48 can only
    // come from the program load.
    record.fill(0, 0, 1, 5, 12);
    EXPECT_EQ(plugin.mpeSettingsRequest(kWrite, record.data()), 1);
    plugin.setProgram(kInit);
    EXPECT_EQ(plugin.getParameterPlain(kMembers), 15.0f);
    EXPECT_EQ(plugin.getParameterPlain(kBend), 48.0f);
}

}  // namespace
