#include "tools/render/MidiFile.h"

#include <glib.h>
#include <smf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/render/RenderError.h"

namespace render {

namespace {

// The reader reports through the logging of its support library; the last
// message becomes the reason in our own one-line error.
void keepMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer last) {
    *static_cast<std::string*>(last) = message != nullptr ? message : "";
}

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

constexpr double kDefaultBpm = 120.0;

}  // namespace

MidiFile MidiFile::load(const std::string& path) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) throw RenderError("cannot read MIDI file " + path + ": " + std::strerror(errno));
    std::fclose(probe);

    std::string reason;
    const GLogFunc previous = g_log_set_default_handler(keepMessage, &reason);
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load(path.c_str()));
    g_log_set_default_handler(previous, nullptr);
    if (smf == nullptr) {
        throw RenderError("cannot read MIDI file " + path + ": " +
                          (reason.empty() ? "not a standard MIDI file" : reason));
    }

    MidiFile file;
    // A file timed in SMPTE frames has no quarter notes: the transport runs at a steady tempo.
    const double ppqn = smf->ppqn > 0 ? smf->ppqn : 0.0;
    for (int i = 0;; ++i) {
        const smf_tempo_t* tempo = smf_get_tempo_by_number(smf.get(), i);
        if (tempo == nullptr) break;
        if (ppqn <= 0.0 || tempo->microseconds_per_quarter_note <= 0) break;
        file.tempos.push_back({tempo->time_seconds, tempo->time_pulses / ppqn,
                               60.0e6 / tempo->microseconds_per_quarter_note, tempo->numerator, tempo->denominator});
    }
    if (file.tempos.empty() || file.tempos.front().seconds > 0.0) {
        file.tempos.insert(file.tempos.begin(), {0.0, 0.0, kDefaultBpm, 4, 4});
    }

    smf_rewind(smf.get());
    while (smf_event_t* event = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
        const uint8_t status = event->midi_buffer[0];
        if ((status & 0xF0) != 0x90 || event->midi_buffer[2] == 0) continue;
        file.notes.push_back({event->time_seconds, status, event->midi_buffer[1], event->midi_buffer[2]});
    }
    file.lengthSeconds = smf_get_length_seconds(smf.get());
    return file;
}

const TempoChange& MidiFile::tempoAt(double seconds) const {
    size_t at = 0;
    while (at + 1 < tempos.size() && tempos[at + 1].seconds <= seconds) ++at;
    return tempos[at];
}

double MidiFile::quarterNotesAt(double seconds) const {
    const TempoChange& tempo = tempoAt(seconds);
    return tempo.quarterNotes + (seconds - tempo.seconds) * tempo.bpm / 60.0;
}

}  // namespace render
