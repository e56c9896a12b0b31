#pragma once
// What a plug-in's process receives for one block. Built on the audio
// thread's stack by the block runner (core/BlockRunner.h); valid only during that call.

#include <cstdint>

namespace mpc {

// One short MIDI message and its sample offset within the block.
struct MidiMessage {
    int32_t frame;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t size;
};
static_assert(sizeof(MidiMessage) == 8, "MidiMessage is an 8-byte record");

struct ProcessContext {
    float** inputs;  // may be null
    float** outputs;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t numFrames;          // at least 1
    const MidiMessage* events;  // sorted by frame
    int32_t numEvents;
    double sampleRate;
    bool hasTransport;
    bool playing;
    bool recording;
    bool looping;
    bool tempoValid;
    bool ppqValid;
    double tempo;
    double ppqPosition;
    double barStartPpq;
    double loopStartPpq;
    double loopEndPpq;
    double samplePosition;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
};

}  // namespace mpc
