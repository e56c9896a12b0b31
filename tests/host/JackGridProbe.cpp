// A small JACK client that measures where a host puts the plug-in's hits on
// the host's own grid.
//   tundrix-jack-grid ramp FILE FRAMES
// writes a stereo 32-bit float WAV at 48 kHz whose sample n is n / 2^20:
// played by the host from the song's start, it tells for every recorded
// sample which song frame the host meant.
//   tundrix-jack-grid record FRAMES LOCATE FIRST RAMP_PORT TOLD_PORT PORT...
// stops the JACK transport, locates it to LOCATE, starts it and records
// FRAMES frames of RAMP_PORT, TOLD_PORT and each PORT from the first rolling
// period, then stops it. TOLD_PORT plays, in the ramp's scale, the position
// the host told an LV2 plug-in (the position echo), or is "-" for none.
// Where the last run of the ramp (below) does not begin between FIRST and
// FIRST plus two periods, the host did not land where it was meant to: it
// prints "jumped" and that frame and exits 3. Otherwise it prints
//   segment FIRST LAST    the song frames of the last run of the ramp that
//                         counts up one a sample to the recording's end
//   lead FRAMES           the ramp less the JACK frame at the end: how far
//                         the host's play-head runs ahead of the transport
//   hits PORT POS...      for each PORT, the song frame of each hit's start
//                         in that run: where the sound rises from at least
//                         256 samples of exact silence (or from the
//                         recording's start), its first non-zero sample less one
//   told PORT POS...      with a TOLD_PORT, the same hits at the positions
//                         the host had told an LV2 plug-in
//   ringing PORT POS      where PORT still sounds at the run's start from a
//                         hit played before it (the host played from
//                         elsewhere first): the song frame where it falls
//                         silent, before which no hit can be told apart
// Exit 1 on a JACK error, a transport that does not roll or a recording
// that does not finish within 20 s.

#include <jack/jack.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr double kRampScale = 1048576.0;  // 2^20: every frame below 2^24 exact in a float
constexpr int kSilence = 256;

