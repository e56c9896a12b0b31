// tundrix-render as a user runs it: the built program with its arguments,
// its files read back with libsndfile, its errors one line each.

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the built renderer as a child process and checks what a user would see: its exit status,
// its two output streams, its peak memory and the files it leaves. A Folder gives a test its own
// temporary tree; start forks and executes the program, and waitFor reaps it and gathers an
// Outcome, with render and shell joining the two steps. MidiBytes writes input files, and
// readSound decodes results into a Sound whose samples are compared by frame and channel. The
// Folder has to outlive the child, because the captured streams are files inside it. Expected
// positions are whole frame numbers worked out from tempo and rate.
constexpr const char* kRenderer = TUNDRIX_RENDER_PATH;
constexpr const char* kModule = TUNDRIX_MODULE_PATH;
constexpr const char* kVst3Bundle = TUNDRIX_VST3_BUNDLE;
// Built by joining adjacent string literals, so the macros have to expand to literals. It names
// the binary inside the bundle, and the error cases give both this file and the bundle folder,
// expecting the same advice for each.
constexpr const char* kVst3Module = TUNDRIX_VST3_BUNDLE "/Contents/" TUNDRIX_VST3_ARCH "-linux/TUNDRIX.so";
constexpr const char* kLv2Bundle = TUNDRIX_LV2_BUNDLE;
// One beat lasts 60 / 120 = 0.5 s, which is 24000 frames at 48000 a second. Tests that name
// neither tempo nor rate rely on the renderer's defaults being these two values; at 60 BPM a beat
// is twice this.
constexpr int64_t kFramesPerBeat = 24000;  // 120 BPM at 48 kHz

// What one finished run left behind. The status is the exit code, or 128 plus the signal number if
// a signal killed the process; -1 means it was not filled in. For a run on a terminal both texts
// stay empty, because the streams went to the terminal and not to files.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long maxResidentKb = 0;
};

// Reads the whole file as bytes, with no newline translation, so two results can be compared
// exactly. A file that cannot be opened gives an empty string and no failure; waitFor depends on
// that for terminal runs, which create no stream files.
std::string slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A fresh folder for one test's files; the renderer's own output streams go
// beside it.
class Folder {
public:
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a pointer to a literal. The renderer's files go into the subfolder "out" while stdout
    // and stderr are saved one level up, so files() does not count the captured streams.
    Folder() {
        char name[] = "/tmp/tundrix-render-test-XXXXXX";
        base = mkdtemp(name);
        path = base + "/out";
        mkdir(path.c_str(), 0777);
    }
    // Removes the tree from base and not from path, because a test may point path at another
    // folder to list it. The single quotes suffice because base comes from the fixed template
    // above.
    ~Folder() { std::system(("rm -rf '" + base + "'").c_str()); }
    // Lists the folder by name, sorted because readdir promises no order and tests compare the
    // whole list. Only "." and ".." are dropped, so a temporary file whose name starts with a dot
    // still counts as left behind. The folder has to exist.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        DIR* dir = opendir(path.c_str());
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Since / binds tighter than +, an expression such as "cat '" + folder / "x.mid" + "'" joins
    // the path first and needs no parentheses.
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string base;
    std::string path;
};

// Starts the renderer; waitFor collects its status, output and peak memory.
// With a terminal, the renderer's output goes to a new pseudo-terminal whose
// other end is left there.
pid_t start(const Folder& folder, const std::vector<std::string>& args, const std::string& workingFolder = "",
            int* terminal = nullptr, const std::string& program = kRenderer,
            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    // forkpty stores the controlling end in *terminal and gives the child the other end as its
    // standard streams; plain fork leaves the streams to be redirected below. The caller has to
    // close the stored descriptor, which terminalText does.
    const pid_t child = terminal != nullptr ? forkpty(terminal, nullptr, nullptr, nullptr) : fork();
    // The child leaves this block only through execv or _exit. Returning would run the test a
    // second time in the copy, and a normal exit could run cleanup that belongs to the parent. A
    // failed step ends with 127, as a shell reports a command it cannot run.
    if (child == 0) {
        // Set after the fork, so the variables reach this one run and the test process and later
        // renders keep their own environment.
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // The change of folder comes before execv, so a relative program path would be looked up
        // in the new folder. The stream files are not affected, since the folder's base is an
        // absolute path.
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
        if (terminal == nullptr && !freopen((folder.base + "/stdout").c_str(), "w", stdout)) _exit(127);
        if (terminal == nullptr && !freopen((folder.base + "/stderr").c_str(), "w", stderr)) _exit(127);
        // execv wants an array of mutable char pointers ended by a null, though it does not alter
        // the strings. The pointers borrow from program and args, which stay alive until the
        // process image is replaced. The first entry is the program's own path.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The MIDI reader keeps what it had read of a file it rejects.
        setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" TUNDRIX_LEAK_SUPPRESSIONS, 1);
        // No search along PATH takes place, so the program has to be given by its path. execv
        // returns only on failure, and the line after it then ends the child.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// Blocks without a time limit until this child ends, then reads the stream files, which are
// complete only at that point. Call it once for each started child. A program that exits with 130
// and one killed by SIGINT both give 130, so the tests accept either way of ending. The memory
// figure belongs to this child, not to the test process, and Linux counts it in kilobytes.
Outcome waitFor(const Folder& folder, pid_t child) {
    Outcome run;
    int status = 0;
    rusage usage = {};
    wait4(child, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.maxResidentKb = usage.ru_maxrss;
    run.out = slurp(folder.base + "/stdout");
    run.err = slurp(folder.base + "/stderr");
    return run;
}

// What the renderer wrote to its terminal, once it has ended.
std::string terminalText(int terminal) {
    std::string text;
    char buffer[4096];
    // Meant to be called after waitFor. Once the child's end is closed, Linux still hands over
    // what is buffered and then fails the read with an error instead of returning 0, so any result
    // that is not positive ends the loop.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(terminal);
    return text;
}

// The usual path for a run that ends by itself and needs no terminal, other program or extra
// environment. Tests that need one of those, or that signal a render halfway, call start and
// waitFor themselves.
Outcome render(const Folder& folder, const std::vector<std::string>& args, const std::string& workingFolder = "") {
    return waitFor(folder, start(folder, args, workingFolder));
}

// A shell command line, for pipes; its output streams go beside the folder.
Outcome shell(const Folder& folder, const std::string& command) {
    // The Outcome describes the shell, not the renderer: for a pipeline the status is that of its
    // last command. Tests that need the renderer's own status run bash inside and exit with
    // PIPESTATUS, or replace the shell with exec.
    return waitFor(folder, start(folder, {"-c", command}, "", nullptr, "/bin/sh"));
}

// Reads the terminal until the text appears or the deadline passes; what was read.
std::string readTerminalUntil(int terminal, const std::string& wanted, std::chrono::seconds bound) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The search covers all text gathered so far, so a wanted string split between two reads is
    // still found.
    while (text.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready = {terminal, POLLIN, 0};
        // Waiting in slices of 100 ms lets the deadline be checked even when nothing arrives. A
        // timeout and an interrupted poll both simply try again.
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        // A child that has ended makes the terminal ready but the read fails, so the loop stops
        // early and returns text without the wanted string. The caller has to check for it.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Waits, bounded, until the folder holds a file: the render has begun writing.
bool waitForAFile(const Folder& folder) {
    // Polls every 2 ms for at most 30 s, so a renderer that dies before writing fails the test
    // instead of hanging it. The folder has to start empty, as any file already there counts at
    // once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (folder.files().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !folder.files().empty();
}

// A decoded file. Samples of one frame lie side by side, so in a four-channel file frame 10 of
// channel 2 is at 10 * 4 + 2 = 42. In a full render channels 0 and 1 are the main pair, 2 and 3
// the key pair. at does not check its range, so callers keep within info.frames and info.channels.
struct Sound {
    SF_INFO info = {};
    std::vector<float> samples;  // interleaved
    float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * info.channels + channel)]; }
    // Gives the first frame at or after from that is not exactly zero, or -1 if there is none,
    // also when from lies past the end. The exact comparison means that even the faintest sample
    // counts as sound, so the tests rely on true digital silence before a hit and after its decay.
    int64_t firstSound(int channel, int64_t from = 0) const {
        for (int64_t i = from; i < info.frames; ++i) {
            if (at(i, channel) != 0.0f) return i;
        }
        return -1;
    }
    // Covers from up to but not including to, and an empty range is silent. to may not exceed
    // info.frames.
    bool silent(int channel, int64_t from, int64_t to) const {
        for (int64_t i = from; i < to; ++i) {
            if (at(i, channel) != 0.0f) return false;
        }
        return true;
    }
    // Takes one channel out of the interleaved samples, so that a mono one-shot can be compared
    // with one side of a stereo render.
    std::vector<float> channel(int c) const {
        std::vector<float> one;
        for (int64_t i = 0; i < info.frames; ++i) one.push_back(at(i, c));
        return one;
    }
};

Sound readSound(const std::string& path) {
    Sound sound;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (file == nullptr) {
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // Sound. This records the failure and lets the caller go on with a sound that holds no
        // samples.
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    // Read to the end: a stream written to a pipe does not know its length.
    std::vector<float> block(static_cast<size_t>(4096 * sound.info.channels));
    sf_count_t frames = 0;
    // The call counts in frames and the vector in samples, so each block adds n times the channel
    // count: a last read of 1000 stereo frames appends 2000 floats. Integer formats arrive scaled
    // to the range -1 to 1.
    for (sf_count_t n; (n = sf_readf_float(file, block.data(), 4096)) > 0; frames += n) {
        sound.samples.insert(sound.samples.end(), block.begin(), block.begin() + n * sound.info.channels);
    }
    // Replaces the length from the header by the number of frames actually read, which keeps
    // info.frames and samples in step for the bounds used by Sound.
    sound.info.frames = frames;
    sf_close(file);
    return sound;
}

// A format-0 standard MIDI file, 480 pulses a quarter note.
constexpr uint32_t kQuarter = 480;

// Collects one track's events in order and returns itself for chaining. Each delta counts pulses
// from the event before it, and a note also adds its note-off, so time then stands 60 pulses after
// the note-on. save closes the track and so comes last, once.
class MidiBytes {
public:
    MidiBytes& tempo(uint32_t delta, double bpm) {
        // The tempo event holds microseconds per quarter note in three bytes, highest first: 120
        // BPM gives 500000, stored as 07 A1 20. The value has to fit in 24 bits, which rules out
        // tempos below about 3.6 BPM.
        const auto micros = static_cast<uint32_t>(60.0e6 / bpm);
        add(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                    static_cast<uint8_t>(micros)});
        return *this;
    }
    // The channel goes into the low four bits of the status byte, so it runs from 0 to 15.
    // Velocity has to be above 0, because MIDI reads a note-on with velocity 0 as a note-off. The
    // note lasts 480 / 8 = 60 pulses, a 32nd, which callers subtract from the next delta: 2 * 480
    // - 60 = 900 puts the next note two beats after this one.
    MidiBytes& note(uint32_t delta, uint8_t channel, uint8_t velocity) {
        add(delta, {static_cast<uint8_t>(0x90 | channel), 36, velocity});
        add(kQuarter / 8, {static_cast<uint8_t>(0x80 | channel), 36, 0});
        return *this;
    }
    // endDelta moves End of Track away from the last event, which makes a file that goes on after
    // its last note.
    void save(const std::string& path, uint32_t endDelta = 0) {
        add(endDelta, {0xFF, 0x2F, 0x00});
        // The header announces format 0, one track and 480 pulses a quarter, split into the bytes
        // 1 and 224. With the track's own eight-byte header the first event starts at byte 22, and
        // the low byte of the track count is byte 11; the error test edits files by these
        // positions.
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kQuarter >> 8, kQuarter & 0xFF,
                                     'M', 'T', 'r', 'k'};
        // Taken after End of Track has been added, so the length covers it. MIDI stores the length
        // with the highest byte first, hence the shifts.
        const auto size = static_cast<uint32_t>(track.size());
        file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        file.insert(file.end(), track.begin(), track.end());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    }

private:
    // Writes the delta seven bits at a time, lowest group last, with the top bit set on each byte
    // but the last. 900 is 7 * 128 + 4 and becomes 87 04; a delta of 0 is still one byte.
    void add(uint32_t delta, const std::vector<uint8_t>& event) {
        std::vector<uint8_t> time = {static_cast<uint8_t>(delta & 0x7F)};
        while (delta >>= 7) time.insert(time.begin(), static_cast<uint8_t>(0x80 | (delta & 0x7F)));
        track.insert(track.end(), time.begin(), time.end());
        track.insert(track.end(), event.begin(), event.end());
    }
    std::vector<uint8_t> track;
};

