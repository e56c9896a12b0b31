// tundrix-render as a user runs it: the built program with its arguments,
// its files read back with libsndfile, its errors one line each.

#include <dirent.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kRenderer = TUNDRIX_RENDER_PATH;
constexpr const char* kModule = TUNDRIX_MODULE_PATH;
constexpr int64_t kFramesPerBeat = 24000;  // 120 BPM at 48 kHz

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    long maxResidentKb = 0;
};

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
    Folder() {
        char name[] = "/tmp/tundrix-render-test-XXXXXX";
        base = mkdtemp(name);
        path = base + "/out";
        mkdir(path.c_str(), 0777);
    }
    ~Folder() { std::system(("rm -rf '" + base + "'").c_str()); }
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
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string base;
    std::string path;
};

// Starts the renderer; waitFor collects its status, output and peak memory.
// With a terminal, the renderer's output goes to a new pseudo-terminal whose
// other end is left there.
pid_t start(const Folder& folder, const std::vector<std::string>& args, const std::string& workingFolder = "",
            int* terminal = nullptr) {
    const pid_t child = terminal != nullptr ? forkpty(terminal, nullptr, nullptr, nullptr) : fork();
    if (child == 0) {
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
        if (terminal == nullptr && !freopen((folder.base + "/stdout").c_str(), "w", stdout)) _exit(127);
        if (terminal == nullptr && !freopen((folder.base + "/stderr").c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(kRenderer)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The MIDI reader keeps what it had read of a file it rejects.
        setenv("LSAN_OPTIONS", "print_suppressions=0:suppressions=" TUNDRIX_LEAK_SUPPRESSIONS, 1);
        execv(kRenderer, argv.data());
        _exit(127);
    }
    return child;
}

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
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(terminal);
    return text;
}

Outcome render(const Folder& folder, const std::vector<std::string>& args, const std::string& workingFolder = "") {
    return waitFor(folder, start(folder, args, workingFolder));
}

struct Sound {
    SF_INFO info = {};
    std::vector<float> samples;  // interleaved
    float at(int64_t frame, int channel) const { return samples[static_cast<size_t>(frame * info.channels + channel)]; }
    int64_t firstSound(int channel, int64_t from = 0) const {
        for (int64_t i = from; i < info.frames; ++i) {
            if (at(i, channel) != 0.0f) return i;
        }
        return -1;
    }
    bool silent(int channel, int64_t from, int64_t to) const {
        for (int64_t i = from; i < to; ++i) {
            if (at(i, channel) != 0.0f) return false;
        }
        return true;
    }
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
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.samples.resize(static_cast<size_t>(sound.info.frames * sound.info.channels));
    sf_readf_float(file, sound.samples.data(), sound.info.frames);
    sf_close(file);
    return sound;
}

// A format-0 standard MIDI file, 480 pulses a quarter note.
constexpr uint32_t kQuarter = 480;

class MidiBytes {
public:
    MidiBytes& tempo(uint32_t delta, double bpm) {
        const auto micros = static_cast<uint32_t>(60.0e6 / bpm);
        add(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                    static_cast<uint8_t>(micros)});
        return *this;
    }
    MidiBytes& note(uint32_t delta, uint8_t channel, uint8_t velocity) {
        add(delta, {static_cast<uint8_t>(0x90 | channel), 36, velocity});
        add(kQuarter / 8, {static_cast<uint8_t>(0x80 | channel), 36, 0});
        return *this;
    }
    void save(const std::string& path) {
        add(0, {0xFF, 0x2F, 0x00});
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kQuarter >> 8, kQuarter & 0xFF,
                                     'M', 'T', 'r', 'k'};
        const auto size = static_cast<uint32_t>(track.size());
        file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        file.insert(file.end(), track.begin(), track.end());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    }

private:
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

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(RenderTool, PatternFilesHaveTheLengthRateAndChannelsAsked) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int64_t frames;
        int rate;
        int channels;
        int format;
    };
    const std::vector<Case> cases = {
        {"a.wav", {}, 4 * 4 * kFramesPerBeat, 48000, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"a.wav", {"--bars", "3", "--bpm", "90", "--rate", "22050"}, 176400, 22050, 4, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"a.wav",
         {"--bars", "1", "--rate", "192000", "--output", "main", "--depth", "16"},
         384000,
         192000,
         2,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"a.wav",
         {"--bars", "2", "--bpm", "124", "--output", "key", "--depth", "24"},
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
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::string out = folder / c.file;
        const Outcome run = render(folder, with({kModule, out}, c.args));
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
            from = hit + kFramesPerBeat / 4;
            EXPECT_TRUE(sound.silent(0, from, hit + kFramesPerBeat / 2 - 1)) << "after the hit at " << hit;
        }
    }
}

