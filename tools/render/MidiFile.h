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
    double lengthSeconds = 0.0;

    // Throws RenderError with the reader's reason.
    static MidiFile load(const std::string& path);
    // The tempo in force at a time and the position there in quarter notes.
    const TempoChange& tempoAt(double seconds) const;
    double quarterNotesAt(double seconds) const;
};

}  // namespace render