// A short, loud model whose hits have died away long before the next beat.
const std::vector<std::string> kShortKick = {"--set", "kick=909 Snap", "--set", "decay=30"};

// Takes the first list by value, so the shared option lists stay unchanged and calls can be
// nested. The second list goes after the first on the command line.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Checks the header fields and the length for each way of choosing a format: by the name's ending
// in any letter case, or by --format, which wins over the ending. Without --depth, WAV is float
// while FLAC and AIFF have 24 bits.
TEST(RenderTool, PatternFilesHaveTheLengthRateAndChannelsAsked) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int64_t frames;
        int rate;
        int channels;
        int format;
    };
    // Lengths are bars * 4 beats * 60 / BPM * rate. Three bars at 90 BPM and 22050 Hz give 8 s, or
    // 176400 frames; two bars at 124 BPM give 185806.45, which has to come out as 185806. Without
    // --bars a pattern is four bars long.
    const std::vector<Case> cases = {
        {"a.wav", {}, 4 * 4 * kFramesPerBeat, 48000, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"a.wav", {"--bars", "3", "--bpm", "90", "--rate", "22050"}, 176400, 22050, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"a.wav",
         {"--bars", "1", "-r", "192000", "--output", "main", "--depth", "16"},
         384000,
         192000,
         2,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"a.wav",
         {"--bars", "2", "--bpm", "124", "--output", "key", "-b", "24"},
         185806,
         48000,
         2,
         SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"a.wav",
         {"--bars", "1", "--format", "flac", "--output", "main"},
         96000,
         48000,
         2,
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"a.flac", {"--bars", "1", "--depth", "16"}, 96000, 48000, 4, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"A.FLAC", {"--bars", "1"}, 96000, 48000, 4, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"a.Aiff", {"--bars", "1"}, 96000, 48000, 4, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"a.aif", {"--bars", "1", "-b", "32"}, 96000, 48000, 4, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"a.xyz", {"--bars", "1", "--format", "WAV"}, 96000, 48000, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"a.wav", {"--seconds", "1.5"}, 72000, 48000, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since the check at the end expects exactly one file.
        Folder folder;
        const std::string out = folder / c.file;
        // Without --no-tail the last hit would ring past the bar line, and the length would depend
        // on the kick and not only on the options.
        const Outcome run = render(folder, with({kModule, out, "--no-tail"}, c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound sound = readSound(out);
        EXPECT_EQ(sound.info.frames, c.frames) << out;
        EXPECT_EQ(sound.info.samplerate, c.rate) << out;
        EXPECT_EQ(sound.info.channels, c.channels) << out;
        EXPECT_EQ(sound.info.format, c.format) << out;
        EXPECT_EQ(folder.files().size(), 1u) << "a temporary file was left";
    }
}

// Latency removed: a hit on the beat is heard one sample after it (a hit's
// first sample is silent), on the main pair and the key pair alike.
TEST(RenderTool, PatternHitsFallOnTheBeatsOfTheTransport) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int64_t> hits;  // first frame of each beat's hit
    };
    // Each list holds the first hits to check, not necessarily all of the bar. --start counts in
    // bars: 0.125 of a four-beat bar is half a beat, so the first hit comes 12000 frames in and
    // the next at 36000.
    const std::vector<Case> cases = {
        {{"--bars", "1"}, {0, kFramesPerBeat, 2 * kFramesPerBeat, 3 * kFramesPerBeat}},
        // The transport starts half a beat in: the next beat is half a beat away.
        {{"--bars", "1", "--start", "0.125"}, {kFramesPerBeat / 2, 3 * kFramesPerBeat / 2}},
        {{"--bars", "1", "--bpm", "60"}, {0, 2 * kFramesPerBeat, 4 * kFramesPerBeat}},
    };
    for (const Case& c : cases) {
        Folder folder;
        const Outcome run = render(folder, with(with({kModule, folder / "a.wav"}, c.args), kShortKick));
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound sound = readSound(folder / "a.wav");
        int64_t from = 0;
        for (int64_t hit : c.hits) {
            for (int channel = 0; channel < 4; ++channel) {
                EXPECT_EQ(sound.firstSound(channel, from), hit + 1) << "output " << channel + 1 << ", " << c.args[1];
            }
            // Moves 6000 frames past the hit, by which time the short kick has to be silent, so
            // that the next search cannot find the ring of this one. The silence is then checked
            // from there to just before half a beat after the hit.
            from = hit + kFramesPerBeat / 4;
            EXPECT_TRUE(sound.silent(0, from, hit + kFramesPerBeat / 2 - 1)) << "after the hit at " << hit;
        }
    }
}

