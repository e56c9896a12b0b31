/*
 * Gives two modules the same requests in the same order and compares what comes back: answers,
 * parameter values, saved states and audio. A method returns false at a difference and describes
 * it in what. Where a request cannot be carried over to one of the formats, cutShort is set and
 * true returned, so the caller must look at it too. The saved states are kept between calls, so
 * restoreStates works on what the last saveStates took.
 */
#include "tools/compare/ModulePair.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace compare {

ModulePair::ModulePair(const ModuleUnderTest& a, const ModuleUnderTest& b)
    : instances{a.instantiate(), b.instantiate()} {
    for (auto& instance : instances) {
        // A module may refuse an instance, which leaves null here. The other methods use both
        // without a check, so a caller must make sure of them first.
        if (instance != nullptr) instance->open();
    }
}

bool ModulePair::same(const char* request, Answer a, Answer b) {
    if (a == b) return true;
    what = std::string(request) + " answered " + std::to_string(a) + " and " + std::to_string(b);
    return false;
}

bool ModulePair::setParameter(int32_t index, float value) {
    for (auto& instance : instances) instance->setParameter(index, value);
    // Setting has no answer to compare, so the value is read back from both.
    return sameParameter(index);
}

bool ModulePair::setParameterText(int32_t index, const std::string& text) {
    const Answer a = instances[0]->setParameterText(index, text);
    const Answer b = instances[1]->setParameterText(index, text);
    if (a != b) {
        what = "the text \"" + text + "\" answered differently";
        return false;
    }
    return sameParameter(index);
}

bool ModulePair::sameParameter(int32_t index) {
    const float a = instances[0]->parameter(index);
    const float b = instances[1]->parameter(index);
    // Compares bits, not values: 0 and -0 differ, and two NaNs with the same bits are equal.
    if (std::memcmp(&a, &b, sizeof a) == 0) return true;
    char text[96];
    // Nine significant digits are enough to tell any two different finite floats apart.
    std::snprintf(text, sizeof text, "parameter %d reads %.9g and %.9g", index, a, b);
    what = text;
    return false;
}

bool ModulePair::writePlainValues(const std::function<void(float&)>& change) {
    std::vector<float> values = instances[0]->plainValues();
    // Only the lengths are compared here; the values written are the first module's for both.
    if (values.size() != instances[1]->plainValues().size()) {
        what = "the bulk reads differ in length";
        return false;
    }
    // Called once per value and not once per module, so that a change which gives a new result at
    // each call still leaves both with the same values.
    for (float& value : values) change(value);
    const Answer a = instances[0]->writePlainValues(values);
    const Answer b = instances[1]->writePlainValues(values);
    if (a != b) {
        what = "the bulk write answered differently";
        return false;
    }
    for (int32_t p = 0; p < parameterCount(); ++p) {
        if (!sameParameter(p)) return false;
    }
    return true;
}

bool ModulePair::saveStates() {
    // Both are stored even when they differ, and each module later gets its own back.
    for (int m = 0; m < 2; ++m) states[m] = instances[m]->saveState();
    if (states[0] == states[1]) return true;
    what = "saved states differ (" + std::to_string(states[0].size()) + " and " + std::to_string(states[1].size()) +
           " bytes)";
    return false;
}

bool ModulePair::restoreStates(bool corrupt, uint32_t position, uint8_t byte) {
    Answer answers[2];
    for (int m = 0; m < 2; ++m) {
        std::vector<uint8_t> bytes = states[m];
        // Changes a copy, so the saved state can be restored intact later. Position 1000 in a
        // state of 300 bytes hits byte 100; the test for empty avoids a remainder by zero.
        if (corrupt && !bytes.empty()) bytes[position % bytes.size()] = byte;
        answers[m] = instances[m]->restoreState(bytes);
    }
    if (answers[0] == answers[1]) return true;
    what = "restoring the state answered differently";
    return false;
}

