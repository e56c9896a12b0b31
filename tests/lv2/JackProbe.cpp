// A small JACK client for the jalv test: it plays one note into a client's
// MIDI input, records that client's four outputs and tells what it heard.
//   tundrix-jack-probe CLIENT FRAMES NOTE_FRAME
// connects its MIDI output to CLIENT:events and CLIENT:main_left,
// main_right, key_left, key_right to its inputs (waiting up to 30 s for
// them), sends all sound off at the
// start of each period before the note's and a note-on NOTE_FRAME frames into it, and
// records FRAMES frames. It prints the
// latency JACK reports for main_left (capture and playback, in frames) and,
// for each output, where the sound starts (its first non-zero sample from the
// note on, counted from the note), its peak and its values 100 and 400
// samples after the start. Exit 1 on a JACK error or when the recording does
// not finish within 20 s.
//
// The outputs hold exact silence before a hit, so its first non-zero sample
// is where it starts on every output alike. A level threshold is not: the
// hit fades in over the click's noise, whose values differ from hit to hit,
// and the first samples of a quieter pair may fall under it where those of a
// louder pair do not.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 4;
const char* const kOutputs[kChannels] = {"main_left", "main_right", "key_left", "key_right"};

struct Probe {
    jack_client_t* client = nullptr;
    jack_port_t* midi = nullptr;
    jack_port_t* inputs[kChannels] = {};
    std::vector<float> recorded[kChannels];
    int64_t frames = 0;
    int64_t noteFrame = 0;
    int64_t done = 0;  // frames recorded so far
    std::atomic<bool> recording{false};
    sem_t finished;
};

int process(jack_nframes_t nframes, void* arg) {
    Probe& probe = *static_cast<Probe*>(arg);
    void* midi = jack_port_get_buffer(probe.midi, nframes);
    jack_midi_clear_buffer(midi);
    if (!probe.recording.load(std::memory_order_acquire) || probe.done >= probe.frames) return 0;
    // All sound off in every period before the note's: what an earlier note
    // left ringing stops.
    if (probe.done + nframes <= probe.noteFrame) {
        const jack_midi_data_t allSoundOff[3] = {0xB0, 120, 0};
        jack_midi_event_write(midi, 0, allSoundOff, 3);
    }
    if (probe.noteFrame >= probe.done && probe.noteFrame < probe.done + nframes) {
        const jack_midi_data_t note[3] = {0x90, 36, 127};
        jack_midi_event_write(midi, static_cast<jack_nframes_t>(probe.noteFrame - probe.done), note, 3);
    }
    for (int c = 0; c < kChannels; ++c) {
        const float* in = static_cast<const float*>(jack_port_get_buffer(probe.inputs[c], nframes));
        for (jack_nframes_t n = 0; n < nframes && probe.done + n < probe.frames; ++n) {
            probe.recorded[c][static_cast<size_t>(probe.done + n)] = in[n];
        }
    }
    probe.done += nframes;
    if (probe.done >= probe.frames) sem_post(&probe.finished);
    return 0;
}

bool connect(jack_client_t* client, const std::string& from, const std::string& to) {
    const int result = jack_connect(client, from.c_str(), to.c_str());
    return result == 0 || result == EEXIST;
}

void quiet(const char*) {}
void loud(const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

// The client's ports come before it is active, and on a busy machine it
// takes its time: the connections are tried again, quietly, for up to 30 s.
bool connectAll(jack_client_t* client, const std::string& self, const std::string& target) {
    jack_set_error_function(quiet);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        bool ok = connect(client, self + ":midi_out", target + ":events");
        for (int c = 0; c < kChannels; ++c) {
            ok = ok && connect(client, target + ":" + kOutputs[c], self + ":" + kOutputs[c]);
        }
        if (ok) break;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > 30) {
            std::fprintf(stderr, "cannot connect to %s's ports within 30 s\n", target.c_str());
            return false;
        }
        const timespec pause{0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    jack_set_error_function(loud);
    return true;
}

// jalv asks the server for the total latencies from its process callback
// in the first cycle where the plug-in reports its latency. A client that
// opens just before holds the server's request thread waiting for the next
// cycle, which waits for that answer: the server gives up after 5 s and
// refuses the client ("Driver is not running"). It then answers jalv, and
// the next open succeeds.
jack_client_t* openClient(jack_status_t& status) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        jack_client_t* client = jack_client_open("tundrix-probe", JackNoStartServer, &status);
        if (client != nullptr || (status & JackServerError) == 0) return client;
        std::fprintf(stderr, "the server refused the client (status 0x%x): opening again\n",
                     static_cast<unsigned>(status));
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CLIENT FRAMES NOTE_FRAME\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    Probe probe;
    probe.frames = std::atoll(argv[2]);
    probe.noteFrame = std::atoll(argv[3]);
    for (auto& channel : probe.recorded) channel.assign(static_cast<size_t>(probe.frames), 0.0f);
    sem_init(&probe.finished, 0, 0);

    jack_status_t status;
    probe.client = openClient(status);
    if (probe.client == nullptr) {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    probe.midi = jack_port_register(probe.client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (int c = 0; c < kChannels; ++c) {
        probe.inputs[c] = jack_port_register(probe.client, kOutputs[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(probe.client, process, &probe);
    if (jack_activate(probe.client) != 0) return 1;
    if (!connectAll(probe.client, jack_get_client_name(probe.client), target)) return 1;
    probe.recording.store(true, std::memory_order_release);
    timespec limit;
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 20;
    int waited;
    while ((waited = sem_timedwait(&probe.finished, &limit)) != 0 && errno == EINTR) {
    }
    jack_latency_range_t capture, playback;
    jack_port_t* main = jack_port_by_name(probe.client, (target + ":main_left").c_str());
    jack_port_get_latency_range(main, JackCaptureLatency, &capture);
    jack_port_get_latency_range(main, JackPlaybackLatency, &playback);
    std::printf("latency capture %u playback %u\n", capture.max, playback.max);
    jack_deactivate(probe.client);
    jack_client_close(probe.client);
    if (waited != 0) {
        std::fprintf(stderr, "the recording did not finish\n");
        return 1;
    }
    for (int c = 0; c < kChannels; ++c) {
        const std::vector<float>& x = probe.recorded[c];
        int64_t start = -1;
        float peak = 0.0f;
        for (size_t n = static_cast<size_t>(probe.noteFrame); n < x.size(); ++n) {
            if (start < 0 && x[n] != 0.0f) start = static_cast<int64_t>(n);
            peak = std::fmax(peak, std::fabs(x[n]));
        }
        auto at = [&](int64_t offset) {
            const int64_t n = start + offset;
            return start >= 0 && n < probe.frames ? x[static_cast<size_t>(n)] : 0.0f;
        };
        std::printf("%s start %lld peak %.6f at100 %.6f at400 %.6f\n", kOutputs[c],
                    static_cast<long long>(start < 0 ? -1 : start - probe.noteFrame), peak, at(100), at(400));
    }
    return 0;
}