TEST(RenderTool, ParametersSetByIdOrNameSoundTheSameAndGhostMutesTheMainPair) {
    Folder folder;
    // Renders to the same name each time and returns the file's bytes before the next run replaces
    // them. It uses EXPECT because a lambda that returns a value cannot hold an ASSERT.
    const auto bytesFor = [&](const std::vector<std::string>& sets) {
        const Outcome run = render(folder, with({kModule, folder / "a.wav", "--bars", "1"}, sets));
        EXPECT_EQ(run.status, 0) << run.err;
        return slurp(folder / "a.wav");
    };
    const std::string plain = bytesFor({});
    const std::string byId = bytesFor({"--set", "kick=909 Punch", "--set", "swing=62", "--set", "level=-3"});
    const std::string byName = bytesFor({"--set", "Kick=909 Punch", "--set", "Swing=62", "--set", "Kick Level=-3"});
    const std::string typed = bytesFor({"--set", "KICK=909 punch", "--set", "swing=62%", "--set", "kick level=-3 dB"});
    // Choices are numbered from 0 in the order of the model list, so 6 is "909 Punch". Unit, space
    // before the unit and letter case may vary without changing the value.
    const std::string byNumber = bytesFor({"--set", "kick=6", "--set", "SWING=62 %", "--set", "level=-3dB"});
    EXPECT_TRUE(typed == byId) << "as typed is not the same as by id";
    EXPECT_TRUE(byNumber == byId) << "a choice by its number is not the same as by name";
    // Gives the equalities their meaning: if the settings were ignored altogether, the renders
    // would still agree with one another, but they would also equal the plain one.
    EXPECT_TRUE(byId != plain) << "the settings changed nothing";
    EXPECT_TRUE(byId == byName) << "by name is not the same as by id";

    // Ghost has to be asked for here. The parameter list shows On as its default, yet a render
    // that sets neither Ghost nor a preset is expected to sound on the main pair, as the beat test
    // checks.
    ASSERT_EQ(render(folder, {kModule, folder / "a.wav", "--bars", "1", "--set", "ghost=On"}).status, 0);
    const Sound ghost = readSound(folder / "a.wav");
    EXPECT_EQ(ghost.firstSound(0), -1) << "the main pair sounds with Ghost on";
    EXPECT_EQ(ghost.firstSound(2), 1) << "the key pair is silent with Ghost on";
}

// Notes at beats 0 and 2 (120 BPM), the tempo halves at beat 4, a note at
// beat 5: 0 s, 1 s and 3 s. Notes come on any channel; the pattern plays only
// when Auto Clock is asked for, and then in time with the file's tempo map.
TEST(RenderTool, MidiFilesPlayTheirNotesAndTheirTempoMapDrivesTheTransport) {
    Folder folder;
    // The deltas place note-ons at pulses 0, 960 and 2400 and the second tempo at 1920. Four beats
    // at 120 BPM take 2 s and the fifth at 60 BPM takes 1 s, so the last note falls at 3 s, frame
    // 144000.
    MidiBytes()
        .tempo(0, 120.0)
        .note(0, 0, 127)
        .note(2 * kQuarter - kQuarter / 8, 9, 100)
        .tempo(2 * kQuarter - kQuarter / 8, 60.0)
        .note(kQuarter, 15, 127)
        .save(folder / "notes.mid");
    struct Case {
        std::vector<std::string> sets;
        std::vector<int64_t> hits;
    };
    // With the clock on, beats 0 to 4 lie 24000 frames apart and beat 5 comes 48000 after beat 4,
    // because the tempo halves there. The file's own notes fall on beats 0, 2 and 5, so they add
    // no further positions.
    const std::vector<Case> cases = {
        {{}, {0, 48000, 144000}},
        {{"--set", "clock=On"}, {0, 24000, 48000, 72000, 96000, 144000}},
    };
    for (const Case& c : cases) {
        const Outcome run = render(
            folder,
            with(with({kModule, folder / "a.wav", "--midi", folder / "notes.mid", "--output", "main"}, kShortKick),
                 c.sets));
        ASSERT_EQ(run.status, 0) << run.err;
        const Sound sound = readSound(folder / "a.wav");
        int64_t from = 0;
        for (int64_t hit : c.hits) {
            EXPECT_EQ(sound.firstSound(0, from), hit + 1) << (c.sets.empty() ? "notes" : "clock");
            from = hit + kFramesPerBeat / 2;
        }
        EXPECT_EQ(sound.firstSound(0, from), -1) << "a hit that the file does not hold";
        // The file ends with its last note-off, an eighth at 60 BPM after 3 s.
        EXPECT_EQ(sound.info.frames, 150000);
    }
    // Past the file's end the transport stops: the last hit of a long kick
    // rings out and the pattern plays no more.
    const Outcome run = render(folder, {kModule, folder / "a.wav", "--midi", folder / "notes.mid", "--output", "main",
                                        "--set", "clock=On", "--set", "kick=808 Long"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Sound sound = readSound(folder / "a.wav");
    // The bounds are 174000 and 240000 frames: the long kick has to ring more than half a second
    // past the last note-off at 150000, and the render has to end less than two seconds after the
    // last hit at 144000.
    EXPECT_GT(sound.info.frames, 150000 + kFramesPerBeat);
    EXPECT_LT(sound.info.frames, 144000 + 4 * kFramesPerBeat);
}

// One mono file per model, named after it: exactly the main output of one
// full-velocity note, from its first sample to the last sample it sounds.
TEST(RenderTool, OneShotsAreEachModelsFullVelocityHitWithItsWholeTail) {
    Folder folder;
    // Here the second argument names a folder, which the test does not create first. Float depth
    // keeps the samples exact, so they can be compared bit for bit with a float WAV of the same
    // note.
    const Outcome run = render(folder, {kModule, folder / "shots", "--one-shots", "--depth", "float"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> models = {"808 Soft Sub", "808 Deep",  "808 Tight", "808 Long", "808 Driven",
                                             "909 Classic",  "909 Punch", "909 Deep",  "909 Hard", "909 Snap"};
    std::vector<std::string> files;
    for (const std::string& model : models) files.push_back(model + ".wav");
    std::sort(files.begin(), files.end());
    // Used only to look into the subfolder: redirecting path makes files() and / work there, while
    // base still names this object's own temporary folder, which is what its destructor removes.
    Folder shots;
    shots.path = folder / "shots";
    EXPECT_EQ(shots.files(), files);

    MidiBytes().note(0, 0, 127).save(folder / "one.mid");
    for (const std::string& model : {std::string("808 Long"), std::string("909 Snap")}) {
        const Sound shot = readSound(shots / (model + ".wav"));
        ASSERT_EQ(shot.info.channels, 1);
        ASSERT_EQ(render(folder, {kModule, folder / "note.wav", "--midi", folder / "one.mid", "--output", "main",
                                  "--set", "kick=" + model})
                      .status,
                  0);
        const Sound note = readSound(folder / "note.wav");
        // Velocity 127 is the highest MIDI allows, so the note is the same hit as the one-shot.
        // Comparing whole vectors also requires equal lengths, so both have to end at the same
        // frame.
        EXPECT_TRUE(shot.channel(0) == note.channel(0)) << model << ": not the note's own sound";
        EXPECT_EQ(shot.at(0, 0), 0.0f);
        EXPECT_NE(shot.at(1, 0), 0.0f) << model << ": the latency is still there";
        EXPECT_NE(shot.at(shot.info.frames - 1, 0), 0.0f) << model << ": silence after the tail";
    }

    // --model can be repeated, and takes a name in any letter case or a number counted from 0.
    // This time the folder exists already, and only the two chosen models may appear in it.
    Folder one;
    ASSERT_EQ(
        render(one, {kModule, one.path, "--one-shots", "--model", "909 punch", "--model", "0", "--format", "flac"})
            .status,
        0);
    EXPECT_EQ(one.files(), (std::vector<std::string>{"808 Soft Sub.flac", "909 Punch.flac"}));
}

// A factory sound by name and its file give the same sound, the preset's own:
// "Side-chain Pulse" sends a full-height pulse on the key pair.
TEST(RenderTool, APresetByNameOrByFileRestoresItsSound) {
    Folder folder;
    const std::vector<std::string> keyBar = {"--bars", "1", "--output", "key"};
    const std::string file = std::string(TUNDRIX_PRESETS_DIR) + "/Side-chain Pulse.fxp";
    ASSERT_EQ(render(folder, with({kModule, folder / "name.wav", "--preset", "Side-chain Pulse"}, keyBar)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "file.wav", "--preset", file}, keyBar)).status, 0);
    // A render without a preset, as a contrast: two renders that both ignored the preset would be
    // equal to each other but also to this one.
    ASSERT_EQ(render(folder, with({kModule, folder / "none.wav"}, keyBar)).status, 0);
    const Sound byName = readSound(folder / "name.wav");
    const Sound byFile = readSound(folder / "file.wav");
    const Sound without = readSound(folder / "none.wav");
    EXPECT_TRUE(byName.samples == byFile.samples);
    EXPECT_FALSE(byName.samples == without.samples);
    // The largest sample, not the largest magnitude, so the pulse has to be positive. The
    // comparison allows a few units in the last place of a float.
    EXPECT_FLOAT_EQ(*std::max_element(byName.samples.begin(), byName.samples.end()), 0.65f);
}

// The last hit of a pattern rings to its end past the last bar, and no hit
// of the next bar starts; --no-tail cuts at the bar line.
TEST(RenderTool, APatternsLastHitRingsOutUnlessCut) {
    Folder folder;
    const std::vector<std::string> longKick = {"--bars", "1", "--set", "kick=808 Long", "--output", "main"};
    ASSERT_EQ(render(folder, with({kModule, folder / "tail.wav"}, longKick)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "cut.wav", "--no-tail"}, longKick)).status, 0);
    const Sound tail = readSound(folder / "tail.wav");
    const Sound cut = readSound(folder / "cut.wav");
    ASSERT_EQ(cut.info.frames, 4 * kFramesPerBeat);
    // Has to hold before the comparison below, which reads as many samples from the longer render
    // as the cut one has.
    ASSERT_GT(tail.info.frames, cut.info.frames);
    EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), tail.samples.begin())) << "the bar itself changed";
    EXPECT_NE(tail.at(tail.info.frames - 1, 0), 0.0f) << "silence after the tail";
    // The tail only decays: no new hit's onset is louder than what rings.
    float peak = 0.0f;
    // The reference is the whole last beat, frames 72000 to 95999 of the left main channel, which
    // includes the last hit itself.
    for (int64_t i = 3 * kFramesPerBeat; i < cut.info.frames; ++i) peak = std::max(peak, std::fabs(tail.at(i, 0)));
    for (int64_t i = cut.info.frames; i < tail.info.frames; ++i) {
        ASSERT_LE(std::fabs(tail.at(i, 0)), peak) << "a hit after the last bar, at " << i;
    }
}

