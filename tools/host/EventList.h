#pragma once
// A host-side event list: the header the format declares with room for two
// pointers, run on past it for as many events as the list holds. The list
// owns copies of its events; its address stays valid until the next add.

#include <cstdint>
#include <memory>
#include <vector>

#include "vst/abi/VstRecords.h"

namespace host {

// A short MIDI event as a host sends it.
mpc::VstMidiEvent midiEvent(int32_t frame, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0);

class EventList {
public:
    EventList() = default;
    explicit EventList(const std::vector<mpc::VstMidiEvent>& events);

    void add(const mpc::VstMidiEvent& event);
    void addMidi(int32_t frame, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0);
    void addNull();
    mpc::VstEvents* list();

private:
    std::vector<std::unique_ptr<mpc::VstMidiEvent>> events;
    std::vector<unsigned char> bytes;
};

// The MIDI events of a list a plug-in hands its host, read as a host reads them.
std::vector<mpc::VstMidiEvent> eventsOf(const void* list);

}  // namespace host