bool ModulePair::selectProgram(int32_t program) {
    // The first answer is taken in a statement of its own because C++ leaves the order in which
    // arguments are evaluated open. The setters below do the same.
    const Answer a = instances[0]->selectProgram(program);
    return same("selecting a program", a, instances[1]->selectProgram(program));
}

bool ModulePair::setSampleRate(double rate) {
    const Answer a = instances[0]->setSampleRate(rate);
    return same("setting the sample rate", a, instances[1]->setSampleRate(rate));
}

bool ModulePair::setBlockSize(int32_t frames) {
    const Answer a = instances[0]->setBlockSize(frames);
    return same("setting the block size", a, instances[1]->setBlockSize(frames));
}

bool ModulePair::setActive(bool active) {
    const Answer a = instances[0]->setActive(active);
    return same(active ? "switching on" : "switching off", a, instances[1]->setActive(active));
}

bool ModulePair::sendMidi(const std::vector<MidiEvent>& events) {
    // No events means no request, so neither module is called.
    if (events.empty()) return true;
    const Answer a = instances[0]->sendMidi(events);
    const Answer b = instances[1]->sendMidi(events);
    if (a == kNotExpressible || b == kNotExpressible) {
        cutShort = true;
        return true;
    }
    if (a == b) return true;
    what = "the MIDI events answered differently";
    return false;
}

bool ModulePair::process(int32_t frames, float litter, uint32_t nullChannels, const Transport* time, double rate) {
    const int32_t channels = instances[0]->outputCount();
    if (instances[1]->outputCount() != channels) {
        what = "the modules have different output counts";
        return false;
    }
    for (const auto& instance : instances) {
        // Both are asked before either processes, so that stopping here leaves neither a block
        // ahead.
        if (!instance->followsAsVst2(time)) {
            cutShort = true;
            return true;
        }
    }
    for (int m = 0; m < 2; ++m) {
        // Litter shows up where only one module writes a frame. The frame count must not be
        // negative, as the cast would make it huge.
        buffers[m].assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), litter));
        std::vector<float*> pointers;
        for (std::vector<float>& channel : buffers[m]) {
            // The size so far is the number of the channel being added: nullChannels 5, binary
            // 101, leaves out channels 0 and 2. Those buffers keep their litter in both modules
            // and so compare equal.
            const bool none = (nullChannels >> pointers.size() & 1u) != 0;
            pointers.push_back(none ? nullptr : channel.data());
        }
        instances[m]->process(pointers.data(), frames, time, rate);
        // Checked straight after the instance's own block. A false claim by the first module
        // returns before the second has processed, so the two are then out of step.
        const std::string claim = instances[m]->falseClaim(pointers.data(), frames);
        if (!claim.empty()) {
            what = (m == 0 ? "the first module: " : "the second module: ") + claim;
            return false;
        }
    }
    for (int32_t c = 0; c < channels; ++c) {
        const std::vector<float>& a = buffers[0][static_cast<size_t>(c)];
        const std::vector<float>& b = buffers[1][static_cast<size_t>(c)];
        // The whole channel is compared at once, and the search frame by frame runs only if that
        // fails.
        if (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0) continue;
        for (int32_t i = 0; i < frames; ++i) {
            uint32_t ba, bb;
            // Copied into integers so that the search uses the same bitwise test as the comparison
            // above, and the report can show the bits.
            std::memcpy(&ba, &a[static_cast<size_t>(i)], 4);
            std::memcpy(&bb, &b[static_cast<size_t>(i)], 4);
            if (ba == bb) continue;
            char text[160];
            std::snprintf(text, sizeof text,
                          "channel %d frame %d of %d: %.9g (0x%08" PRIx32 ") and %.9g (0x%08" PRIx32 ")", c, i, frames,
                          a[static_cast<size_t>(i)], ba, b[static_cast<size_t>(i)], bb);
            what = text;
            return false;
        }
    }
    return true;
}

}  // namespace compare