// A MIDI render ends when its last note has rung out, not at a later End of
// Track, unless --to-end-of-track asks for it; a MIDI file also comes
// through a pipe.
TEST(RenderTool, MidiRendersEndAfterTheLastNoteUnlessToTheEndOfTrack) {
    Folder folder;
    // One note at 0, its note-off a 32nd later, End of Track at 8 beats.
    MidiBytes().tempo(0, 120.0).note(0, 0, 127).save(folder / "late-end.mid", 8 * kQuarter - kQuarter / 8);
    const std::vector<std::string> shortMain = with({"--output", "main"}, kShortKick);
    ASSERT_EQ(render(folder, with({kModule, folder / "a.wav", "--midi", folder / "late-end.mid"}, shortMain)).status,
              0);
    const Sound toNote = readSound(folder / "a.wav");
    // The note-off comes 60 pulses after the start, an eighth of a beat, which is 3000 frames. The
    // render lasts at least until then even if the sound has ended sooner.
    EXPECT_EQ(toNote.info.frames, kFramesPerBeat / 8) << "the short kick has died away by its note-off";
    ASSERT_EQ(render(folder, with({kModule, folder / "b.wav", "--midi", folder / "late-end.mid", "--to-end-of-track"},
                                  shortMain))
                  .status,
              0);
    EXPECT_EQ(readSound(folder / "b.wav").info.frames, 8 * kFramesPerBeat);
    // A long kick rings past its note-off, unless the tail is cut there.
    const std::vector<std::string> longKick = {"--midi", folder / "late-end.mid", "--set", "kick=808 Long"};
    ASSERT_EQ(render(folder, with({kModule, folder / "long.wav"}, longKick)).status, 0);
    EXPECT_GT(readSound(folder / "long.wav").info.frames, kFramesPerBeat);
    ASSERT_EQ(render(folder, with({kModule, folder / "cut.wav", "--no-tail"}, longKick)).status, 0);
    // With --no-tail the cut falls at the last note-off, not at End of Track and not at a bar
    // line.
    EXPECT_EQ(readSound(folder / "cut.wav").info.frames, kFramesPerBeat / 8);
    // "--midi -" reads standard input, which as a pipe cannot be rewound. The settings repeat
    // those of the first render, so the samples have to match it exactly.
    const Outcome piped = shell(folder, "cat '" + folder / "late-end.mid" + "' | '" + kRenderer + "' '" + kModule +
                                            "' '" + folder / "c.wav" +
                                            "' --midi - --output main --set 'kick=909 Snap'"
                                            " --set decay=30");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(readSound(folder / "c.wav").samples == toNote.samples);
}

// 16-bit files are dithered by default (TPDF, from a fixed seed: the same
// render gives the same file), rounded without; neither truncates.
TEST(RenderTool, SixteenBitFilesAreDitheredReproduciblyUnlessAskedNotTo) {
    Folder folder;
    const std::vector<std::string> oneBar = {"--bars", "1", "--output", "main", "--set", "level=-20"};
    // The float render is the exact signal that the 16-bit files are measured against. The
    // settings are the same in all four, so sample i stands for the same moment in each.
    ASSERT_EQ(render(folder, with({kModule, folder / "float.wav"}, oneBar)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "d1.wav", "-b", "16"}, oneBar)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "d2.wav", "-b", "16"}, oneBar)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "round.wav", "-b", "16", "--no-dither"}, oneBar)).status, 0);
    EXPECT_TRUE(slurp(folder / "d1.wav") == slurp(folder / "d2.wav")) << "dither differs between renders";
    const Sound exact = readSound(folder / "float.wav");
    // Gives the difference from the exact signal in 16-bit steps. A sample of 0.1 is 3276.8 steps;
    // stored as 3277 it gives an error of 0.2.
    const auto errors = [&](const std::string& name) {
        const Sound sound = readSound(folder / name);
        std::vector<double> steps;
        for (size_t i = 0; i < exact.samples.size(); ++i) {
            // Silent samples are checked apart and left out of the statistics. They have to stay
            // exactly zero even with dither, and counting their zero errors would pull the
            // measured variance down.
            if (exact.samples[i] == 0.0f) {
                EXPECT_EQ(sound.samples[i], 0.0f) << name << ": digital silence is not silent at " << i;
                continue;
            }
            steps.push_back((static_cast<double>(sound.samples[i]) - exact.samples[i]) * 32768.0);
        }
        return steps;
    };
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v) sum += x;
        return sum / static_cast<double>(v.size());
    };
    const std::vector<double> dithered = errors("d1.wav");
    const std::vector<double> rounded = errors("round.wav");
    // The tolerances below hold for an average over many samples, so there have to be enough that
    // sound.
    ASSERT_GT(dithered.size(), 10000u);
    // A mean near zero shows that values go to the nearest step. Rounding down would move the mean
    // to about -0.5.
    EXPECT_NEAR(mean(dithered), 0.0, 0.02);
    EXPECT_NEAR(mean(rounded), 0.0, 0.02);
    double dithered2 = 0.0;
    for (double e : dithered) dithered2 += e * e;
    // TPDF of one step either way adds a variance of 1/6 to rounding's 1/12.
    EXPECT_NEAR(dithered2 / static_cast<double>(dithered.size()), 0.25, 0.03);
    // Rounding alone is off by at most half a step. Dither adds up to one step either way before
    // rounding, so its limit is 1.5. The small margin absorbs floating-point error.
    for (double e : rounded) ASSERT_LE(std::fabs(e), 0.5 + 1e-6);
    for (double e : dithered) ASSERT_LE(std::fabs(e), 1.5 + 1e-6);
}

