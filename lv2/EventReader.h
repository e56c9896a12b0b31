#pragma once
// Walks the host's atom sequence of one run. Host memory is read through
// memcpy and every size is checked against the sequence's own, so a damaged
// sequence ends the walk instead of reading past it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lv2/HostTransport.h"
#include "lv2/Uris.h"

namespace mpc::lv2 {

// A time:Position object's properties; numbers may come as any of the four
// numeric atom types.
void readPosition(const uint8_t* properties, uint32_t size, const Uris& uris, PositionUpdate& out);

// Calls onMidi(frame, bytes, size) for each MIDI event and
// onPosition(frame, properties, size) for each time:Position object (its
// properties, for readPosition), in sequence order. onPosition returns false
// to end the walk there, and so does the walk.
template <typename OnMidi, typename OnPosition>
bool readSequence(const void* sequence, const Uris& uris, OnMidi&& onMidi, OnPosition&& onPosition) {
    if (sequence == nullptr) return true;
    const uint8_t* bytes = static_cast<const uint8_t*>(sequence);
    LV2_Atom header;
    std::memcpy(&header, bytes, sizeof header);
    // The body's size counts the sequence's unit and padding words.
    constexpr uint32_t kBodyHeader = sizeof(LV2_Atom_Sequence_Body);
    if (header.size < kBodyHeader) return true;
    const uint8_t* at = bytes + sizeof(LV2_Atom) + kBodyHeader;
    uint32_t left = header.size - kBodyHeader;
    while (left >= sizeof(LV2_Atom_Event)) {
        int64_t frames;
        LV2_Atom body;
        std::memcpy(&frames, at + offsetof(LV2_Atom_Event, time), sizeof frames);
        std::memcpy(&body, at + offsetof(LV2_Atom_Event, body), sizeof body);
        const uint32_t room = left - static_cast<uint32_t>(sizeof(LV2_Atom_Event));
        if (body.size > room) return true;
        const uint8_t* data = at + sizeof(LV2_Atom_Event);
        if (body.type == uris.midiEvent) {
            onMidi(frames, data, body.size);
        } else if ((body.type == uris.atomObject || body.type == uris.atomBlank) &&
                   body.size >= sizeof(LV2_Atom_Object_Body)) {
            LV2_Atom_Object_Body object;
            std::memcpy(&object, data, sizeof object);
            if (object.otype == uris.timePosition &&
                !onPosition(frames, data + sizeof object, body.size - static_cast<uint32_t>(sizeof object))) {
                return false;
            }
        }
        const uint32_t step = (static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + body.size + 7u) & ~7u;
        if (step >= left) return true;
        at += step;
        left -= step;
    }
    return true;
}

}  // namespace mpc::lv2
