#pragma once
// A plug-in for the framework-service tests: programs, keep groups, the MPE
// roles, awkward names, an extra state block, and a fake host that records
// every automation notice.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "vst/EntryPoint.h"
#include "vst/VstRecords.h"

namespace servicestest {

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

enum ProgramNumber : int32_t { kInit = 0, kBright, kShort, kLong, kNumTestPrograms };

struct ChangeCall {
    int32_t index;
    float plain;
    bool operator==(const ChangeCall& other) const { return index == other.index && plain == other.plain; }
};

struct HostCall {
    mpc::EffectRecord* effect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float option;
};

inline std::string longId() {
    return std::string(300, 'l');
}

inline std::vector<std::string> longChoiceList() {
    std::vector<std::string> choices;
    for (int i = 1; i <= 40; ++i) choices.push_back("Mode " + std::to_string(i));
    choices[1] = "Tab\there";
    choices[2] = "Quote \" and \\ backslash";
    choices[3] = "Schl\xc3\xbc\x73sel \xe2\x98\x83";
    return choices;
}

inline mpc::Parameter makeParameter(mpc::ParameterKind kind, const std::string& id, const std::string& name,
                                    const char* unit, float min, float max, float defaultValue) {
    mpc::Parameter parameter;
    parameter.kind = kind;
    parameter.id = id;
    parameter.name = name;
    parameter.unit = unit;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    return parameter;
}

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

        // The MPE roles and the keep switches sit in groups 0 and 1; the last three
        // parameters lie beyond the end of the list and belong to no group.
        keepGroups = {0, 0, 0, 2, 3, 1, 1, 1, 1, 0};
        if (withMpe) {
            keepParam1 = kKeepMpe;
            keepParam2 = kKeepTone;
            mpeEnabledParam = kMpeOn;
            mpeZoneParam = kZone;
            mpeMemberChannelsParam = kMembers;
            mpePitchBendRangeParam = kBend;
        }

        programs.push_back({"Init", {-9.0f, 0, 0, 0, 4, 0, 0, 15, 48, 1000.0f, 50.0f, 0.25f, 0.5f}});
        programs.push_back({"Bright \"Lead\" \\ 1", {3.5f, 0, 0, 12, 8, 1, 1, 7, 24, 8000.0f, 80.0f, 0.75f, 0.9f}});
        programs.push_back({"Short", {-20.0f, 0, 0}});
        programs.push_back({"Long", {0, 0, 0, 39, 16, 0, 0, 3, 2, 20.0f, 0, 1, 0, 5, 6, 7}});
    }

    void process(const mpc::ProcessContext&) override {}
    void parameterChanged(int32_t index, float plain) override { changes.push_back({index, plain}); }
    void saveExtraState(std::vector<uint8_t>& out) override {
        out.insert(out.end(), extraToSave.begin(), extraToSave.end());
    }
    void loadExtraState(const uint8_t* data, uint32_t size) override {
        ++extraLoads;
        loadedExtra.assign(data, data + size);
    }

    // Points the plug-in at a fake host that records what it is told.
    void connectHost() {
        record.object = this;
        mpc::linkPlugin(*this, &record, &fakeHost);
    }

    static intptr_t fakeHost(mpc::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float option) {
        static_cast<ServicesTestPlugin*>(effect->object)
            ->hostCalls.push_back({effect, opcode, index, value, ptr, option});
        return 0;
    }

    // Forgets what was recorded so far, including a pending reset.
    void clearRecords() {
        changes.clear();
        hostCalls.clear();
        resetPending.store(false);
    }

    mpc::EffectRecord record{};
    std::vector<ChangeCall> changes;
    std::vector<HostCall> hostCalls;
    std::vector<uint8_t> extraToSave;
    std::vector<uint8_t> loadedExtra;
    int extraLoads = 0;
};

// Every cell's bit pattern, so that comparisons see signed zeros and NaNs too.
inline std::vector<uint32_t> cellBits(const mpc::Plugin& plugin) {
    std::vector<uint32_t> bits;
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        const float value = plugin.getParameterNormalized(i);
        uint32_t pattern;
        std::memcpy(&pattern, &value, sizeof pattern);
        bits.push_back(pattern);
    }
    return bits;
}

}  // namespace servicestest
