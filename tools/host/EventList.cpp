/*
 * Builds the variable-length event block a host passes to a plug-in, and reads such a block back.
 * EventList keeps each event in its own allocation, so event addresses stay put while the owning
 * vector grows; list() then writes the count and those addresses into a byte buffer. eventsOf
 * walks the same layout in reverse and copies the events out.
 */
#include "tools/host/EventList.h"

#include <cstddef>
#include <cstring>

namespace host {

mpc::VstMidiEvent midiEvent(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    mpc::VstMidiEvent event = {};
    event.type = mpc::kVstMidiType;
    event.byteSize = static_cast<int32_t>(sizeof event);
    event.deltaFrames = frame;
    // Status bytes such as 0x90 lie above a signed char's range; the cast keeps their bits.
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

EventList::EventList(const std::vector<mpc::VstMidiEvent>& events) {
    for (const mpc::VstMidiEvent& event : events) add(event);
}

void EventList::add(const mpc::VstMidiEvent& event) {
    events.push_back(std::make_unique<mpc::VstMidiEvent>(event));
}

void EventList::addMidi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    add(midiEvent(frame, status, data1, data2));
}

// The null entry is counted and takes a slot like an event.
void EventList::addNull() {
    events.push_back(nullptr);
}

mpc::VstEvents* EventList::list() {
    // Two slots beyond the events stay zero, so three events give five slots, the last two null.
    // Calling list() again refills this buffer and may move it.
    bytes.assign(offsetof(mpc::VstEvents, events) + (events.size() + 2) * sizeof(mpc::VstEvent*), 0);
    const int32_t count = static_cast<int32_t>(events.size());
    std::memcpy(bytes.data() + offsetof(mpc::VstEvents, numEvents), &count, sizeof count);
    for (size_t i = 0; i < events.size(); ++i) {
        void* event = events[i].get();
        std::memcpy(bytes.data() + offsetof(mpc::VstEvents, events) + i * sizeof event, &event, sizeof event);
    }
    return reinterpret_cast<mpc::VstEvents*>(bytes.data());
}

std::vector<mpc::VstMidiEvent> eventsOf(const void* list) {
    const unsigned char* bytes = static_cast<const unsigned char*>(list);
    int32_t count = 0;
    std::memcpy(&count, bytes + offsetof(mpc::VstEvents, numEvents), sizeof count);
    std::vector<mpc::VstMidiEvent> events;
    for (int32_t i = 0; i < count; ++i) {
        const void* event = nullptr;
        std::memcpy(&event, bytes + offsetof(mpc::VstEvents, events) + static_cast<size_t>(i) * sizeof event,
                    sizeof event);
        // Each pointer must address a full VstMidiEvent, since its type is not looked at before
        // the copy.
        mpc::VstMidiEvent copy;
        std::memcpy(&copy, event, sizeof copy);
        events.push_back(copy);
    }
    return events;
}

}  // namespace host