// A preset's own values win, Ghost included; factory sounds are found by
// name in any case in a folder named by --presets or TUNDRIX_PRESETS, also
// by a renderer that sits somewhere else.
TEST(RenderTool, APresetsGhostWinsAndPresetsAreFoundWhereNamed) {
    Folder folder;
    const std::vector<std::string> mainBar = {"--bars", "1", "--output", "main"};
    ASSERT_EQ(render(folder, with({kModule, folder / "a.wav", "--preset", "Side-chain Pulse"}, mainBar)).status, 0);
    EXPECT_EQ(readSound(folder / "a.wav").firstSound(0), -1) << "the preset's Ghost was overridden";
    // An explicit --set wins over the preset's own value, so the main pair sounds again.
    ASSERT_EQ(
        render(folder, with({kModule, folder / "b.wav", "--preset", "Side-chain Pulse", "--set", "ghost=off"}, mainBar))
            .status,
        0);
    EXPECT_NE(readSound(folder / "b.wav").firstSound(0), -1);

    // The copy lies beside the output folder, where it has no factory sounds near it and does not
    // show up in files().
    const std::string copy = folder.base + "/renderer";
    ASSERT_EQ(std::system(("cp '" + std::string(kRenderer) + "' '" + copy + "'").c_str()), 0);
    const std::vector<std::string> args = {kModule, folder / "c.wav", "--preset", "soft sub", "--bars", "1"};
    // This run inherits the test's own environment, so it expects TUNDRIX_PRESETS not to be set
    // there. The two runs below name the folder, first by option and then by variable.
    const Outcome none = waitFor(folder, start(folder, args, "", nullptr, copy));
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no factory sounds were found in "), std::string::npos) << none.err;
    EXPECT_NE(none.err.find("--presets DIR"), std::string::npos) << none.err;
    const Outcome named =
        waitFor(folder, start(folder, with(args, {"--presets", TUNDRIX_PRESETS_DIR}), "", nullptr, copy));
    EXPECT_EQ(named.status, 0) << named.err;
    const Outcome variable =
        waitFor(folder, start(folder, args, "", nullptr, copy, {{"TUNDRIX_PRESETS", TUNDRIX_PRESETS_DIR}}));
    EXPECT_EQ(variable.status, 0) << variable.err;
}

// What is already at the output: a plain file is replaced and keeps its
// mode, a symbolic link is written through to its target and stays a link,
// and "-" is standard output, a file or a pipe.
TEST(RenderTool, OutputsReplaceFilesInPlaceAndWriteThroughLinksAndToStandardOutput) {
    Folder folder;
    const std::vector<std::string> oneBar = {"--bars", "1", "--no-tail", "-q"};
    const std::string out = folder / "a.wav";
    std::ofstream(out) << "old";
    // A mode that a newly created file would not normally get, so finding it afterwards shows that
    // it was carried over. The mask used in the check removes the file type from st_mode.
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    ASSERT_EQ(render(folder, with({kModule, out}, oneBar)).status, 0);
    struct stat status = {};
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(readSound(out).info.frames, 4 * kFramesPerBeat);

    const std::string target = folder / "target.wav";
    const std::string link = folder / "link.wav";
    std::ofstream(target) << "old";
    // The link's target is relative and is resolved from the link's own folder. lstat below looks
    // at the link itself, where stat would follow it.
    ASSERT_EQ(symlink("target.wav", link.c_str()), 0);
    ASSERT_EQ(render(folder, with({kModule, link}, oneBar)).status, 0);
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced";
    EXPECT_TRUE(slurp(target) == slurp(out)) << "the target did not get the sound";

    // Standard output is the test's file here, and a pipe below.
    const Outcome toFile = render(folder, with({kModule, "-"}, oneBar));
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_TRUE(toFile.out == slurp(out)) << "standard output is not the same WAV";
    // A reader that goes away early ends the render as SIGPIPE does.
    const Outcome cut = shell(folder, "bash -c \"'" + std::string(kRenderer) + "' '" + kModule +
                                          "' - --bars 1000 | head -c 100 > /dev/null; exit \\${PIPESTATUS[0]}\"");
    // head closes the pipe after 100 bytes, and the renderer's status comes from the first entry
    // of PIPESTATUS, not from head. The dollar sign is escaped so that the outer sh passes it on
    // and the inner bash expands it.
    EXPECT_EQ(cut.status, 128 + SIGPIPE) << cut.err;
    EXPECT_EQ(cut.err, "tundrix-render: interrupted by SIGPIPE: standard output ends early\n");
    for (const std::string& format : {std::string("wav"), std::string("flac")}) {
        const std::string piped = folder / ("piped." + format);
        const Outcome run =
            shell(folder, "'" + std::string(kRenderer) + "' '" + kModule + "' - --bars 1 --no-tail -q -b 16 --format " +
                              format + " | cat > '" + piped + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        // The status checked above is that of cat, the last command of the pipeline, so the render
        // itself is judged by the file. A piped stream cannot go back to correct its header, and
        // readSound therefore counts the frames itself.
        const Sound sound = readSound(piped);
        EXPECT_EQ(sound.info.frames, 4 * kFramesPerBeat) << format;
        EXPECT_EQ(sound.info.channels, 4) << format;
    }
}

TEST(RenderTool, ListShowsEveryParameterFromThePluginsDescriptor) {
    Folder folder;
    const Outcome run = render(folder, {kModule, "--list"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Whole table rows with their padding, so a change of column width fails here as well as a
    // changed range or default. The pattern row is a single line, written as several adjacent
    // literals.
    const std::vector<std::string> rows = {
        "| level     | Kick Level   | -40 to 6 dB                | -9 dB        |",
        "| ghost     | Ghost        | On or Off                  | On           |",
        "| pattern   | Pattern      | a choice by name or 0 to 4 | Four Floor   | 0 Four Floor, 1 Offbeat, 2 Half "
        "Time, "
        "3 Eighths, 4 Custom 16",
        "| release   | W1 Release   | 10 to 1000 ms (log)        | 120 ms       |",
        "| step16    | Step 16      | On or Off                  | Off          |",
    };
    for (const std::string& row : rows) EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2 + 32) << "a heading, a rule, 32 parameters";
}

// A bare file name is the file in the working folder, not a library to look
// for on the loader's path.
TEST(RenderTool, ModuleNamedWithoutAFolderIsTheOneInTheWorkingFolder) {
    Folder folder;
    const std::string module = kModule;
    // Splits the module's path into folder and file name, so the path has to contain a slash. The
    // renderer is then started in that folder with the bare name.
    const size_t slash = module.rfind('/');
    const Outcome run = render(folder, {module.substr(slash + 1), "--list"}, module.substr(0, slash));
    EXPECT_EQ(run.status, 0) << run.err;
}

// Laid out as a release archive or the system lays it out (bin/, lib/vst/,
// share/tundrix/presets/), the renderer needs no MODULE: it loads the module
// of its own tree and finds the factory sounds there, from any working folder.
TEST(RenderTool, WithoutModuleTheRendererLoadsTheOneOfItsOwnTree) {
    Folder folder;
    const std::string tree = folder.base + "/tree";
    // Builds the whole layout with one shell command, joined by && so that any failing step makes
    // the status non-zero. The module gets the name TUNDRIX.so whatever the built file is called.
    ASSERT_EQ(std::system(("mkdir -p '" + tree + "/bin' '" + tree + "/lib/vst' '" + tree + "/share/tundrix' && cp '" +
                           kRenderer + "' '" + tree + "/bin/' && cp '" + kModule + "' '" + tree +
                           "/lib/vst/TUNDRIX.so' && cp -r '" + TUNDRIX_PRESETS_DIR + "' '" + tree + "/share/tundrix/'")
                              .c_str()),
              0);
    const std::string renderer = tree + "/bin/tundrix-render";
    const std::vector<std::string> sound = {"--preset", "soft sub", "--bars", "1", "-q"};
    // The only name given is the output, and the working folder is the output folder, so a.wav
    // lands where files() can see it. The next render names the module explicitly and has to give
    // the same bytes.
    const Outcome alone = waitFor(folder, start(folder, with({"a.wav"}, sound), folder.path, nullptr, renderer));
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(render(folder, with({kModule, folder / "b.wav"}, sound)).status, 0);
    EXPECT_TRUE(slurp(folder / "a.wav") == slurp(folder / "b.wav")) << "not the module's own sound";
    const Outcome list = waitFor(folder, start(folder, {"--list"}, folder.path, nullptr, renderer));
    EXPECT_EQ(list.status, 0) << list.err;
    // A module named by a bare name that is not there: the one of the tree is named.
    const Outcome bare = waitFor(folder, start(folder, {"TUNDRIX.so", "c.wav"}, folder.path, nullptr, renderer));
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err,
              "tundrix-render: cannot load TUNDRIX.so: there is no such file in the working folder; leave "
              "MODULE out to use " +
                  tree + "/lib/vst/TUNDRIX.so\n");
    // A renderer without a tree needs MODULE.
    ASSERT_EQ(std::system(("cp '" + std::string(kRenderer) + "' '" + folder.base + "/'").c_str()), 0);
    const Outcome none =
        waitFor(folder, start(folder, {"c.wav"}, folder.path, nullptr, folder.base + "/tundrix-render"));
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("MODULE is required: there is no TUNDRIX.so beside " + folder.base), std::string::npos)
        << none.err;
    // The two refused runs both named c.wav, which may not exist afterwards.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

// The size of a WAV render is known before it starts: one that its file
// system has no room for is refused at once, with the size it would take.
TEST(RenderTool, ARenderLargerThanTheFreeSpaceIsRefusedBeforeItStarts) {
    Folder folder;
    // 100000 bars at 20 BPM, 192 kHz, four float channels.
    constexpr int64_t kBytes = 100000LL * 4 * 3 * 192000 * 4 * 4;
    struct statvfs space = {};
    ASSERT_EQ(statvfs(folder.path.c_str(), &space), 0);
    // f_bavail counts blocks of f_frsize bytes that an ordinary user may fill. The size asked for
    // is 1200000 s * 192000 frames * 16 bytes, or 3686400000000 bytes. Where that fits, the
    // refusal cannot be provoked and the test is skipped.
    if (static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize) >= kBytes) {
        GTEST_SKIP() << "the file system has room for the largest render";
    }
    // Should the check fail, a limit on the file's size ends the render
    // before it fills the file system.
    const Outcome run = shell(folder, "ulimit -f 65536; exec '" + std::string(kRenderer) + "' '" + kModule + "' '" +
                                          folder / "a.wav" + "' --bars 100000 --bpm 20 -r 192000 --no-tail");
    // exec replaces the shell by the renderer, so this is the renderer's own status and the file
    // size limit applies to it.
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. The
    // free space that follows differs from machine to machine and is not compared.
    EXPECT_EQ(run.err.rfind("tundrix-render: cannot write " + folder / "a.wav" +
                                ": the render takes 3.7 TB (3686400000000 bytes) and its file system has ",
                            0),
              0u)
        << run.err;
    EXPECT_TRUE(folder.files().empty());
}

