// tundrix-render: an offline host for TUNDRIX. It loads the module as a host
// does and renders its step pattern against a transport it drives, a standard
// MIDI file, or one-shots of the kick models, straight to a sound file.

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host/EventList.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/MidiFile.h"
#include "tools/render/ParameterSettings.h"
#include "tools/render/Preset.h"
#include "tools/render/RenderError.h"
#include "tools/render/Renderer.h"

#ifndef TUNDRIX_VERSION
#define TUNDRIX_VERSION "unknown"
#endif

namespace {

using render::RenderError;

constexpr int32_t kBlockSize = 512;
constexpr double kBeatsPerBar = 4.0;
// A MIDI render goes on past the file's end until the last hit has died away.
constexpr double kMidiTailSeconds = 30.0;
// The longest a single hit can ring, with room to spare.
constexpr double kOneShotLimitSeconds = 30.0;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kKickKey = 36;
constexpr uint8_t kFullVelocity = 127;

struct Options {
    std::string module;
    std::string output;
    int bars = 4;
    double bpm = 120.0;
    double startBar = 0.0;
    int rate = 48000;
    std::vector<std::string> settings;
    std::string preset;
    std::string midi;
    bool oneShots = false;
    std::vector<std::string> models;
    std::string outputs = "all";
    std::string format;
    std::string depth;
    bool list = false;
    bool quiet = false;
};

struct FileChoice {
    render::FileFormat format;
    render::SampleDepth depth;
    const char* extension;
    const char* description;
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

FileChoice fileChoice(const Options& options) {
    const bool flac = options.format == "flac" || (options.format.empty() && endsWith(options.output, ".flac"));
    const std::string depth = options.depth.empty() ? (flac ? "24" : "float") : options.depth;
    FileChoice choice{flac ? render::FileFormat::Flac : render::FileFormat::Wav, render::SampleDepth::Float,
                      flac ? ".flac" : ".wav", ""};
    if (depth == "16") {
        choice.depth = render::SampleDepth::Pcm16;
        choice.description = flac ? "FLAC 16-bit" : "WAV 16-bit";
    } else if (depth == "24") {
        choice.depth = render::SampleDepth::Pcm24;
        choice.description = flac ? "FLAC 24-bit" : "WAV 24-bit";
    } else {
        choice.description = flac ? "FLAC float" : "WAV float";
    }
    return choice;
}

std::vector<int> chosenChannels(const std::string& outputs) {
    if (outputs == "main") return {0, 1};
    if (outputs == "key") return {2, 3};
    return {0, 1, 2, 3};
}

// The preset first, then what the render needs (Ghost off, Auto Clock off
// where the notes come from elsewhere), then the user's own settings.
void prepare(host::Instance& instance, const render::Tundrix& tundrix, const Options& options,
             const render::PresetChunk* preset, bool clockOff, double sampleRate) {
    instance.call(mpc::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    instance.call(mpc::effSetBlockSize, 0, kBlockSize);
    if (preset != nullptr && preset->fxId != instance.effect->uniqueID) {
        throw RenderError("the preset " + preset->path + " is for another plug-in");
    }
    if (preset != nullptr && instance.setChunk(preset->data.data(), preset->data.size(), preset->isProgram) == 0) {
        throw RenderError("TUNDRIX refused the preset " + preset->path);
    }
    render::setParameter(instance, *tundrix.descriptor.find("ghost"), "Off");
    if (clockOff) render::setParameter(instance, *tundrix.descriptor.find("clock"), "Off");
    for (const std::string& setting : options.settings) render::applySetting(instance, tundrix.descriptor, setting);
    instance.call(mpc::effMainsChanged, 0, 1);
}

void report(const Options& options, const std::string& path, int64_t frames, size_t channels, const FileChoice& file) {
    if (options.quiet) return;
    std::printf("%s: %lld frames, %zu channel%s, %d Hz, %s\n", path.c_str(), static_cast<long long>(frames), channels,
                channels == 1 ? "" : "s", options.rate, file.description);
}

void renderPattern(render::Tundrix& tundrix, const Options& options, const render::PresetChunk* preset) {
    const FileChoice file = fileChoice(options);
    render::StreamPlan plan;
    plan.sampleRate = options.rate;
    plan.blockSize = kBlockSize;
    plan.channels = chosenChannels(options.outputs);
    const double framesPerBeat = 60.0 * options.rate / options.bpm;
    plan.frames = std::llround(options.bars * kBeatsPerBar * framesPerBeat);
    plan.progress = !options.quiet;
    render::AudioFileWriter writer(options.output, file.format, file.depth, static_cast<int>(plan.channels.size()),
                                   options.rate, plan.frames + plan.tailLimit);
    auto instance = tundrix.instance();
    prepare(*instance, tundrix, options, preset, false, options.rate);
    const double startBeat = options.startBar * kBeatsPerBar;
    plan.beforeBlock = [&](host::Instance&, int64_t first, int32_t) {
        const double beat = startBeat + static_cast<double>(first) / framesPerBeat;
        tundrix.host.setTransport(true, options.bpm, beat, beat * framesPerBeat, options.rate);
    };
    const int64_t frames = render::stream(*instance, writer, plan);
    writer.finish();
    report(options, options.output, frames, plan.channels.size(), file);
}

void renderMidi(render::Tundrix& tundrix, const Options& options, const render::PresetChunk* preset) {
    const render::MidiFile midi = render::MidiFile::load(options.midi);
    const FileChoice file = fileChoice(options);
    render::StreamPlan plan;
    plan.sampleRate = options.rate;
    plan.blockSize = kBlockSize;
    plan.channels = chosenChannels(options.outputs);
    plan.frames = std::llround(midi.lengthSeconds * options.rate);
    plan.tailLimit = std::llround(kMidiTailSeconds * options.rate);
    plan.progress = !options.quiet;
    render::AudioFileWriter writer(options.output, file.format, file.depth, static_cast<int>(plan.channels.size()),
                                   options.rate, plan.frames + plan.tailLimit);
    auto instance = tundrix.instance();
    prepare(*instance, tundrix, options, preset, true, options.rate);
    size_t next = 0;
    std::vector<mpc::VstMidiEvent> events;
    plan.beforeBlock = [&](host::Instance& target, int64_t first, int32_t count) {
        const double seconds = static_cast<double>(first) / options.rate;
        const render::TempoChange& tempo = midi.tempoAt(seconds);
        const double beat = midi.quarterNotesAt(seconds);
        // Past the file's end the transport stops, as a host's does at the end of the song.
        tundrix.host.setTransport(first < plan.frames, tempo.bpm, beat, static_cast<double>(first), options.rate);
        tundrix.host.timeInfo.timeSigNumerator = tempo.numerator;
        tundrix.host.timeInfo.timeSigDenominator = tempo.denominator;
        events.clear();
        while (next < midi.notes.size()) {
            const render::NoteOn& note = midi.notes[next];
            const int64_t frame = std::llround(note.seconds * options.rate);
            if (frame >= first + count) break;
            events.push_back(host::midiEvent(static_cast<int32_t>(std::max<int64_t>(0, frame - first)), note.status,
                                             note.key, note.velocity));
            ++next;
        }
        if (!events.empty()) target.sendMidi(events);
    };
    const int64_t frames = render::stream(*instance, writer, plan);
    writer.finish();
    report(options, options.output, frames, plan.channels.size(), file);
}

void renderOneShots(render::Tundrix& tundrix, const Options& options, const render::PresetChunk* preset) {
    const host::ParameterInfo& kick = *tundrix.descriptor.find("kick");
    std::vector<std::string> models = options.models.empty() ? kick.choices : options.models;
    for (const std::string& model : models) {
        if (std::find(kick.choices.begin(), kick.choices.end(), model) == kick.choices.end()) {
            std::string names;
            for (const std::string& choice : kick.choices) names += (names.empty() ? "" : ", ") + choice;
            throw RenderError("no model \"" + model + "\": the models are " + names);
        }
    }
    if (mkdir(options.output.c_str(), 0777) != 0 && errno != EEXIST) {
        throw RenderError("cannot make the folder " + options.output + ": " + std::strerror(errno));
    }
    const FileChoice file = fileChoice(options);
    for (const std::string& model : models) {
        const std::string path = options.output + "/" + model + file.extension;
        render::StreamPlan plan;
        plan.sampleRate = options.rate;
        plan.blockSize = kBlockSize;
        plan.channels = {0};
        plan.tailLimit = std::llround(kOneShotLimitSeconds * options.rate);
        render::AudioFileWriter writer(path, file.format, file.depth, 1, options.rate, plan.tailLimit);
        auto instance = tundrix.instance();
        prepare(*instance, tundrix, options, preset, true, options.rate);
        render::setParameter(*instance, kick, model);
        plan.beforeBlock = [](host::Instance& target, int64_t first, int32_t) {
            if (first == 0) target.sendMidi({host::midiEvent(0, kNoteOn, kKickKey, kFullVelocity)});
        };
        const int64_t frames = render::stream(*instance, writer, plan);
        writer.finish();
        report(options, path, frames, 1, file);
    }
}

int run(const Options& options) {
    render::Tundrix tundrix(options.module);
    if (options.list) {
        render::printParameterList(tundrix.descriptor, stdout);
        return 0;
    }
    render::PresetChunk preset;
    if (!options.preset.empty()) preset = render::readPreset(options.preset);
    const render::PresetChunk* chosen = options.preset.empty() ? nullptr : &preset;
    render::stopOnSignals();
    if (options.oneShots) {
        renderOneShots(tundrix, options, chosen);
    } else if (!options.midi.empty()) {
        renderMidi(tundrix, options, chosen);
    } else {
        renderPattern(tundrix, options, chosen);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{
        "Renders TUNDRIX offline, loading the module as a host does: its step pattern against a running "
        "transport, a standard MIDI file, or one-shots of the kick models. The module's 64-sample latency is "
        "removed, so hits fall on the beat. Ghost is off unless --set ghost=On.",
        "tundrix-render"};
    app.set_version_flag("--version", "tundrix-render " TUNDRIX_VERSION);
    app.add_option("MODULE", options.module, "The TUNDRIX.so module to load")->required();
    app.add_option("OUTPUT", options.output,
                   "The sound file to write (.wav or .flac); with --one-shots, the folder for them");
    auto* bars = app.add_option("--bars", options.bars, "Bars of the pattern to render")
                     ->check(CLI::Range(1, 100000))
                     ->capture_default_str();
    auto* bpm = app.add_option("--bpm", options.bpm, "Tempo of the transport")
                    ->check(CLI::Range(20.0, 400.0))
                    ->capture_default_str();
    auto* start = app.add_option("--start", options.startBar, "Bar the transport starts at (0 is the first)")
                      ->check(CLI::Range(0.0, 100000.0))
                      ->capture_default_str();
    app.add_option("--rate", options.rate, "Sample rate in Hz")
        ->check(CLI::Range(22050, 192000))
        ->capture_default_str();
    app.add_option("--set", options.settings,
                   "A parameter by id or name with a value in its own words: --set kick=\"909 Punch\" "
                   "--set swing=62 (repeatable; --list shows them)")
        ->allow_extra_args(false);
    app.add_option("--preset", options.preset, "A factory sound by name, or an .fxp preset file");
    auto* midi = app.add_option("--midi", options.midi,
                                "Play a standard MIDI file instead of the pattern: its note-ons on every channel, "
                                "its tempo map driving the transport; Auto Clock off unless --set clock=On");
    auto* oneShots = app.add_flag("--one-shots", options.oneShots,
                                  "Write one mono file per model into the OUTPUT folder: one hit at full "
                                  "velocity with its whole tail, named after the model");
    auto* models = app.add_option("--model", options.models, "With --one-shots, only this model (repeatable)")
                       ->allow_extra_args(false);
    auto* outputs =
        app.add_option("--output", options.outputs, "Outputs in the file: main (1 and 2), key (3 and 4) or all four")
            ->check(CLI::IsMember({"main", "key", "all"}))
            ->capture_default_str();
    app.add_option("--format", options.format, "wav (RF64 beyond 4 GiB) or flac; by default from OUTPUT's ending")
        ->check(CLI::IsMember({"wav", "flac"}));
    app.add_option("--depth", options.depth, "Sample format: 16, 24 or float (default float; 24 for FLAC)")
        ->check(CLI::IsMember({"16", "24", "float"}));
    app.add_flag("--list", options.list, "List every parameter (id, name, range, unit, default, choices) and exit");
    app.add_flag("--quiet", options.quiet, "No progress line and no summary");
    midi->excludes(bars)->excludes(bpm)->excludes(start)->excludes(oneShots);
    oneShots->excludes(bars)->excludes(bpm)->excludes(start)->excludes(outputs);
    models->needs(oneShots);
    try {
        app.parse(argc, argv);
        if (!options.list && options.output.empty()) throw CLI::RequiredError("OUTPUT");
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "tundrix-render: %s (--help tells more)\n", error.what());
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tundrix-render: %s\n", error.what());
        return 1;
    }
}