TEST(RenderTool, ParametersSetByIdOrNameSoundTheSameAndGhostMutesTheMainPair) {
    Folder folder;
    const auto bytesFor = [&](const std::vector<std::string>& sets) {
        const Outcome run = render(folder, with({kModule, folder / "a.wav", "--bars", "1"}, sets));
        EXPECT_EQ(run.status, 0) << run.err;
        return slurp(folder / "a.wav");
    };
    const std::string plain = bytesFor({});
    const std::string byId = bytesFor({"--set", "kick=909 Punch", "--set", "swing=62", "--set", "level=-3"});
    const std::string byName = bytesFor({"--set", "Kick=909 Punch", "--set", "Swing=62", "--set", "Kick Level=-3"});
    EXPECT_TRUE(byId != plain) << "the settings changed nothing";
    EXPECT_TRUE(byId == byName) << "by name is not the same as by id";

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
    EXPECT_GT(sound.info.frames, 150000 + kFramesPerBeat);
    EXPECT_LT(sound.info.frames, 144000 + 4 * kFramesPerBeat);
}

// One mono file per model, named after it: exactly the main output of one
// full-velocity note, from its first sample to the last sample it sounds.
TEST(RenderTool, OneShotsAreEachModelsFullVelocityHitWithItsWholeTail) {
    Folder folder;
    const Outcome run = render(folder, {kModule, folder / "shots", "--one-shots", "--depth", "float"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> models = {"808 Soft Sub", "808 Deep",  "808 Tight", "808 Long", "808 Driven",
                                             "909 Classic",  "909 Punch", "909 Deep",  "909 Hard", "909 Snap"};
    std::vector<std::string> files;
    for (const std::string& model : models) files.push_back(model + ".wav");
    std::sort(files.begin(), files.end());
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
        EXPECT_TRUE(shot.channel(0) == note.channel(0)) << model << ": not the note's own sound";
        EXPECT_EQ(shot.at(0, 0), 0.0f);
        EXPECT_NE(shot.at(1, 0), 0.0f) << model << ": the latency is still there";
        EXPECT_NE(shot.at(shot.info.frames - 1, 0), 0.0f) << model << ": silence after the tail";
    }

    Folder one;
    ASSERT_EQ(render(one, {kModule, one.path, "--one-shots", "--model", "909 Punch", "--format", "flac"}).status, 0);
    EXPECT_EQ(one.files(), std::vector<std::string>{"909 Punch.flac"});
}

// A factory sound by name and its file give the same sound, the preset's own:
// "Side-chain Pulse" sends a full-height pulse on the key pair.
TEST(RenderTool, APresetByNameOrByFileRestoresItsSound) {
    Folder folder;
    const std::vector<std::string> keyBar = {"--bars", "1", "--output", "key"};
    const std::string file = std::string(TUNDRIX_PRESETS_DIR) + "/Side-chain Pulse.fxp";
    ASSERT_EQ(render(folder, with({kModule, folder / "name.wav", "--preset", "Side-chain Pulse"}, keyBar)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "file.wav", "--preset", file}, keyBar)).status, 0);
    ASSERT_EQ(render(folder, with({kModule, folder / "none.wav"}, keyBar)).status, 0);
    const Sound byName = readSound(folder / "name.wav");
    const Sound byFile = readSound(folder / "file.wav");
    const Sound without = readSound(folder / "none.wav");
    EXPECT_TRUE(byName.samples == byFile.samples);
    EXPECT_FALSE(byName.samples == without.samples);
    EXPECT_FLOAT_EQ(*std::max_element(byName.samples.begin(), byName.samples.end()), 0.65f);
}

