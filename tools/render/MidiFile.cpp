/*
 * Loads a MIDI file into plain vectors of note-ons and tempo changes, with times in seconds. The
 * bytes are read whole and their chunk sizes checked before libsmf parses them, and libsmf's own
 * structure is released once the data is copied out. load() makes sure the tempo list has an entry
 * at time 0, and tempoAt() and quarterNotesAt() depend on that when they turn a time into a tempo
 * or a musical position.
 */
#include "tools/render/MidiFile.h"

#include <glib.h>
#include <smf.h>

#include <sys/stat.h>

#include <algorithm>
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

namespace {

// The caller makes sure that the bytes exist; count may be at most 4. The bytes 01 E0 give 480.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
    return value;
}

std::vector<uint8_t> readAll(const std::string& path) {
    struct stat status;
    // Asked first because fopen can open a folder for reading, and the error would then come only
    // from the first read.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw RenderError("cannot read MIDI file " + path + ": it is a folder");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw RenderError("cannot read MIDI file " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) throw RenderError("cannot read MIDI file " + path + ": " + std::strerror(error));
    return bytes;
}

// The chunks' own sizes against the file's: a file cut short is refused here
// rather than played as far as it goes.
void checkWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string where = "cannot read MIDI file " + path + ": ";
    // 14 bytes are the 8 of a chunk's tag and size plus the 6 of the header's data, so the fixed
    // offsets below stay inside the file.
    if (bytes.size() < 14 || bigEndian(bytes, 0, 4) != 0x4D546864u) {
        throw RenderError(where + "not a standard MIDI file (no MThd header)");
    }
    const uint32_t tracks = bigEndian(bytes, 10, 2);
    uint32_t seen = 0;
    // Steps over the header by its stated size, not a fixed one: the usual 6 puts the first chunk
    // at byte 14.
    size_t at = 8 + bigEndian(bytes, 4, 4);
    while (at + 8 <= bytes.size()) {
        // 64 bits wide, so that a huge stated size cannot wrap the sum below and pass the check.
        const uint64_t size = bigEndian(bytes, at + 4, 4);
        if (at + 8 + size > bytes.size()) {
            throw RenderError(where + "cut short: a chunk of " + std::to_string(size) + " bytes at byte " +
                              std::to_string(at) + " runs past the file's " + std::to_string(bytes.size()));
        }
        // Only MTrk chunks count as tracks; other kinds are stepped over. A file with more tracks
        // than it announces passes.
        if (bigEndian(bytes, at, 4) == 0x4D54726Bu) ++seen;
        at += 8 + static_cast<size_t>(size);
    }
    if (seen < tracks) {
        throw RenderError(where + "cut short: it announces " + std::to_string(tracks) + " tracks and holds " +
                          std::to_string(seen));
    }
}

}  // namespace

MidiFile MidiFile::load(const std::string& path) {
    std::vector<uint8_t> bytes = readAll(path);
    checkWhole(path, bytes);

    std::string reason;
    // The handler is process-wide and holds a pointer to the local reason, so the previous one has
    // to be back before this function leaves.
    const GLogFunc previous = g_log_set_default_handler(keepMessage, &reason);
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())));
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
        // With SMPTE timing this stops at the first entry and leaves the list empty, so the
        // default tempo below takes over. Otherwise pulse 960 at 480 per quarter is position 2,
        // and 500000 microseconds per quarter are 120 bpm.
        if (ppqn <= 0.0 || tempo->microseconds_per_quarter_note <= 0) break;
        file.tempos.push_back({tempo->time_seconds, tempo->time_pulses / ppqn,
                               60.0e6 / tempo->microseconds_per_quarter_note, tempo->numerator, tempo->denominator});
    }
    if (file.tempos.empty() || file.tempos.front().seconds > 0.0) {
        file.tempos.insert(file.tempos.begin(), {0.0, 0.0, kDefaultBpm, 4, 4});
    }

    smf_rewind(smf.get());
    while (smf_event_t* event = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(event) || event->midi_buffer_length < 1) continue;
        const uint8_t status = event->midi_buffer[0];
        // Counts channel messages that are not notes as well, such as a two-byte program change,
        // so it has to come before the filters below.
        if (status < 0xF0) file.lastEventSeconds = std::max(file.lastEventSeconds, event->time_seconds);
        if (event->midi_buffer_length < 3) continue;
        // A note-on with velocity 0 is a note-off by MIDI convention, so it moves lastEventSeconds
        // but is not a note to play.
        if ((status & 0xF0) != 0x90 || event->midi_buffer[2] == 0) continue;
        file.notes.push_back({event->time_seconds, status, event->midi_buffer[1], event->midi_buffer[2]});
    }
    file.lengthSeconds = smf_get_length_seconds(smf.get());
    if (file.notes.empty()) throw RenderError("the MIDI file " + path + " holds no note-on: nothing to play");
    return file;
}

// A change takes effect exactly at its own time, and of several at one time the last wins. The
// reference points into tempos and goes stale if that vector changes.
const TempoChange& MidiFile::tempoAt(double seconds) const {
    size_t at = 0;
    while (at + 1 < tempos.size() && tempos[at + 1].seconds <= seconds) ++at;
    return tempos[at];
}

double MidiFile::quarterNotesAt(double seconds) const {
    const TempoChange& tempo = tempoAt(seconds);
    // Counts on from the change's own position: if 60 bpm starts at 2 seconds on quarter 4, then 3
    // seconds is quarter 5.
    return tempo.quarterNotes + (seconds - tempo.seconds) * tempo.bpm / 60.0;
}

}  // namespace render
