#pragma once
// A standard MIDI file read for playback: its note-ons on every channel and
// its tempo map, so that the transport can follow the file.

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct NoteOn {
    double seconds;
    uint8_t status;  // 0x90 with the file's channel
    uint8_t key;
    uint8_t velocity;
};

struct TempoChange {
    double seconds;
    double quarterNotes;  // the position where the tempo starts
    double bpm;
    int numerator;
    int denominator;
};

struct MidiFile {
    std::vector<NoteOn> notes;        // in time order
    std::vector<TempoChange> tempos;  // in time order, the first at 0
    double lengthSeconds = 0.0;       // to the last End of Track
    double lastEventSeconds = 0.0;    // the last note or other channel message

    // Reads the whole file first, so that a pipe serves as well as a file.
    // Throws RenderError with the reason: unreadable, not MIDI, cut short,
    // or without a single note-on to play.
    static MidiFile load(const std::string& path);
    // The tempo in force at a time and the position there in quarter notes.
    const TempoChange& tempoAt(double seconds) const;
    double quarterNotesAt(double seconds) const;
};

}  // namespace render
