// The dispatcher: host requests turned into operations of the plug-in object.

#include "vst/Dispatcher.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "core/ValueText.h"
#include "core/VendorRequests.h"
#include "vst/Instance.h"

namespace mpc {

namespace {

// Copies at most maxChars characters of source and a terminating zero.
void copyText(void* destination, const char* source, size_t maxChars) {
    // A null source leaves length at 0, so the destination becomes an empty string. The terminator
    // is written after the copied characters, so the destination needs room for maxChars + 1
    // bytes; callers that fill a fixed array pass its size less one.
    size_t length = 0;
    if (source != nullptr) {
        while (length < maxChars && source[length] != '\0') ++length;
    }
    char* out = static_cast<char*>(destination);
    if (length > 0) std::memcpy(out, source, length);
    out[length] = '\0';
}

int32_t truncateToInt32(float value) {
    // Casting a NaN or an out-of-range float to an integer is undefined in C++, so these cases are
    // answered before the cast.
    if (std::isnan(value)) return 0;
    // As a float this limit rounds up to 2147483648, so the test catches every value that would
    // not fit. The largest float below it, 2147483520, still casts exactly.
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool receivesEvents(const Plugin& plugin) {
    return plugin.isInstrument || plugin.receivesMidi;
}

// Answers 1 for yes, -1 for a definite no and 0 for a question it does not know. A null text
// counts as unknown.
intptr_t canDo(const Plugin& plugin, const char* text) {
    if (text == nullptr) return 0;
    auto is = [text](const char* word) { return std::strcmp(text, word) == 0; };
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) return receivesEvents(plugin) ? 1 : -1;
    if (is("sendVstEvents") || is("sendVstMidiEvent")) return plugin.sendsMidi ? 1 : -1;
    if (is("receiveVstTimeInfo")) return 1;
    // A negative mpeEnabledParam means there is no such parameter; the answer is then 0, not the
    // firm -1 given for missing MIDI.
    if (is("MPE") || is("mpcMPESettings")) return plugin.mpeEnabledParam >= 0 ? 1 : 0;
    if (is("bypass") || is("offline")) return -1;
    return 0;
}

// The first channel of a stereo bus, or where no buses are declared of a
// pair of channels.
bool opensStereoPair(const std::vector<AudioBus>& buses, int32_t count, int32_t index) {
    // With three channels and no buses, index 0 opens a pair, index 1 is odd, and index 2 has no
    // partner because 2 + 1 is not below 3.
    if (buses.empty()) return index % 2 == 0 && index + 1 < count;
    for (const AudioBus& bus : buses) {
        // The first bus that begins at this channel decides. A channel inside a bus, such as the
        // right one of a stereo pair, begins none and falls through to false.
        if (bus.firstChannel == index) return bus.channels == 2;
    }
    return false;
}

intptr_t pinProperties(const std::vector<AudioBus>& buses, int32_t count, const char* prefix, int32_t index,
                       void* ptr) {
    if (index < 0 || index >= count || ptr == nullptr) return 0;
    // The answer is built in a zeroed local record and copied out by bytes at the end, so unset
    // fields reach the host as zero and ptr needs no particular alignment.
    VstPinProperties pin;
    std::memset(&pin, 0, sizeof pin);
    // Channels count from 0 but labels from 1: input 0 becomes "In 1" here and "In1" in the short
    // label.
    std::snprintf(pin.label, sizeof pin.label, "%s %d", prefix, index + 1);
    char shortLabel[32];
    std::snprintf(shortLabel, sizeof shortLabel, "%s%d", prefix, index + 1);
    copyText(pin.shortLabel, shortLabel, sizeof pin.shortLabel - 1);
    pin.flags = kVstPinIsActive;
    if (opensStereoPair(buses, count, index)) pin.flags |= kVstPinIsStereo;
    std::memcpy(ptr, &pin, sizeof pin);
    return 1;
}

// The caller has already checked the index and ptr. A name too long for either label is cut to fit
// it.
intptr_t parameterProperties(const Parameter& parameter, void* ptr) {
    VstParameterProperties properties;
    std::memset(&properties, 0, sizeof properties);
    copyText(properties.label, parameter.name.c_str(), sizeof properties.label - 1);
    copyText(properties.shortLabel, parameter.name.c_str(), sizeof properties.shortLabel - 1);
    switch (parameter.kind) {
        case ParameterKind::Int:
        case ParameterKind::Choice:
            // The range goes out as whole numbers with a step of 1, so a choice from 0 to 3 is
            // reported as minimum 0 and maximum 3.
            properties.flags = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
            properties.minInteger = truncateToInt32(parameter.min);
            properties.maxInteger = truncateToInt32(parameter.max);
            properties.stepInteger = 1;
            properties.largeStepInteger = 1;
            break;
        case ParameterKind::Bool:
            properties.flags = kVstParameterIsSwitch;
            break;
        // No flag is set, so the zeroed range and step fields claim nothing; the host gets the
        // labels alone.
        case ParameterKind::Float:
            break;
    }
    std::memcpy(ptr, &properties, sizeof properties);
    return 1;
}

// Sets parameter index from a text by the host reading of the value rule.
intptr_t setParameterFromText(Plugin& plugin, int32_t index, const char* text) {
    float plain = 0.0f;
    // A text that cannot be read returns 0 before the plug-in is touched, so the parameter keeps
    // its value. The index must be valid, as the array access does not check it.
    if (!hostValueFromText(plugin.params[static_cast<size_t>(index)], text, plain)) return 0;
    plugin.setParameterPlain(index, plain);
    return 1;
}

intptr_t dispatchTo(vst::Instance& instance, EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                    void* ptr, float option) {
    Plugin& plugin = instance.plugin();
    // Worked out once for the cases below that index params directly; each of them must test it
    // first.
    const bool validParameter = index >= 0 && index < plugin.numParameters();
    switch (opcode) {
        case effClose:
            // The instance goes first, and the plug-in it owns with it, then the record, which
            // createEffect took from calloc and so goes back through free. Nothing may use
            // instance, plugin or effect after this, hence the immediate return.
            delete &instance;
            std::free(effect);
            return 0;
        case effSetProgram:
            // value can be wider than 32 bits. Without this test 4294967296 would be cut to 0 and
            // select the first program; such a number is ignored instead.
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
                plugin.setProgram(static_cast<int32_t>(value));
            }
            return 0;
        case effGetProgram:
            return plugin.currentProgram;
        case effGetProgramName:
            if (ptr != nullptr) copyText(ptr, plugin.currentProgramName(), 24);
            return 0;
        case effGetParamLabel:
            if (!validParameter || ptr == nullptr) return 0;
            copyText(ptr, plugin.params[static_cast<size_t>(index)].unit.c_str(), 31);
            return 0;
        case effGetParamDisplay:
            if (!validParameter || ptr == nullptr) return 0;
            copyText(ptr, plugin.parameterText(index).c_str(), 31);
            return 0;
        case effGetParamName:
            if (!validParameter || ptr == nullptr) return 0;
            copyText(ptr, plugin.params[static_cast<size_t>(index)].name.c_str(), 31);
            return 0;
        case effSetSampleRate:
            // A rate that cannot be right would only poison every later block.
            if (std::isfinite(option) && option > 0.0f) {
                plugin.setSampleRate(static_cast<double>(option));
            }
            return 0;
        case effSetBlockSize:
            plugin.setMaxBlockSize(static_cast<int32_t>(value));
            return 0;
        case effMainsChanged:
            // Runs for both switching on and switching off, before the plug-in changes state, so
            // that no group of automated changes stays open across the switch.
            instance.endAutomation();
            if (value != 0) {
                plugin.activate();
                // Events queued by effProcessEvents while processing was off would otherwise play
                // in the first block, and the follower would compare the first position with one
                // from before the pause.
                instance.dropMidi();
                instance.forgetTransport();
            } else {
                plugin.deactivate();
            }
            return 0;
        case effGetChunk: {
            if (ptr == nullptr) return 0;
            // The host receives the address of the plug-in's own bytes, not a copy, and their
            // count as the result. The reference matters: a local copy of the vector would be gone
            // on return and leave the host a dangling address.
            const std::vector<uint8_t>& chunk = plugin.getChunk();
            const void* address = chunk.data();
            std::memcpy(ptr, &address, sizeof address);
            return static_cast<intptr_t>(chunk.size());
        }
        case effSetChunk:
            if (value < 0) return 0;
            return plugin.setChunk(ptr, value);
        case effProcessEvents:
            // The events only wait in the instance's MIDI buffer here; the next block plays them
            // and empties it. The answer is 1 even for a null list, which handleEvents ignores.
            instance.handleEvents(static_cast<const VstEvents*>(ptr));
            return 1;
        case effCanBeAutomated:
            if (!validParameter) return 0;
            return plugin.params[static_cast<size_t>(index)].automatable ? 1 : 0;
        case effString2Parameter:
            if (!validParameter || ptr == nullptr) return 0;
            return setParameterFromText(plugin, index, static_cast<const char*>(ptr));
        case effGetProgramNameIndexed: {
            const char* programName = plugin.programNameAt(index);
            // A null name answers 0. A host that passes no buffer still learns from the 1 that the
            // program has a name.
            if (programName == nullptr) return 0;
            if (ptr != nullptr) copyText(ptr, programName, 24);
            return 1;
        }
        case effGetInputProperties:
            // Inputs pass an empty bus list, so they are paired by even index, while outputs
            // follow the declared buses.
            return pinProperties({}, plugin.numInputs, "In", index, ptr);
        case effGetOutputProperties:
            return pinProperties(plugin.outputBuses, plugin.numOutputs, "Out", index, ptr);
        case effGetPlugCategory:
            return plugin.isInstrument ? kPlugCategSynth : kPlugCategEffect;
        case effGetEffectName:
            if (ptr != nullptr) copyText(ptr, plugin.name, 32);
            return 1;
        case effGetVendorString:
            if (ptr != nullptr) copyText(ptr, plugin.vendor, 64);
            return 1;
        case effGetProductString:
            if (ptr != nullptr) copyText(ptr, plugin.name, 64);
            return 1;
        case effGetVendorVersion:
            return plugin.version;
        case effVendorSpecific:
            if (index == kMpeSettingsRequest) return plugin.mpeSettingsRequest(value, ptr);
            if (index == kSdkToolsRequest) return plugin.sdkToolsRequest(value, ptr);
            return 0;
        case effCanDo:
            return canDo(plugin, static_cast<const char*>(ptr));
        case effGetTailSize:
            return plugin.tailSize;
        case effGetParameterProperties:
            if (!validParameter || ptr == nullptr) return 0;
            return parameterProperties(plugin.params[static_cast<size_t>(index)], ptr);
        case effGetVstVersion:
            return kVstVersion;
        case effSetProcessPrecision:
            // Only 32-bit processing is accepted, in keeping with the record, whose
            // processDoubleReplacing is null.
            return value == kVstProcessPrecision32 ? 1 : 0;
        case effGetNumMidiInputChannels:
            return receivesEvents(plugin) ? 16 : 0;
        case effGetNumMidiOutputChannels:
            return plugin.sendsMidi ? 16 : 0;
        default:
            return 0;
    }
}

}  // namespace

// Exceptions must not cross into the host, so one thrown by any request ends here as 0, the same
// answer an unknown request gets. A record without an instance also gets 0.
intptr_t dispatch(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float option) {
    if (effect == nullptr || effect->object == nullptr) return 0;
    try {
        return dispatchTo(*static_cast<vst::Instance*>(effect->object), effect, opcode, index, value, ptr, option);
    } catch (...) {
        return 0;
    }
}

}  // namespace mpc