TEST(RenderTool, ListShowsEveryParameterFromThePluginsDescriptor) {
    Folder folder;
    const Outcome run = render(folder, {kModule, "--list"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = {
        "| level     | Kick Level   | -40 to 6         | dB   | -9           |",
        "| ghost     | Ghost        | Off, On          |      | On           |",
        "| pattern   | Pattern      | 0 to 4           |      | Four Floor   | Four Floor, Offbeat, Half Time, "
        "Eighths, Custom 16",
        "| release   | W1 Release   | 10 to 1000 (log) | ms   | 120          |",
        "| step16    | Step 16      | Off, On          |      | Off          |",
    };
    for (const std::string& row : rows) EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2 + 32) << "a heading, a rule, 32 parameters";
}

// A bare file name is the file in the working folder, not a library to look
// for on the loader's path.
TEST(RenderTool, ModuleNamedWithoutAFolderIsTheOneInTheWorkingFolder) {
    Folder folder;
    const std::string module = kModule;
    const size_t slash = module.rfind('/');
    const Outcome run = render(folder, {module.substr(slash + 1), "--list"}, module.substr(0, slash));
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(RenderTool, HelpAndVersionExitZero) {
    Folder folder;
    const Outcome help = render(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--one-shots"), std::string::npos);
    const Outcome version = render(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tundrix-render " TUNDRIX_VERSION "\n");
}

// Every error is one line on standard error and a non-zero status, and
// leaves no file behind, nor touches a file already there.
TEST(RenderTool, ErrorsAreOneClearLineAndLeaveNothingBehind) {
    Folder folder;
    const std::string out = folder / "a.wav";
    const std::string text = folder / "text.txt";
    std::ofstream(text) << "not a module, not a MIDI file\n";
    // A program file of another plug-in: a factory one with another id.
    const std::string otherFxp = folder.base + "/other.fxp";
    {
        std::string bytes = slurp(std::string(TUNDRIX_PRESETS_DIR) + "/Soft Sub.fxp");
        bytes.replace(16, 4, "Othr");
        std::ofstream(otherFxp, std::ios::binary) << bytes;
    }
    const std::vector<std::string> kickTakes = {
        "it takes one of \"808 Soft Sub\", \"808 Deep\", \"808 Tight\", \"808 Long\", \"808 Driven\", "
        "\"909 Classic\", \"909 Punch\", \"909 Deep\", \"909 Hard\", \"909 Snap\""};
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{}, "MODULE is required"},
        {{kModule}, "OUTPUT is required"},
        {{kModule, out, "--loud"}, "--loud"},
        {{kModule, out, "--bars"}, "--bars"},
        {{kModule, out, "--bars", "-1"}, "--bars: Value -1 not in range 1 to 100000"},
        {{kModule, out, "--bars", "four"}, "--bars"},
        {{kModule, out, "--bpm", "0"}, "--bpm: Value 0 not in range"},
        {{kModule, out, "--bpm", "-120"}, "--bpm: Value -120 not in range"},
        {{kModule, out, "--start", "-1"}, "--start: Value -1 not in range"},
        {{kModule, out, "--rate", "8000"}, "--rate: Value 8000 not in range 22050 to 192000"},
        {{kModule, out, "--rate", "200000"}, "--rate: Value 200000 not in range 22050 to 192000"},
        {{kModule, out, "--output", "left"}, "--output"},
        {{kModule, out, "--depth", "32"}, "--depth"},
        {{kModule, out, "--format", "flac", "--depth", "float"}, "FLAC holds 16-bit or 24-bit samples, not float"},
        {{kModule, out, "--midi", text, "--bars", "2"}, "--bars excludes --midi"},
        {{kModule, out, "--model", "909 Punch"}, "--model requires --one-shots"},
        {{kModule, folder.path, "--one-shots", "--model", "909 Soft"},
         "no model \"909 Soft\": the models are 808 Soft Sub"},
        {{kModule, out, "--set", "level=abc"}, "Kick Level: level does not take \"abc\": it takes -40 to 6 dB"},
        {{kModule, out, "--set", "level=100"}, "Kick Level: level does not take \"100\": it takes -40 to 6 dB"},
        {{kModule, out, "--set", "level=-3 ms"}, "Kick Level: level does not take \"-3 ms\": it takes -40 to 6 dB, in dB"},
        {{kModule, out, "--set", "kick=10"}, "Kick: kick does not take \"10\": " + kickTakes[0]},
        {{kModule, out, "--set", "kick=909 hardest"}, "Kick: kick does not take \"909 hardest\": " + kickTakes[0]},
        {{kModule, out, "--set", "ghost=yes"}, "Ghost: ghost does not take \"yes\": it takes On or Off"},
        {{kModule, out, "--set", "Swing=90"}, "Swing: swing does not take \"90\": it takes 50 to 75 %"},
        {{kModule, out, "--set", "loudness=3"}, "no parameter \"loudness\": the ids are level, kick, ghost"},
        {{kModule, out, "--set", "level"}, "--set takes ID=VALUE or NAME=VALUE, not \"level\""},
        {{kModule, out, "--preset", "Deep"}, "no factory sound \"Deep\": the factory sounds are \"Broken Beat\""},
        {{kModule, out, "--preset", folder / "none.fxp"},
         "cannot read the preset " + folder / "none.fxp" + ": No such file or directory"},
        {{kModule, out, "--preset", text}, "the preset " + text + ": not a VST preset file (no CcnK header)"},
        {{kModule, out, "--preset", otherFxp}, "the preset " + otherFxp + " is for another plug-in"},
        {{folder / "none.so", out},
         "cannot load " + folder / "none.so" + ": " + folder / "none.so" +
             ": cannot open shared object file: No such file or directory"},
        {{text, out}, "cannot load " + text},
        {{TUNDRIX_NO_ENTRY_PATH, out}, "has no VSTPluginMain: it is not a VST module"},
        {{TUNDRIX_OTHER_MODULE_PATH, out}, "is not TUNDRIX: it does not describe itself"},
        {{kModule, out, "--midi", folder / "none.mid"},
         "cannot read MIDI file " + folder / "none.mid" + ": No such file"},
        {{kModule, out, "--midi", text}, "cannot read MIDI file " + text + ": "},
        {{kModule, folder / "no/a.wav"}, "cannot write " + folder / "no/a.wav" + ": no folder " + folder / "no"},
        {{kModule, "/dev/null/a.wav"}, "cannot write /dev/null/a.wav: Not a directory"},
        {{kModule, folder.path}, "cannot write " + folder.path + ": it is a folder"},
    };
    for (const Case& c : cases) {
        std::ofstream(out) << "kept";
        const Outcome run = render(folder, c.args);
        const std::string line = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_NE(run.status, 0) << line;
        EXPECT_EQ(run.err.rfind("tundrix-render: ", 0), 0u) << line << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << line << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << line << ": " << run.err;
        EXPECT_EQ(folder.files(), (std::vector<std::string>{"a.wav", "text.txt"})) << line;
        EXPECT_EQ(slurp(out), "kept") << line;
    }
}

// A long render streams: its peak memory is that of a short one, and its
// file's length is exact. A cheap format keeps the 2800 bars quick.
TEST(RenderTool, LongRendersRunInFlatMemoryWithTheRightLength) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own bookkeeping hides the program's memory, and slows 2800 bars to a minute";
#endif
    Folder folder;
    const std::vector<std::string> cheap = {"--bpm", "400",     "--rate", "22050", "--output",
                                            "main",  "--depth", "16",     "--set", "kick=909 Snap"};
    const Outcome small = render(folder, with({kModule, folder / "small.wav", "--bars", "28"}, cheap));
    ASSERT_EQ(small.status, 0) << small.err;
    const Outcome large = render(folder, with({kModule, folder / "large.wav", "--bars", "2800"}, cheap));
    ASSERT_EQ(large.status, 0) << large.err;
    // 2800 bars of 4 beats at 400 BPM, 22050 frames a second.
    EXPECT_EQ(readSound(folder / "large.wav").info.frames, 37044000);
    EXPECT_LT(large.maxResidentKb, small.maxResidentKb + 4096) << "peak memory grows with the render's length";
    EXPECT_EQ(large.err, "") << "a progress line where there is no terminal";
}

// An interrupted render removes its temporary file and leaves no output. On
// a terminal, a render that has run past a second shows a progress line,
// unless it is asked to be quiet.
TEST(RenderTool, InterruptedRenderLeavesNothingAndShowsProgressUnlessQuiet) {
    for (const bool quiet : {false, true}) {
        Folder folder;
        std::vector<std::string> args = {kModule, folder / "a.wav", "--bars", "100000"};
        if (quiet) args.push_back("--quiet");
        int terminal = -1;
        const pid_t child = start(folder, args, "", &terminal);
        for (int i = 0; i < 2000 && folder.files().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(folder.files().empty()) << "no temporary file appeared";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(child, SIGINT);
        const Outcome run = waitFor(folder, child);
        const std::string text = terminalText(terminal);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(text.find("tundrix-render: interrupted"), std::string::npos) << text;
        EXPECT_EQ(text.find("\rrendering: ") != std::string::npos, !quiet) << text;
        EXPECT_TRUE(folder.files().empty());
    }
}

}  // namespace