void put32(FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(FILE* f, uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

int writeRamp(const char* path, long frames) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 1;
    const uint32_t bytes = static_cast<uint32_t>(frames) * 8;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 3);  // IEEE float
    put16(f, 2);
    put32(f, 48000);
    put32(f, 48000 * 8);
    put16(f, 8);
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (long n = 0; n < frames; ++n) {
        const float v = static_cast<float>(static_cast<double>(n) / kRampScale);
        std::fwrite(&v, 4, 1, f);
        std::fwrite(&v, 4, 1, f);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

struct Recorder {
    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> inputs;
    std::vector<std::vector<float>> recorded;
    long frames = 0;
    long done = 0;
    long first = 0;
    long period = 0;
    long lastTransportFrame = 0;  // the JACK frame of the last period recorded
    std::atomic<bool> armed{false};
    sem_t finished;
};

int process(jack_nframes_t nframes, void* arg) {
    Recorder& r = *static_cast<Recorder*>(arg);
    if (!r.armed.load(std::memory_order_acquire) || r.done >= r.frames) return 0;
    jack_position_t where;
    if (jack_transport_query(r.client, &where) != JackTransportRolling) return 0;
    if (r.done == 0) r.period = static_cast<long>(nframes);
    r.lastTransportFrame = static_cast<long>(where.frame) - r.done;
    for (size_t c = 0; c < r.inputs.size(); ++c) {
        const float* in = static_cast<const float*>(jack_port_get_buffer(r.inputs[c], nframes));
        for (jack_nframes_t n = 0; n < nframes && r.done + n < r.frames; ++n) {
            r.recorded[c][static_cast<size_t>(r.done + n)] = in[n];
        }
    }
    r.done += nframes;
    if (r.done >= r.frames) sem_post(&r.finished);
    return 0;
}

timespec now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}
double since(const timespec& t) {
    const timespec n = now();
    return static_cast<double>(n.tv_sec - t.tv_sec) + 1e-9 * static_cast<double>(n.tv_nsec - t.tv_nsec);
}

// Waits up to 20 s until the transport has stood still in STATE (at FRAME
// where that is not negative) for half a second: a host that takes
// transport changes over in its GUI thread may still move it after the
// change.
bool settle(jack_client_t* client, jack_transport_state_t state, long frame) {
    const timespec begun = now();
    timespec still = begun;
    jack_nframes_t last = 0;
    bool steady = false;
    while (since(begun) < 20.0) {
        jack_position_t pos;
        const bool there = jack_transport_query(client, &pos) == state &&
                           (frame < 0 || pos.frame == static_cast<jack_nframes_t>(frame));
        if (!there || !steady || pos.frame != last) still = now();
        steady = there;
        last = pos.frame;
        if (steady && since(still) >= 0.5) return true;
        timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

int record(int argc, char** argv) {
    Recorder r;
    r.frames = std::atol(argv[2]);
    const long locate = std::atol(argv[3]);
    r.first = std::atol(argv[4]);
    // The ports in the order recorded: the ramp, the told positions where
    // given, then the plug-in's.
    std::vector<const char*> names = {argv[5]};
    const bool withTold = std::strcmp(argv[6], "-") != 0;
    if (withTold) names.push_back(argv[6]);
    for (int a = 7; a < argc; ++a) names.push_back(argv[a]);
    const int ports = static_cast<int>(names.size());
    const int firstPlugin = withTold ? 2 : 1;
    r.recorded.assign(static_cast<size_t>(ports), std::vector<float>(static_cast<size_t>(r.frames), 0.0f));
    sem_init(&r.finished, 0, 0);
    jack_status_t status;
    r.client = jack_client_open("tundrix-grid", JackNoStartServer, &status);
    if (r.client == nullptr) {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    for (int c = 0; c < ports; ++c) {
        const std::string name = "in" + std::to_string(c);
        r.inputs.push_back(jack_port_register(r.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    jack_set_process_callback(r.client, process, &r);
    if (jack_activate(r.client) != 0) return 1;
    // A host that remembers its connections (MusE) makes again, as soon as
    // this client's ports appear, the ones an earlier take made to ports of
    // the same names: a connection already there is the one wanted (EEXIST).
    // Any other that reaches an input is undone, so that each records its port alone.
    for (int c = 0; c < ports; ++c) {
        const char* source = names[static_cast<size_t>(c)];
        jack_port_t* input = r.inputs[static_cast<size_t>(c)];
        const int made = jack_connect(r.client, source, jack_port_name(input));
        if (made != 0 && made != EEXIST) {
            std::fprintf(stderr, "cannot connect %s (%d)\n", source, made);
            return 1;
        }
        const char** linked = jack_port_get_all_connections(r.client, input);
        for (size_t k = 0; linked != nullptr && linked[k] != nullptr; ++k) {
            if (std::strcmp(linked[k], source) != 0) jack_disconnect(r.client, linked[k], jack_port_name(input));
        }
        if (linked != nullptr) jack_free(linked);
    }
    jack_transport_stop(r.client);
    if (!settle(r.client, JackTransportStopped, -1)) {
        std::fprintf(stderr, "the transport does not stop\n");
        return 1;
    }
    jack_transport_locate(r.client, static_cast<jack_nframes_t>(locate));
    if (!settle(r.client, JackTransportStopped, locate)) {
        std::fprintf(stderr, "the transport does not locate\n");
        return 1;
    }
    r.armed.store(true, std::memory_order_release);
    jack_transport_start(r.client);
    timespec limit;
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 20;
    int waited;
    while ((waited = sem_timedwait(&r.finished, &limit)) != 0 && errno == EINTR) {
    }
    jack_transport_stop(r.client);
    jack_deactivate(r.client);
    jack_client_close(r.client);
    if (waited != 0) {
        std::fprintf(stderr, "the recording did not finish\n");
        return 1;
    }

    const auto frameOf = [](float v) { return std::lround(static_cast<double>(v) * kRampScale); };
    const std::vector<float>& ramp = r.recorded[0];
    std::vector<long> pos(ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i) pos[i] = frameOf(ramp[i]);
    size_t from = ramp.size() - 1;
    while (from > 0 && pos[from - 1] + 1 == pos[from]) --from;
    if (pos[from] < r.first || pos[from] > r.first + 2 * static_cast<long>(r.period)) {
        std::printf("jumped %ld\n", pos[from]);
        return 3;
    }
    std::printf("segment %ld %ld\n", pos[from], pos.back());
    std::printf("lead %ld\n", pos.back() - (r.lastTransportFrame + static_cast<long>(pos.size()) - 1));
    for (int c = firstPlugin; c < ports; ++c) {
        const std::vector<float>& x = r.recorded[static_cast<size_t>(c)];
        std::vector<size_t> starts;
        long zeros = kSilence;  // the recording starts from silence
        size_t silentFrom = 0;  // the first silent sample of the run, where it starts sounding
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i] == 0.0f) {
                if (i >= from && silentFrom == 0 && zeros == 0) silentFrom = i;
                ++zeros;
                continue;
            }
            if (zeros >= kSilence && i >= from + 1) starts.push_back(i - 1);
            zeros = 0;
        }
        const char* name = names[static_cast<size_t>(c)];
        std::printf("hits %s", name);
        for (size_t i : starts) std::printf(" %ld", pos[i]);
        std::printf("\n");
        if (withTold) {
            std::printf("told %s", name);
            for (size_t i : starts) std::printf(" %ld", frameOf(r.recorded[1][i]));
            std::printf("\n");
        }
        if (x[from] != 0.0f && (from == 0 || x[from - 1] != 0.0f) && silentFrom > 0) {
            std::printf("ringing %s %ld\n", name, pos[silentFrom]);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "ramp") == 0) return writeRamp(argv[2], std::atol(argv[3]));
    if (argc >= 8 && std::strcmp(argv[1], "record") == 0) return record(argc, argv);
    std::fprintf(stderr, "usage: %s ramp FILE FRAMES | record FRAMES LOCATE FIRST RAMP_PORT TOLD_PORT PORT...\n",
                 argv[0]);
    return 2;
}
