/*
 * Gives the service tests a concrete plug-in whose parameters, programs and strings are chosen to
 * hit edge cases. The constructor registers the parameters in the order of Index, so one number
 * serves as parameter index, position in a program's value list and position in keepGroups. The
 * overrides record what the framework hands over in public vectors, which a test reads after the
 * call. In the other direction a test fills extraToSave before it saves. connectHost is a separate
 * step for tests that need a host.
 */
#pragma once
// A plug-in for the framework-service tests: programs, keep groups, the MPE
// roles, awkward names and an extra state block.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "tests/support/Parameters.h"
#include "tools/host/ScriptedHost.h"
#include "vst/HostCalls.h"
#include "vst/abi/VstRecords.h"

namespace servicestest {

// Must follow the order of the addParameter calls in the constructor. kNumTestParams stays last so
// that it equals their number, 13.
enum Index : int32_t {
    kGain = 0,
    kKeepMpe,
    kKeepTone,
    kMode,
    kVoices,
    kMpeOn,
    kZone,
    kMembers,
    kBend,
    kCutoff,
    kMix,
    kShape,
    kLongId,
    kNumTestParams
};

// Follows the order in which the constructor pushes the programs.
enum ProgramNumber : int32_t { kInit = 0, kBright, kShort, kLong, kNumTestPrograms };

struct ChangeCall {
    int32_t index;
    float plain;
    // Compares the float exactly, so a value that was rounded on its way counts as a different
    // call.
    bool operator==(const ChangeCall& other) const { return index == other.index && plain == other.plain; }
};

inline std::string longId() {
    // Longer than the 255 bytes a state chunk's length byte can express, so a saved id is cut.
    return std::string(300, 'l');
}

inline std::vector<std::string> longChoiceList() {
    std::vector<std::string> choices;
    for (int i = 1; i <= 40; ++i) choices.push_back("Mode " + std::to_string(i));
    // Entries 1 to 3 give up their plain names for a tab, for quotes with a backslash, and for
    // UTF-8 characters of two and three bytes. The list still runs from index 0 to 39.
    choices[1] = "Tab\there";
    choices[2] = "Quote \" and \\ backslash";
    choices[3] = "Schl\xc3\xbc\x73sel \xe2\x98\x83";
    return choices;
}

using testsupport::makeParameter;
using testsupport::parameterBits;

class ServicesTestPlugin : public mpc::Plugin {
public:
    explicit ServicesTestPlugin(bool withMpe = true) {
        using K = mpc::ParameterKind;
        name = "Test \"Synth\"";
        vendor = "Back\\slash Audio";
        uniqueId = -2;
        version = 7;
        isInstrument = true;
        numInputs = 2;
        numOutputs = 2;

        mpc::Parameter gain = makeParameter(K::Float, "gain", "Gain \"Main\"", "dB", -40.0f, 12.0f, -9.0f);
        gain.decimals = 1;
        addParameter(gain);
        addParameter(makeParameter(K::Bool, "keepmpe", "Keep MPE", "", 0.0f, 1.0f, 0.0f));
        addParameter(makeParameter(K::Bool, "keeptone", "Keep\\Tone", "", 0.0f, 1.0f, 0.0f));
        std::vector<std::string> choices = longChoiceList();
        addParameter(makeChoiceParameter("mode", "Mode", choices, 0));
        addParameter(makeParameter(K::Int, "voices", "Voices\tCount", "", 1.0f, 16.0f, 4.0f));
        addParameter(makeParameter(K::Bool, "mpe", "MPE", "", 0.0f, 1.0f, 0.0f));
        addParameter(makeParameter(K::Int, "zone", "Zone", "", 0.0f, 1.0f, 0.0f));
        addParameter(makeParameter(K::Int, "members", "Member Channels", "", 0.0f, 20.0f, 15.0f));
        addParameter(makeParameter(K::Int, "bend", "Bend Range", "st", 0.0f, 96.0f, 48.0f));
        // The last letter is written as \x65 because a plain e straight after \x9f would be read
        // as another hex digit.
        mpc::Parameter cutoff = makeParameter(K::Float, "cutoff", "Cutoff \xe2\x9c\x93 Gr\xc3\xb6\xc3\x9f\x65", "Hz",
                                              20.0f, 20000.0f, 1000.0f);
        cutoff.log = true;
        cutoff.decimals = 0;
        addParameter(cutoff);
        addParameter(makeParameter(K::Float, "mix", "Mix", "%", 0.0f, 100.0f, 50.0f));
        mpc::Parameter shape = makeParameter(K::Float, "shape", "Shape", "", 0.0f, 1.0f, 0.25f);
        shape.skew = 2.0f;
        addParameter(shape);
        addParameter(makeParameter(K::Float, longId(), "Long Id", "", 0.0f, 1.0f, 0.5f));

        // Keep-group bits by index (1: kept while Keep MPE is on, 2: while Keep
        // Tone is on): kMode in group 2, kVoices in both, the four MPE roles
        // kMpeOn..kBend in group 1; kGain, the two keep switches and kCutoff in
        // none, and kMix, kShape and kLongId lie beyond the list.
        keepGroups = {0, 0, 0, 2, 3, 1, 1, 1, 1, 0};
        // Without MPE the two keep switches and the four roles stay at the base class's values,
        // while the parameters and keepGroups exist as before.
        if (withMpe) {
            keepParam1 = kKeepMpe;
            keepParam2 = kKeepTone;
            mpeEnabledParam = kMpeOn;
            mpeZoneParam = kZone;
            mpeMemberChannelsParam = kMembers;
            mpePitchBendRangeParam = kBend;
        }

        // Repeats the defaults given above, in Index order.
        programs.push_back({"Init", {-9.0f, 0, 0, 0, 4, 0, 0, 15, 48, 1000.0f, 50.0f, 0.25f, 0.5f}});
        programs.push_back({"Bright \"Lead\" \\ 1", {3.5f, 0, 0, 12, 8, 1, 1, 7, 24, 8000.0f, 80.0f, 0.75f, 0.9f}});
        // Lists three of the 13 values; Long below lists 16, three more than there are parameters.
        programs.push_back({"Short", {-20.0f, 0, 0}});
        programs.push_back({"Long", {0, 0, 0, 39, 16, 0, 0, 3, 2, 20.0f, 0, 1, 0, 5, 6, 7}});
    }

    void process(const mpc::ProcessContext&) override {}
    void parameterChanged(int32_t index, float plain) override { changes.push_back({index, plain}); }
    void saveExtraState(std::vector<uint8_t>& out) override {
        // Appends, so bytes already in out stay in front.
        out.insert(out.end(), extraToSave.begin(), extraToSave.end());
    }
    void loadExtraState(const uint8_t* data, uint32_t size) override {
        // Counted apart from the bytes, so a test can tell no call from a call with an empty
        // block.
        ++extraLoads;
        loadedExtra.assign(data, data + size);
    }

    // Links the plug-in to the active scripted host, through its own record.
    void connectHost() {
        // The link keeps the address of a member, so it is valid only while this object lives and
        // stays in place.
        link.effect = &record;
        link.callback = &host::ScriptedHost::callback;
        mpc::linkNotices(*this, link);
    }

    // Forgets the changes recorded so far and a pending reset.
    void clearRecords() {
        // extraLoads and loadedExtra are left as they are.
        changes.clear();
        resetPending.store(false);
    }

    mpc::EffectRecord record{};
    mpc::HostLink link;
    std::vector<ChangeCall> changes;
    std::vector<uint8_t> extraToSave;
    std::vector<uint8_t> loadedExtra;
    int extraLoads = 0;
};

}  // namespace servicestest
