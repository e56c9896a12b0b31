/*
 * Resolves the atom, MIDI, time and state URIs to the integer ids the host gives them, so that
 * code holding the result can compare numbers instead of strings. One call to map() fills a whole
 * set through the host's own mapping function; a set built without it holds only zeros.
 */
#pragma once
// The URIs the adapter reads and writes, mapped to the host's numbers once
// per instance.

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <string>

namespace mpc::lv2 {

struct Uris {
    LV2_URID atomBlank = 0, atomObject = 0, atomChunk = 0;
    LV2_URID atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0;
    LV2_URID midiEvent = 0;
    LV2_URID timePosition = 0, timeFrame = 0, timeSpeed = 0, timeBar = 0, timeBarBeat = 0, timeBeat = 0;
    LV2_URID timeBeatsPerBar = 0, timeBeatUnit = 0, timeBeatsPerMinute = 0;
    LV2_URID stateKey = 0;

    // The map's function pointer is called unchecked, so it must be set. LV2 reserves id 0, so a
    // field still at 0 matches no mapped URI.
    static Uris map(const LV2_URID_Map& map, const std::string& stateKeyUri) {
        Uris u;
        auto m = [&map](const char* uri) { return map.map(map.handle, uri); };
        u.atomBlank = m(LV2_ATOM__Blank);
        u.atomObject = m(LV2_ATOM__Object);
        u.atomChunk = m(LV2_ATOM__Chunk);
        u.atomFloat = m(LV2_ATOM__Float);
        u.atomDouble = m(LV2_ATOM__Double);
        u.atomInt = m(LV2_ATOM__Int);
        u.atomLong = m(LV2_ATOM__Long);
        u.midiEvent = m(LV2_MIDI__MidiEvent);
        u.timePosition = m(LV2_TIME__Position);
        u.timeFrame = m(LV2_TIME__frame);
        u.timeSpeed = m(LV2_TIME__speed);
        u.timeBar = m(LV2_TIME__bar);
        u.timeBarBeat = m(LV2_TIME__barBeat);
        u.timeBeat = m(LV2_TIME__beat);
        u.timeBeatsPerBar = m(LV2_TIME__beatsPerBar);
        u.timeBeatUnit = m(LV2_TIME__beatUnit);
        u.timeBeatsPerMinute = m(LV2_TIME__beatsPerMinute);
        u.stateKey = m(stateKeyUri.c_str());
        return u;
    }
};

}  // namespace mpc::lv2
