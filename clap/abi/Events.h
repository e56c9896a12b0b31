/*
 * Lays out what crosses between host and plug-in for each audio block, and the streams that carry
 * saved state. A process record points to the audio buffers, the transport and two event lists,
 * one to read and one to push to. Events of different kinds travel through the same lists because
 * they all begin with the same header, whose space and type tell a reader which record it may cast
 * to. The lists and streams are small function tables with a context pointer for whoever supplies
 * them.
 */
#pragma once
// The CLAP block: the process record, audio buffers, the event records a
// block carries (notes, MIDI, parameter values and gestures, transport) with
// their lists, and the byte streams of the state. Written from the published
// ABI (version 1.2); layouts checked below for 32- and 64-bit targets.

#include <cstddef>
#include <cstdint>

#include "clap/abi/Entry.h"

namespace mpc::clap {

struct EventHeader {
    // Lets a reader copy or pass on an event whose type it does not know.
    uint32_t size;  // of the whole event, header included
    // Input lists are sorted by this, so a block can be rendered in pieces from one event to the
    // next.
    uint32_t time;  // frame within the block
    // Check this before the type: the numbers in EventType have their meaning only in
    // kCoreEventSpace.
    uint16_t spaceId;
    uint16_t type;
    uint32_t flags;
};
constexpr uint16_t kCoreEventSpace = 0;
// Flags are single bits and may be combined, unlike the event types, which are plain numbers.
constexpr uint32_t kEventIsLive = 1u << 0;
constexpr uint32_t kEventDontRecord = 1u << 1;

enum EventType : uint16_t {
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    // Travels from the plug-in to the host, to say that a voice has finished sounding.
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

// NOTE_ON, NOTE_OFF, NOTE_CHOKE and NOTE_END; -1 in a field is a wildcard.
struct NoteEvent {
    // Has to stay first in every event record, since lists hand out EventHeader pointers that are
    // cast to the full type.
    EventHeader header;
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    // With wildcards one event can reach many notes: channel 0 with key -1 addresses all the keys
    // of that channel.
    int16_t key;
    double velocity;  // 0 to 1
};

struct ParamValueEvent {
    EventHeader header;
    Id paramId;
    // The pointer the plug-in gave in ParamInfo, handed back to save a lookup; it may be null, so
    // paramId must be enough.
    void* cookie;
    // With -1 here and in the next three fields the value is for the whole plug-in and not for one
    // note.
    int32_t noteId;
    int16_t portIndex;
    int16_t channel;
    int16_t key;
    double value;  // plain
};

// Begin and end events bracket the value events of one user movement, so that the host can record
// it as a whole.
struct ParamGestureEvent {
    EventHeader header;
    Id paramId;
};

// Beats and seconds in fixed point: round(value * 2^31).
using BeatTime = int64_t;
using SecTime = int64_t;
// A power of two, so scaling back is exact for common fractions: 1.5 beats are stored as
// 3221225472, which needs the 64-bit type.
constexpr double kBeatTimeFactor = 2147483648.0;
constexpr double kSecTimeFactor = 2147483648.0;

enum TransportFlags : uint32_t {
    // The first four bits say which fields below hold real data; test the bit before reading
    // tempo, positions or time signature.
    kTransportHasTempo = 1u << 0,
    kTransportHasBeatsTimeline = 1u << 1,
    kTransportHasSecondsTimeline = 1u << 2,
    kTransportHasTimeSignature = 1u << 3,
    kTransportIsPlaying = 1u << 4,
    kTransportIsRecording = 1u << 5,
    kTransportIsLoopActive = 1u << 6,
    kTransportIsWithinPreRoll = 1u << 7,
};

struct TransportEvent {
    EventHeader header;
    uint32_t flags;
    BeatTime songPosBeats;
    SecTime songPosSeconds;
    double tempo;     // beats per minute
    // Added to the tempo for each frame, until the next transport event.
    double tempoInc;  // per frame
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecTime loopStartSeconds;
    SecTime loopEndSeconds;
    // A position in beats, in the same fixed point as songPosBeats, so the two can be subtracted
    // directly.
    BeatTime barStart;
    int32_t barNumber;  // 0 at the song's start
    uint16_t tsigNum;
    uint16_t tsigDenom;
};

struct MidiEvent {
    EventHeader header;
    uint16_t portIndex;
    uint8_t data[3];
};

struct MidiSysexEvent {
    EventHeader header;
    uint16_t portIndex;
    // Points to bytes outside the event, valid only during the call; copying the event does not
    // copy them.
    const uint8_t* buffer;
    uint32_t size;
};

struct InputEvents {
    void* ctx;
    uint32_t (*size)(const InputEvents* list);
    // The event stays the list's property; indexes run from 0 to size - 1.
    const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

struct OutputEvents {
    void* ctx;
    // Answers false when the event could not be taken.
    bool (*tryPush)(const OutputEvents* list, const EventHeader* event);
};

struct AudioBuffer {
    // One pointer per channel. The host fills in either this or data64, so check which is set
    // before use.
    float** data32;
    double** data64;
    uint32_t channelCount;
    uint32_t latency;
    // One bit per channel: 3 says channels 0 and 1 each hold one value throughout. It is only a
    // hint, and the samples must still be written.
    uint64_t constantMask;
};

struct Process {
    int64_t steadyTime;  // -1 when unknown
    uint32_t framesCount;
    // The transport at the block's start; later changes come as events in inEvents.
    const TransportEvent* transport;  // null: free-running
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    uint32_t audioInputsCount;
    uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

// A stream moves up to size bytes and answers how many it moved: 0 at the
// end of an input, -1 on an error.
struct InputStream {
    void* ctx;
    // A short count is not the end, so callers loop, as Instance::load does until it gets 0.
    int64_t (*read)(const InputStream* stream, void* buffer, uint64_t size);
};

struct OutputStream {
    void* ctx;
    int64_t (*write)(const OutputStream* stream, const void* buffer, uint64_t size);
};

namespace layout {
static_assert(sizeof(EventHeader) == 16 && offsetof(EventHeader, spaceId) == 8 && offsetof(EventHeader, type) == 10,
              "EventHeader layout");
// The key ends at byte 26 and six bytes of padding bring the double to 32. This and the next check
// need doubles aligned to eight bytes on 32-bit targets too.
static_assert(sizeof(NoteEvent) == 40 && offsetof(NoteEvent, noteId) == 16 && offsetof(NoteEvent, portIndex) == 20 &&
                  offsetof(NoteEvent, channel) == 22 && offsetof(NoteEvent, key) == 24 &&
                  offsetof(NoteEvent, velocity) == 32,
              "NoteEvent layout");
// With 32-bit pointers the cookie needs no padding before it, so the fields after it move down by
// eight, from 32 to 24 for noteId.
static_assert(sizeof(ParamValueEvent) == (k64 ? 56 : 48) && offsetof(ParamValueEvent, paramId) == 16 &&
                  offsetof(ParamValueEvent, cookie) == (k64 ? 24 : 20) &&
                  offsetof(ParamValueEvent, noteId) == (k64 ? 32 : 24) &&
                  offsetof(ParamValueEvent, key) == (k64 ? 40 : 32) &&
                  offsetof(ParamValueEvent, value) == 40 + (k64 ? 8 : 0),
              "ParamValueEvent layout");
static_assert(sizeof(ParamGestureEvent) == 20, "ParamGestureEvent layout");
// Holds no pointers, so one set of numbers serves both targets; four bytes of padding follow
// flags.
static_assert(sizeof(TransportEvent) == 104 && offsetof(TransportEvent, flags) == 16 &&
                  offsetof(TransportEvent, songPosBeats) == 24 && offsetof(TransportEvent, tempo) == 40 &&
                  offsetof(TransportEvent, loopStartBeats) == 56 && offsetof(TransportEvent, barStart) == 88 &&
                  offsetof(TransportEvent, barNumber) == 96 && offsetof(TransportEvent, tsigNum) == 100 &&
                  offsetof(TransportEvent, tsigDenom) == 102,
              "TransportEvent layout");
// The fields end at 16 + 2 + 3 = 21, rounded up to 24 by the header's four-byte alignment.
static_assert(sizeof(MidiEvent) == 24 && offsetof(MidiEvent, portIndex) == 16 && offsetof(MidiEvent, data) == 18,
              "MidiEvent layout");
static_assert(sizeof(MidiSysexEvent) == (k64 ? 40 : 28) && offsetof(MidiSysexEvent, buffer) == (k64 ? 24 : 20),
              "MidiSysexEvent layout");
static_assert(sizeof(InputEvents) == 3 * kPointer && sizeof(OutputEvents) == 2 * kPointer, "event list layout");
static_assert(sizeof(AudioBuffer) == (k64 ? 32 : 24) && offsetof(AudioBuffer, channelCount) == 2 * kPointer &&
                  offsetof(AudioBuffer, constantMask) == (k64 ? 24 : 16),
              "AudioBuffer layout");
static_assert(sizeof(Process) == (k64 ? 64 : 40) && offsetof(Process, framesCount) == 8 &&
                  offsetof(Process, transport) == (k64 ? 16 : 12) &&
                  offsetof(Process, audioOutputs) == (k64 ? 32 : 20) &&
                  offsetof(Process, audioInputsCount) == (k64 ? 40 : 24) &&
                  offsetof(Process, inEvents) == (k64 ? 48 : 32) && offsetof(Process, outEvents) == (k64 ? 56 : 36),
              "Process layout");
static_assert(sizeof(InputStream) == 2 * kPointer && sizeof(OutputStream) == 2 * kPointer, "stream layout");
}  // namespace layout

}  // namespace mpc::clap