TEST(RenderTool, HelpAndVersionExitZero) {
    Folder folder;
    const Outcome help = render(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"Usage: tundrix-render [MODULE] OUTPUT", "Examples:", "--one-shots", "Exit status: 0"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(render(folder, {"-h"}).out, help.out);
    const Outcome version = render(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tundrix-render " TUNDRIX_VERSION "\n");
}

// Every refusal is one line on standard error with its status (2 for the
// command line, 1 for a render that cannot be done, 128 + the signal that
// ended one), and leaves no file behind, nor touches a file or a special
// file already there.
TEST(RenderTool, ErrorsAreOneClearLineAndLeaveNothingBehind) {
    Folder folder;
    const std::string out = folder / "a.wav";
    const std::string text = folder / "text.txt";
    std::ofstream(text) << "not a module, not a MIDI file\n";
    // A program file of another plug-in: a factory one with another id.
    const std::string otherFxp = folder.base + "/other.fxp";
    {
        // In the VST preset format bytes 16 to 19 hold the plug-in's four-character id. Replacing
        // four bytes by four leaves the rest of the file and its lengths as they were.
        std::string bytes = slurp(std::string(TUNDRIX_PRESETS_DIR) + "/Soft Sub.fxp");
        bytes.replace(16, 4, "Othr");
        std::ofstream(otherFxp, std::ios::binary) << bytes;
    }
    // Outputs that are not plain files of their own.
    const std::string fifo = folder / "pipe.wav";
    // The pipe, the hard link and the dangling link lie inside the output folder, so they belong
    // to the listing each case is compared with. What the two links point to is in the base
    // folder, outside it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string linked = folder / "linked.wav";
    std::ofstream(folder.base + "/other.wav") << "kept";
    ASSERT_EQ(link((folder.base + "/other.wav").c_str(), linked.c_str()), 0);
    const std::string dangling = folder / "dangling.wav";
    ASSERT_EQ(symlink((folder.base + "/nowhere.wav").c_str(), dangling.c_str()), 0);
    // MIDI files that would render nothing.
    const std::string cut = folder.base + "/cut.mid";
    const std::string tempoOnly = folder.base + "/tempo.mid";
    MidiBytes().tempo(0, 120.0).save(tempoOnly);
    {
        MidiBytes().tempo(0, 120.0).note(0, 0, 127).note(kQuarter, 0, 127).save(cut);
        // The first 30 bytes are the 22 of headers, the 7 of the tempo event and the delta of the
        // first note. The file breaks off inside the track, before any note-on.
        const std::string whole = slurp(cut);
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, 30);
    }
    // A whole track, where the header announces two.
    const std::string missingTrack = folder.base + "/missing-track.mid";
    {
        MidiBytes().tempo(0, 120.0).note(0, 0, 127).save(missingTrack);
        std::string bytes = slurp(missingTrack);
        // Byte 11 is the low byte of the track count in the header, so the file now announces two
        // tracks but still holds one.
        bytes[11] = 2;
        std::ofstream(missingTrack, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string kickTakes =
        "it takes one of \"808 Soft Sub\", \"808 Deep\", \"808 Tight\", \"808 Long\", \"808 Driven\", "
        "\"909 Classic\", \"909 Punch\", \"909 Deep\", \"909 Hard\", \"909 Snap\" (or 0 to 9)";
    constexpr int kUsage = 2;
    constexpr int kFailed = 1;
    // One refused command line: its arguments, the expected status and a text that the error line
    // has to contain. With signal left at 0 the run ends by itself.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
        int signal = 0;  // sent once the render has begun writing
    };
    // Most texts are only the part of the message that matters, and the paths in them are built
    // from this test's folder. The tables use the same out file throughout, which exists by the
    // time the cases run, so the refusals also show that it is left alone.
    std::vector<Case> cases = {
        {{}, kUsage, "OUTPUT is required"},
        {{kModule}, kUsage, "OUTPUT is required"},
        {{kModule, out, "--loud"}, kUsage, "there is no option --loud (--help tells more)"},
        {{kModule, out, "--bar", "8"}, kUsage, "there is no option --bar; did you mean --bars?"},
        {{kModule, out, "--preest=Soft Sub"}, kUsage, "there is no option --preest; did you mean --preset?"},
        {{kModule, out, folder / "b.wav"}, kUsage, "\"" + folder / "b.wav" + "\" is one name more than it takes"},
        {{kModule, out, "--bars"}, kUsage, "--bars"},
        {{kModule, out, "--bars", "-1"}, kUsage, "--bars takes a whole number from 1 to 100000, got -1"},
        {{kModule, out, "--bars", "abc"}, kUsage, "--bars takes a whole number from 1 to 100000, got abc"},
        {{kModule, out, "--bars", "2.5"}, kUsage, "--bars takes a whole number from 1 to 100000, got 2.5"},
        {{kModule, out, "--bpm", "19.9"}, kUsage, "--bpm takes 20 to 400, got 19.9"},
        {{kModule, out, "--bpm", "nan"}, kUsage, "--bpm takes 20 to 400, got nan"},
        {{kModule, out, "--bpm", "inf"}, kUsage, "--bpm takes 20 to 400, got inf"},
        {{kModule, out, "--bpm", "0x40"}, kUsage, "--bpm takes 20 to 400, got 0x40"},
        {{kModule, out, "--start", "-1"}, kUsage, "--start takes 0 to 100000, got -1"},
        {{kModule, out, "--rate", "8000"}, kUsage, "--rate takes a whole number from 22050 to 192000, got 8000"},
        {{kModule, out, "-r", "200000"}, kUsage, "--rate takes a whole number from 22050 to 192000, got 200000"},
        {{kModule, out, "--seconds", "0"}, kUsage, "--seconds takes 0.001 to 86400, got 0"},
        {{kModule, out, "--seconds", "2", "--bars", "2"}, kUsage, "excludes --seconds"},
        {{kModule, out, "--output", "left"}, kUsage, "--output"},
        {{kModule, out, "--depth", "8"}, kUsage, "--depth takes 16, 24 or float, got 8"},
        {{kModule, folder / "a.ogg", "-b", "16"}, kUsage, "Ogg Vorbis has no sample depth"},
        {{kModule, folder / "a.xyz"}, kUsage, "cannot tell the format from the name " + folder / "a.xyz"},
        {{kModule, folder / "a"}, kUsage, "cannot tell the format from the name " + folder / "a"},
        {{kModule, out, "--format", "mp3"}, kUsage, "--format takes wav, flac, aiff or ogg, got mp3"},
        {{kModule, out, "--format", "flac", "--depth", "float"}, kUsage, "FLAC holds 16-bit or 24-bit samples"},
        {{kModule, folder / "a.flac", "-b", "32"}, kUsage, "FLAC holds 16-bit or 24-bit samples"},
        {{kModule, out, "--midi", text, "--bars", "2"}, kUsage, "--bars excludes --midi"},
        {{kModule, out, "--to-end-of-track"}, kUsage, "--to-end-of-track requires --midi"},
        {{kModule, out, "--model", "909 Punch"}, kUsage, "--model requires --one-shots"},
        {{kModule, "-", "--one-shots"}, kUsage, "--one-shots writes files into a folder"},
        {{kModule, folder.path, "--one-shots", "--model", "909 Soft"},
         kUsage,
         "no model \"909 Soft\": the models are 808 Soft Sub"},
        {{kModule, out, "--set", "level=abc"}, kUsage, "Kick Level: level does not take \"abc\": it takes -40 to 6 dB"},
        {{kModule, out, "--set", "level=100"}, kUsage, "Kick Level: level does not take \"100\": it takes -40 to 6 dB"},
        {{kModule, out, "--set", "level=-3 ms"}, kUsage, "level does not take \"-3 ms\": it takes -40 to 6 dB, in dB"},
        {{kModule, out, "--set", "level=nan"}, kUsage, "level does not take \"nan\""},
        {{kModule, out, "--set", "kick=10"}, kUsage, "Kick: kick does not take \"10\": " + kickTakes},
        {{kModule, out, "--set", "kick=909 hardest"}, kUsage, "kick does not take \"909 hardest\": " + kickTakes},
        {{kModule, out, "--set", "ghost=yes"}, kUsage, "Ghost: ghost does not take \"yes\": it takes On or Off"},
        {{kModule, out, "--set", "Swing=90%"}, kUsage, "Swing: swing does not take \"90%\": it takes 50 to 75 %"},
        {{kModule, out, "--set", "loudness=3"}, kUsage, "no parameter \"loudness\": the ids are level, kick, ghost"},
        {{kModule, out, "--set", "level"}, kUsage, "--set takes ID=VALUE or NAME=VALUE, not \"level\""},
        {{kModule, out, "--preset", "Deep"},
         kUsage,
         "no factory sound \"Deep\": the factory sounds are \"Broken Beat\""},
        {{kModule, out, "--preset", "Deep", "--presets", folder.path},
         kUsage,
         "no factory sound \"Deep\": the factory sounds are \"Broken Beat\""},
        {{kModule, out, "--presets", folder / "none"},
         kUsage,
         "--presets names " + folder / "none" + ", which is not a folder"},
        {{kModule, out, "--presets", text}, kUsage, "--presets names " + text + ", which is not a folder"},
        {{kModule, out, "--preset", folder / "none.fxp"},
         kFailed,
         "cannot read the preset " + folder / "none.fxp" + ": No such file or directory"},
        {{kModule, out, "--preset", text}, kFailed, "the preset " + text + ": not a VST preset file (no CcnK header)"},
        {{kModule, out, "--preset", otherFxp}, kFailed, "the preset " + otherFxp + " is for another plug-in"},
        {{folder / "none.so", out},
         kFailed,
         "cannot load " + folder / "none.so" + ": " + folder / "none.so" +
             ": cannot open shared object file: No such file or directory"},
        {{text, out}, kFailed, "cannot load " + text},
        {{TUNDRIX_NO_ENTRY_PATH, out}, kFailed, "has no VSTPluginMain: it is not a VST module"},
        {{TUNDRIX_OTHER_MODULE_PATH, out}, kFailed, "is not TUNDRIX: it does not describe itself"},
        {{kVst3Bundle, out},
         kUsage,
         std::string(kVst3Bundle) + " is a VST 3 bundle; tundrix-render loads the VST 2.4 module: give " + kModule},
        {{kVst3Module, out},
         kUsage,
         std::string(kVst3Module) + " is a VST 3 bundle; tundrix-render loads the VST 2.4 module: give " + kModule},
        {{kLv2Bundle, out},
         kUsage,
         std::string(kLv2Bundle) + " is an LV2 bundle; tundrix-render loads the VST 2.4 module: give " + kModule},
        {{folder.base, out}, kUsage, folder.base + " is a folder, not a module"},
#ifdef TUNDRIX_CLAP_FILE
        {{TUNDRIX_CLAP_FILE, out},
         kUsage,
         TUNDRIX_CLAP_FILE " is a CLAP plug-in; tundrix-render loads the VST 2.4 module: give " + std::string(kModule)},
#endif
        {{kModule, out, "--midi", folder / "none.mid"},
         kFailed,
         "cannot read MIDI file " + folder / "none.mid" + ": No such file"},
        {{kModule, out, "--midi", text}, kFailed, "cannot read MIDI file " + text + ": not a standard MIDI file"},
        {{kModule, out, "--midi", folder.path}, kFailed, "cannot read MIDI file " + folder.path + ": it is a folder"},
        {{kModule, out, "--midi", cut}, kFailed, "cannot read MIDI file " + cut + ": cut short"},
        {{kModule, out, "--midi", missingTrack},
         kFailed,
         "cannot read MIDI file " + missingTrack + ": cut short: it announces 2 tracks and holds 1"},
        {{kModule, out, "--midi", tempoOnly}, kFailed, "the MIDI file " + tempoOnly + " holds no note-on"},
        {{kModule, folder / "no/a.wav"},
         kFailed,
         "cannot write " + folder / "no/a.wav" + ": no folder " + folder / "no"},
        {{kModule, "/dev/null/a.wav"}, kFailed, "cannot write /dev/null/a.wav: /dev/null is not a folder"},
        {{kModule, text + "/a.wav"}, kFailed, "cannot write " + text + "/a.wav: " + text + " is not a folder"},
        {{kModule, "/proc/a.wav"}, kFailed, "cannot write /proc/a.wav: /proc is the kernel's process information"},
        {{kModule, "/proc/shots", "--one-shots"}, kFailed, "cannot make the folder /proc/shots: /proc is the kernel's"},
        {{kModule, folder / "no/shots", "--one-shots"},
         kFailed,
         "cannot make the folder " + folder / "no/shots" + ": no folder " + folder / "no"},
        {{kModule, folder.path, "--format", "wav"},
         kUsage,
         folder.path + " is a folder: name a sound file in it (" + folder.path + "/kick.wav)"},
        {{kModule, folder.path}, kUsage, folder.path + " is a folder: name a sound file in it"},
        {{kModule, "/dev/full", "--format", "wav"}, kFailed, "cannot write /dev/full: it is a character device"},
        {{kModule, "/dev/null", "--format", "wav"}, kFailed, "cannot write /dev/null: it is a character device"},
        {{kModule, fifo}, kFailed, "cannot write " + fifo + ": it is a named pipe"},
        {{kModule, linked}, kFailed, "cannot write " + linked + ": it has 2 hard links"},
        {{kModule, dangling}, kFailed, "cannot write " + dangling + ": it is a link to nothing"},
        {{kModule, out, "-n"}, kFailed, "not writing " + out + ": it exists, and --no-clobber keeps it"},
        {{kModule, out, "--no-clobber"}, kFailed, "--no-clobber keeps it"},
    };
    // sigabbrev_np gives the name without its prefix, such as INT, so SIG is put before it. The
    // expected status is 128 plus the number: 130 for SIGINT, 143 for SIGTERM.
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) {
        // FLAC: a long render whose size no file system has to hold at once.
        cases.push_back({{kModule, folder / "long.flac", "--bars", "100000"},
                         128 + signal,
                         std::string("interrupted by SIG") + sigabbrev_np(signal) + ": nothing written",
                         signal});
    }
    // The file has to exist before the listing is taken, so that it is part of what has to stay
    // the same.
    std::ofstream(out) << "kept";
    const std::vector<std::string> before = folder.files();
    for (const Case& c : cases) {
        // Written again before each case, so that a case that did change it fails alone and does
        // not make the later ones fail too.
        std::ofstream(out) << "kept";
        const std::string line = c.args.empty() ? "(none)" : c.args.back();
        Outcome run;
        if (c.signal == 0) {
            run = render(folder, c.args);
        } else {
            const pid_t child = start(folder, c.args);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Waits for the listing to change, because the folder is not empty here and
            // waitForAFile would return at once. A signal sent before the renderer has begun
            // writing would not test the removal of its temporary file.
            while (folder.files() == before && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_NE(folder.files(), before) << "the render never began writing";
            kill(child, c.signal);
            // Still needed if the render never began writing: the signal has been sent, and the
            // child has to be collected before the next case uses the same stream files.
            run = waitFor(folder, child);
        }
        EXPECT_EQ(run.status, c.status) << line << ": " << run.err;
        EXPECT_EQ(run.err.rfind("tundrix-render: ", 0), 0u) << line << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << line << ": " << run.err;
        // Exactly one newline means the message is one line and that no usage text or progress
        // line came with it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << line << ": " << run.err;
        EXPECT_EQ(folder.files(), before) << line;
        EXPECT_EQ(slurp(out), "kept") << line;
    }
    // Standard output as a pipe takes only the formats that stream.
    const Outcome ogg = shell(folder, "bash -c \"'" + std::string(kRenderer) + "' '" + kModule +
                                          "' - --format ogg | cat > /dev/null; exit \\${PIPESTATUS[0]}\"");
    EXPECT_EQ(ogg.status, kUsage) << ogg.err;
    EXPECT_EQ(ogg.err,
              "tundrix-render: standard output is a pipe, which takes WAV or FLAC: choose --format wav or flac "
              "(--help tells more)\n");
    struct stat status = {};
    // files() compares only names, and a plain file put in place of a special one would keep the
    // name. So the types are checked here, with lstat where the link itself matters and not what
    // it points to.
    EXPECT_TRUE(stat("/dev/full", &status) == 0 && S_ISCHR(status.st_mode)) << "/dev/full is no longer a device";
    EXPECT_TRUE(lstat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) << "the named pipe was replaced";
    EXPECT_TRUE(lstat(linked.c_str(), &status) == 0 && status.st_nlink == 2) << "the hard link was parted";
    EXPECT_TRUE(lstat(dangling.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) << "the link was replaced";
}

// A long render streams: its peak memory is that of a short one, and its
// file's length is exact. A cheap format keeps the 2800 bars quick.
TEST(RenderTool, LongRendersRunInFlatMemoryWithTheRightLength) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own bookkeeping hides the program's memory, and slows 2800 bars to a minute";
#endif
    Folder folder;
    // Both renders share these options and differ only in their number of bars, 28 against 2800,
    // so a difference in memory comes from the length.
    const std::vector<std::string> cheap = {"--bpm", "400",     "--rate", "22050", "--output",
                                            "main",  "--depth", "16",     "--set", "kick=909 Snap"};
    const Outcome small = render(folder, with({kModule, folder / "small.wav", "--bars", "28", "--no-tail"}, cheap));
    ASSERT_EQ(small.status, 0) << small.err;
    const Outcome large = render(folder, with({kModule, folder / "large.wav", "--bars", "2800", "--no-tail"}, cheap));
    ASSERT_EQ(large.status, 0) << large.err;
    // 2800 bars of 4 beats at 400 BPM, 22050 frames a second.
    EXPECT_EQ(readSound(folder / "large.wav").info.frames, 37044000);
    // The large file holds 37044000 stereo frames of 16 bits, about 148 MB, while the margin is
    // 4096 kB. Holding even a small part of the sound in memory would exceed it.
    EXPECT_LT(large.maxResidentKb, small.maxResidentKb + 4096) << "peak memory grows with the render's length";
    EXPECT_EQ(large.err, "") << "a progress line where there is no terminal";
}

// On a terminal, a render that has run past a second shows a progress line,
// unless it is asked to be quiet; Ctrl-C ends it with status 130 and removes
// its temporary file. The quiet render starts first, so once the other shows
// its line, the quiet one has run as long.
TEST(RenderTool, InterruptedRenderLeavesNothingAndShowsProgressUnlessQuiet) {
    // Two folders, because both renders run at the same time and each has to be seen to start and
    // to clean up on its own.
    Folder quietFolder;
    Folder loudFolder;
    int quietTerminal = -1;
    int loudTerminal = -1;
    const pid_t quiet =
        start(quietFolder, {kModule, quietFolder / "a.flac", "--bars", "100000", "--quiet"}, "", &quietTerminal);
    // Has to succeed before the second render starts, since the order of the two starts is what
    // lets the progress line of one stand as proof of time for the other.
    ASSERT_TRUE(waitForAFile(quietFolder)) << "no temporary file appeared";
    const pid_t loud = start(loudFolder, {kModule, loudFolder / "a.flac", "--bars", "100000"}, "", &loudTerminal);
    const std::string shown = readTerminalUntil(loudTerminal, "\rrendering: ", std::chrono::seconds(60));
    // The signal goes straight to each process, which is what Ctrl-C on a terminal leads to; both
    // are signalled before either is waited for.
    kill(quiet, SIGINT);
    kill(loud, SIGINT);
    const Outcome quietRun = waitFor(quietFolder, quiet);
    const Outcome loudRun = waitFor(loudFolder, loud);
    const std::string quietText = terminalText(quietTerminal);
    // readTerminalUntil has already taken the first part out of the terminal, so it is put before
    // the rest. The error text is looked for here because a terminal run leaves Outcome.err empty.
    const std::string loudText = shown + terminalText(loudTerminal);
    EXPECT_EQ(quietRun.status, 130);
    EXPECT_EQ(loudRun.status, 130);
    EXPECT_NE(loudText.find("\rrendering: "), std::string::npos) << loudText;
    EXPECT_EQ(quietText.find("\rrendering: "), std::string::npos) << quietText;
    for (const std::string& text : {quietText, loudText}) {
        EXPECT_NE(text.find("tundrix-render: interrupted by SIGINT: nothing written"), std::string::npos) << text;
    }
    EXPECT_TRUE(quietFolder.files().empty());
    EXPECT_TRUE(loudFolder.files().empty());
}

}  // namespace
