// tundrix-render: an offline host for TUNDRIX. It loads the module as a host
// does and renders its step pattern against a transport it drives, a standard
// MIDI file, or one-shots of the kick models, straight to a sound file.

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ValueText.h"
#include "tools/host/EventList.h"
#include "tools/host/ParameterText.h"
#include "tools/render/AudioFileWriter.h"
#include "tools/render/MidiFile.h"
#include "tools/render/ModuleChoice.h"
#include "tools/render/ParameterSettings.h"
#include "tools/render/Preset.h"
#include "tools/render/RenderError.h"
#include "tools/render/Renderer.h"

#ifndef TUNDRIX_VERSION
// Has to be a string literal, since main joins it to the program's name by literal concatenation.
#define TUNDRIX_VERSION "unknown"
#endif

namespace {

using render::RenderError;
using render::UsageError;

// The plug-in is told this size in prepare and every plan streams with it; the two must agree, as
// no block may be longer than the size announced.
constexpr int32_t kBlockSize = 512;
// Bars are four beats long here whatever the tempo: 4 bars at 120 bpm and 48000 Hz are 4 * 4 *
// 24000 = 384000 frames.
constexpr double kBeatsPerBar = 4.0;
// The longest a hit rings past the end of a render's pattern or notes, and
// the longest a one-shot can be, with room to spare.
constexpr double kTailLimitSeconds = 30.0;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kKickKey = 36;
constexpr uint8_t kFullVelocity = 127;

// Printed as it stands by --help. Nothing ties its ranges and defaults to the code, so a change in
// check, Options or Settings has to be made here as well.
constexpr const char* kHelp = R"(Usage: tundrix-render [MODULE] OUTPUT [options]
       tundrix-render [MODULE] --list

Renders TUNDRIX offline, loading MODULE (the VST 2.4 module TUNDRIX.so) as a
host does: its step pattern against a running transport, a standard MIDI file,
or one-shots of the kick models. Without MODULE it loads the module installed
beside it (../lib/vst/TUNDRIX.so: /usr/lib/vst/ for /usr/bin/tundrix-render,
lib/vst/ of a release archive). The module's 64-sample latency is removed, so
hits fall on the beat.

Examples:
  tundrix-render groove.wav --bars 8 --bpm 124 --set kick="909 Punch" --set swing=62%
  tundrix-render song.flac --midi song.mid --output main
  tundrix-render soft.wav --preset "Soft Sub" -r 44100 -b 16
  tundrix-render shots --one-shots --model "808 Long"
  tundrix-render build/release/TUNDRIX.so - --bars 2 | sox -t wav - -d

What to render (the pattern unless --midi or --one-shots):
  --bars N            bars of the pattern, 1 to 100000 (default 4)
  --seconds S         the pattern for S seconds instead of whole bars
  --bpm T             tempo, 20 to 400 (default 120)
  --start B           bar the transport starts at, 0 to 100000 (default 0)
  --midi FILE         play a standard MIDI file (also - or /dev/stdin): its note-ons on
                      every channel, its tempo map driving the transport, Auto Clock
                      off unless --set clock=On. The render ends when the file's last
                      note has rung out.
  --to-end-of-track   with --midi, play on to the file's End of Track
  --one-shots         one mono file per model into the folder OUTPUT: one hit at full
                      velocity with its whole tail, named after the model
  --model NAME        with --one-shots, only this model, by name in any case or by
                      number (repeatable)
  --tail, --no-tail   let the last hit ring to its end past the last bar (default), or
                      cut the render at the bar line

The sound:
  --set ID=VALUE      a parameter by id or name (any case) and a value as --list shows
                      it: a choice by name in any case or by number, On or Off, a
                      number with or without its unit (62%, -3 dB, 40 ms). Repeatable.
  --preset NAME|FILE  a factory sound by name, or an .fxp or .fxb file; its own values
                      win, Ghost included; --set comes after it
  --presets DIR       look for factory sounds by name in DIR first (also the variable
                      TUNDRIX_PRESETS); then presets/ beside the renderer,
                      ../share/tundrix/presets/ of it, and the installed share folder
  --list              list every parameter and what it takes, then exit
  Ghost is off unless --set ghost=On or a preset sets it.

The file:
  OUTPUT              the sound file; its format comes from its extension in any case:
                      .wav (RF64 beyond 4 GiB), .flac, .aif or .aiff, .ogg. "-" writes
                      WAV (or --format flac) to standard output. A WAV or AIFF file
                      larger than the free space of its file system is refused
                      before the render starts.
                      An existing plain file is replaced when the render is complete,
                      keeping its mode; a symbolic link is written through to its
                      target; a file with other hard links, a folder, a device or a
                      named pipe is refused.
  --format F          wav, flac, aiff or ogg, whatever the extension
  --output PAIRS      main (outputs 1 and 2), key (3 and 4) or all (default)
  -b, --depth D       16, 24, or float (also 32); default float for WAV, 24 for FLAC
                      and AIFF
  --no-dither         16-bit samples rounded without TPDF dither (dither is on by
                      default, from a fixed seed, so a render always gives the same file)
  -r, --rate HZ       sample rate, 22050 to 192000 (default 48000)
  -n, --no-clobber    never replace an existing file
  -q, --quiet         no progress line and no summary
  -h, --help          this text
  --version           the renderer's version

Exit status: 0 when the file is written, 1 when the render failed (a module,
a preset or a MIDI file it cannot read, an output it cannot write), 2 for a
command line it cannot use (an option, value, name or output it does not
take), 128 + the signal when a signal ended it (130 for Ctrl-C); a file left
unfinished is removed.
)";

// The command line as typed. Numbers stay text so that an empty string can mean "not given", which
// leaves the default in Settings alone, and so that an error can quote exactly what the user
// wrote.
struct Options {
    std::string module;
    std::string output;
    std::string bars, bpm, start, rate, seconds;
    std::vector<std::string> settings;
    std::string preset;
    std::string presetFolder;
    std::string midi;
    bool oneShots = false;
    std::vector<std::string> models;
    std::string outputs = "all";
    std::string format;
    std::string depth;
    bool tail = true;
    bool toEndOfTrack = false;
    bool noDither = false;
    bool noClobber = false;
    bool list = false;
    bool quiet = false;
    bool help = false;
};

// The options as numbers and choices, checked.
struct Settings {
    int64_t bars = 4;
    double bpm = 120.0;
    double startBar = 0.0;
    int rate = 48000;
    double seconds = 0.0;  // 0: the length is the bars'
    render::OutputChoice file;
    std::string description;
};

// A number option in plain words: "--bpm takes 20 to 400, got 19.9".
double numberOption(const char* name, const std::string& text, double low, double high, bool whole) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end pointer has to reach the end
    // of the text: "120x" fails. It also reads "inf", "nan" and hexadecimal such as "0x10", which
    // the finiteness test and the letter search turn away.
    const bool number = !text.empty() && end == text.c_str() + text.size() && std::isfinite(value) &&
                        text.find_first_of("xXpP") == std::string::npos;
    // Both bounds are allowed values. A whole number is judged by its value and not its spelling,
    // so "8.0" passes for --bars and "8.5" does not.
    if (!number || value < low || value > high || (whole && value != std::floor(value))) {
        char range[96];
        std::snprintf(range, sizeof range, whole ? "a whole number from %.15g to %.15g" : "%.15g to %.15g", low, high);
        throw UsageError(std::string(name) + " takes " + range + ", got " + text);
    }
    return value;
}

std::string lowered(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for a negative char, which bytes
    // beyond ASCII can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as one. A path that does not
    // exist, or cannot be examined, is simply no folder.
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Throws UsageError at the first value that does not fit. It works from the options and a look at
// the output path alone, so run can call it before the module is loaded.
Settings check(const Options& options) {
    Settings settings;
    if (!options.bars.empty()) settings.bars = std::llround(numberOption("--bars", options.bars, 1, 100000, true));
    if (!options.bpm.empty()) settings.bpm = numberOption("--bpm", options.bpm, 20, 400, false);
    if (!options.start.empty()) settings.startBar = numberOption("--start", options.start, 0, 100000, false);
    if (!options.rate.empty()) {
        settings.rate = static_cast<int>(numberOption("--rate", options.rate, 22050, 192000, true));
    }
    // The lower bound keeps a given length above 0, the value that tells renderPattern to count
    // bars instead.
    if (!options.seconds.empty()) settings.seconds = numberOption("--seconds", options.seconds, 0.001, 86400, false);

    // Comes before the format is worked out, because a folder's name would otherwise draw the
    // complaint about a missing extension.
    if (!options.oneShots && isFolder(options.output)) {
        throw UsageError(options.output + " is a folder: name a sound file in it (" +
                         (options.output.back() == '/' ? options.output : options.output + "/") +
                         "kick.wav), or give --one-shots to write one file per model there");
    }
    render::OutputChoice& file = settings.file;
    const std::string format = lowered(options.format);
    // --format wins over the extension, which is looked at only when no format was given.
    // One-shots and standard output have no name to go by, so without --format they keep the
    // format that OutputChoice starts with.
    if (format == "wav") {
        file.format = render::FileFormat::Wav;
    } else if (format == "flac") {
        file.format = render::FileFormat::Flac;
    } else if (format == "aiff" || format == "aif") {
        file.format = render::FileFormat::Aiff;
    } else if (format == "ogg") {
        file.format = render::FileFormat::Ogg;
    } else if (!format.empty()) {
        throw UsageError("--format takes wav, flac, aiff or ogg, got " + options.format);
    } else if (!options.oneShots && options.output != "-" && !render::formatFromName(options.output, file.format)) {
        throw UsageError("cannot tell the format from the name " + options.output +
                         ": end it in .wav, .flac, .aif, .aiff or .ogg, or give --format");
    }
    // Needs the format settled above, since the default depth depends on it: 24 for FLAC and AIFF,
    // float for the others.
    const bool pcmByDefault = file.format == render::FileFormat::Flac || file.format == render::FileFormat::Aiff;
    const std::string depth = options.depth.empty() ? (pcmByDefault ? "24" : "float") : lowered(options.depth);
    // Tests the option itself and not depth, which already holds the filled-in "float" for Ogg and
    // would refuse every Ogg render.
    if (file.format == render::FileFormat::Ogg && !options.depth.empty()) {
        throw UsageError("Ogg Vorbis has no sample depth: leave out --depth");
    }
    if (depth == "16") {
        file.depth = render::SampleDepth::Pcm16;
    } else if (depth == "24") {
        file.depth = render::SampleDepth::Pcm24;
    } else if (depth == "float" || depth == "32") {
        file.depth = render::SampleDepth::Float;
    } else {
        throw UsageError("--depth takes 16, 24 or float, got " + options.depth);
    }
    // Reached with float only if the user asked for it, as the default for FLAC is 24.
    if (file.format == render::FileFormat::Flac && file.depth == render::SampleDepth::Float) {
        throw UsageError("FLAC holds 16-bit or 24-bit samples, not float: choose --depth 16 or 24");
    }
    file.dither = !options.noDither;
    file.noClobber = options.noClobber;
    if (options.oneShots && options.output == "-") throw UsageError("--one-shots writes files into a folder, not -");
    // Goes last, when every field of file has its final value, because report prints this text
    // after the render.
    settings.description = render::describe(file);
    return settings;
}

std::vector<int> chosenChannels(const std::string& outputs) {
    // Indices into the instance's outputs count from 0, so the help's outputs 3 and 4 are 2 and 3
    // here. The last return serves "all"; the option's IsMember check has refused other words.
    if (outputs == "main") return {0, 1};
    if (outputs == "key") return {2, 3};
    return {0, 1, 2, 3};
}

// The preset first, then what the render needs (Ghost off unless the preset
// says otherwise, Auto Clock off where the notes come from elsewhere), then
// the user's own settings.
void prepare(host::Instance& instance, const render::Tundrix& tundrix, const Options& options,
             const render::PresetChunk* preset, bool clockOff, double sampleRate) {
    // Rate and block size are given while the plug-in is still switched off; the effMainsChanged
    // call at the end of this function switches it on with everything in place.
    instance.call(mpc::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    instance.call(mpc::effSetBlockSize, 0, kBlockSize);
    // The id is compared before the chunk is handed over, so a preset for another plug-in never
    // reaches setChunk.
    if (preset != nullptr && preset->fxId != instance.effect->uniqueID) {
        throw RenderError("the preset " + preset->path + " is for another plug-in");
    }
    if (preset != nullptr && instance.setChunk(preset->data.data(), preset->data.size(), preset->isProgram) == 0) {
        throw RenderError("TUNDRIX refused the preset " + preset->path);
    }
    // With a preset its own Ghost value has to survive, so this runs only without one. Auto Clock
    // below is different: it goes off even if the preset turns it on, and only a --set can bring
    // it back.
    if (preset == nullptr) render::setParameter(instance, *tundrix.descriptor.find("ghost"), "Off");
    if (clockOff) render::setParameter(instance, *tundrix.descriptor.find("clock"), "Off");
    // Applied in command-line order and after the steps above, which is what lets --set override
    // both the preset and the renderer's own choices.
    for (const std::string& setting : options.settings) render::applySetting(instance, tundrix.descriptor, setting);
    instance.call(mpc::effMainsChanged, 0, 1);
}

// The path is passed separately because one-shots report a file each, while options.output is then
// the folder. The frame count is what the writer took, so it includes any tail.
void report(const Options& options, const Settings& settings, const std::string& path, int64_t frames,
            size_t channels) {
    if (options.quiet) return;
    // With the sound on standard output, the summary goes with the errors.
    std::FILE* out = options.output == "-" ? stderr : stdout;
    std::fprintf(out, "%s: %lld frames, %zu channel%s, %d Hz, %s\n", path == "-" ? "standard output" : path.c_str(),
                 static_cast<long long>(frames), channels, channels == 1 ? "" : "s", settings.rate,
                 settings.description.c_str());
}

void renderPattern(render::Tundrix& tundrix, const Options& options, const Settings& settings,
                   const render::PresetChunk* preset) {
    render::StreamPlan plan;
    plan.sampleRate = settings.rate;
    plan.blockSize = kBlockSize;
    plan.channels = chosenChannels(options.outputs);
    // Kept as a fraction and rounded once, in the total: at 124 bpm and 48000 Hz a beat is about
    // 23225.81 frames, and 8 bars come to 743226. Rounding each beat first would let the error
    // grow with the length.
    const double framesPerBeat = 60.0 * settings.rate / settings.bpm;
    plan.frames = settings.seconds > 0.0 ? std::llround(settings.seconds * settings.rate)
                                         : std::llround(settings.bars * kBeatsPerBar * framesPerBeat);
    // Left at 0 by --no-tail, which makes the stream end at plan.frames. Otherwise it is a
    // ceiling, 1440000 frames at 48000 Hz, and a silent block normally ends the render much
    // sooner.
    if (options.tail) plan.tailLimit = std::llround(kTailLimitSeconds * settings.rate);
    plan.progress = !options.quiet;
    // The last two arguments are the fewest and the most frames the file may get. The writer is
    // made before the instance, so an output it refuses ends the run before any rendering.
    render::AudioFileWriter writer(options.output, settings.file, static_cast<int>(plan.channels.size()), settings.rate,
                                   plan.frames, plan.frames + plan.tailLimit);
    auto instance = tundrix.instance();
    prepare(*instance, tundrix, options, preset, false, settings.rate);
    const double startBeat = settings.startBar * kBeatsPerBar;
    // The beat is worked out afresh from the block's first frame, so no rounding builds up over a
    // long render. The sample position counts from bar 0 as well: with --start 2 at 120 bpm and
    // 48000 Hz the first block is at beat 8 and sample 192000. The references captured stay good
    // because stream returns before this function does.
    plan.beforeBlock = [&](host::Instance&, int64_t first, int32_t) {
        const double beat = startBeat + static_cast<double>(first) / framesPerBeat;
        // After the last bar the transport stops and the last hit rings out.
        tundrix.host.setTransport(first < plan.frames, settings.bpm, beat, beat * framesPerBeat, settings.rate);
    };
    const int64_t frames = render::stream(*instance, writer, plan);
    // Reached only when the whole stream went through; an exception passes it by, and the writer
    // is destroyed unfinished.
    writer.finish();
    report(options, settings, options.output, frames, plan.channels.size());
}

void renderMidi(render::Tundrix& tundrix, const Options& options, const Settings& settings,
                const render::PresetChunk* preset) {
    // The whole MIDI file is read before the writer exists, so one that cannot be read leaves the
    // output untouched.
    const render::MidiFile midi = render::MidiFile::load(options.midi == "-" ? "/dev/stdin" : options.midi);
    render::StreamPlan plan;
    plan.sampleRate = settings.rate;
    plan.blockSize = kBlockSize;
    plan.channels = chosenChannels(options.outputs);
    // The planned length ends at the last event or at End of Track; the ring of the last hit comes
    // on top of either as tail.
    const double end = options.toEndOfTrack ? midi.lengthSeconds : midi.lastEventSeconds;
    plan.frames = std::llround(end * settings.rate);
    if (options.tail) plan.tailLimit = std::llround(kTailLimitSeconds * settings.rate);
    plan.progress = !options.quiet;
    render::AudioFileWriter writer(options.output, settings.file, static_cast<int>(plan.channels.size()), settings.rate,
                                   plan.frames, plan.frames + plan.tailLimit);
    auto instance = tundrix.instance();
    prepare(*instance, tundrix, options, preset, true, settings.rate);
    // Index of the first note not yet sent. It lives outside the callback so that it carries over
    // from block to block, and it moves forward only, which relies on midi.notes being in order of
    // time.
    size_t next = 0;
    std::vector<mpc::VstMidiEvent> events;
    plan.beforeBlock = [&](host::Instance& target, int64_t first, int32_t count) {
        // Time comes from the frame count, and tempo, beat and meter are looked up once for each
        // block, at its first frame. A tempo change inside a block reaches the transport with the
        // next block.
        const double seconds = static_cast<double>(first) / settings.rate;
        const render::TempoChange& tempo = midi.tempoAt(seconds);
        const double beat = midi.quarterNotesAt(seconds);
        // Past the song's end the transport stops, as a host's does.
        tundrix.host.setTransport(first < plan.frames, tempo.bpm, beat, static_cast<double>(first), settings.rate);
        // setTransport takes no meter, so the tempo map's is put into the host's time info
        // directly.
        tundrix.host.timeInfo.timeSigNumerator = tempo.numerator;
        tundrix.host.timeInfo.timeSigDenominator = tempo.denominator;
        events.clear();
        while (next < midi.notes.size()) {
            const render::NoteOn& note = midi.notes[next];
            // Notes are placed to the frame within the block. At 48000 Hz a note at 0.02 s is
            // frame 960; in the block of 512 frames starting at 512 it gets the offset 448. A note
            // at first + count belongs to the next block, and the max keeps an offset from going
            // negative.
            const int64_t frame = std::llround(note.seconds * settings.rate);
            if (frame >= first + count) break;
            events.push_back(host::midiEvent(static_cast<int32_t>(std::max<int64_t>(0, frame - first)), note.status,
                                             note.key, note.velocity));
            ++next;
        }
        // The stream calls processBlock right after this callback, so these events sound in the
        // block they were placed in.
        if (!events.empty()) target.sendMidi(events);
    };
    const int64_t frames = render::stream(*instance, writer, plan);
    writer.finish();
    report(options, settings, options.output, frames, plan.channels.size());
}

void renderOneShots(render::Tundrix& tundrix, const Options& options, const Settings& settings,
                    const render::PresetChunk* preset) {
    const host::ParameterInfo& kick = *tundrix.descriptor.find("kick");
    // Without --model every choice of the Kick parameter gets its file.
    std::vector<std::string> models = kick.choices;
    if (!options.models.empty()) {
        // Each model as Kick takes it: its name in any case, or its number.
        models.clear();
        const mpc::Parameter rule = host::ruleParameter(kick);
        for (const std::string& model : options.models) {
            float index = 0.0f;
            // An empty result means the text was understood, and index then holds the position of
            // the choice. All names are resolved before the folder is made, so a wrong one leaves
            // nothing behind.
            if (!mpc::personValueFromText(rule, model, index).empty()) {
                std::string names;
                for (const std::string& choice : kick.choices) names += (names.empty() ? "" : ", ") + choice;
                throw UsageError("no model \"" + model + "\": the models are " + names);
            }
            models.push_back(kick.choices[static_cast<size_t>(index)]);
        }
    }
    // A folder that is there already is used as it is. The mode is narrowed by the user's umask.
    if (mkdir(options.output.c_str(), 0777) != 0 && errno != EEXIST) {
        // Saved at once, because the string work below may change errno before the message is
        // built.
        const int error = errno;
        // Finds the parent while ignoring slashes at the end: "a/b/" gives "a", "/shots" gives
        // "/", and "shots", with no slash, gives ".".
        const size_t slash = options.output.find_last_of('/', options.output.find_last_not_of('/'));
        const std::string parent =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : options.output.substr(0, slash));
        throw RenderError("cannot make the folder " + options.output + ": " + render::whyNotCreated(parent, error));
    }
    for (const std::string& model : models) {
        const std::string path = options.output + "/" + model + render::extensionOf(settings.file.format);
        // frames stays 0, so the file has no least length and ends at its last sound. The tail
        // limit is set whatever options.tail holds, since here the tail is the whole sound.
        render::StreamPlan plan;
        plan.sampleRate = settings.rate;
        plan.blockSize = kBlockSize;
        plan.channels = {0};
        plan.tailLimit = std::llround(kTailLimitSeconds * settings.rate);
        render::AudioFileWriter writer(path, settings.file, 1, settings.rate, 0, plan.tailLimit);
        // A new instance for each model, so that nothing of the previous hit or its settings
        // carries over into the next file.
        auto instance = tundrix.instance();
        prepare(*instance, tundrix, options, preset, true, settings.rate);
        // Comes after prepare so that the model wins over a Kick value from the preset or from
        // --set; otherwise the file would not hold the model it is named after.
        render::setParameter(*instance, kick, model);
        plan.beforeBlock = [](host::Instance& target, int64_t first, int32_t) {
            // One note at the very first frame. The stream removes the latency, so the hit starts
            // at the start of the file.
            if (first == 0) target.sendMidi({host::midiEvent(0, kNoteOn, kKickKey, kFullVelocity)});
        };
        const int64_t frames = render::stream(*instance, writer, plan);
        writer.finish();
        report(options, settings, path, frames, 1);
    }
}

// Cheap checks come first: names, preset folder and options are settled before the module is
// loaded for a render, and the preset is read before any output is opened.
int run(Options options) {
    // One name alone is the output unless it names a module.
    if (!options.list && options.output.empty() && !render::looksLikeModule(options.module)) {
        // The parser fills MODULE first, so "tundrix-render groove.wav" arrives with groove.wav as
        // the module and no output. The swap leaves the module empty, and chooseModule then gets
        // no name to go by.
        std::swap(options.module, options.output);
    }
    if (!options.list && options.output.empty()) throw UsageError("OUTPUT is required");
    render::checkPresetFolder(options.presetFolder);
    const std::string module = render::chooseModule(options.module);
    // Listing needs the descriptor alone, so it returns before the options for a render are
    // checked.
    if (options.list) {
        render::printParameterList(render::Tundrix(module).descriptor, stdout);
        return 0;
    }
    const Settings settings = check(options);
    render::Tundrix tundrix(module);
    render::PresetChunk preset;
    if (!options.preset.empty()) preset = render::readPreset(options.preset, options.presetFolder);
    // A null pointer stands for "no preset" in prepare, which then turns Ghost off.
    const render::PresetChunk* chosen = options.preset.empty() ? nullptr : &preset;
    // Installed just before the output is opened. Until here a signal ends the process at once,
    // with no partial file to remove; from here on it has to unwind through the writer.
    render::stopOnSignals();
    if (options.oneShots) {
        renderOneShots(tundrix, options, settings, chosen);
    } else if (!options.midi.empty()) {
        renderMidi(tundrix, options, settings, chosen);
    } else {
        renderPattern(tundrix, options, settings, chosen);
    }
    return 0;
}

// The number of single-letter edits from one name to the other.
size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the edit-distance table is enough. Before pass i, row[j] is the distance from the
    // first i - 1 letters of a to the first j of b; the starting row is the distance from an empty
    // name, which is j insertions.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The cheapest of dropping a letter, adding one, or matching or replacing one.
            // diagonal holds the value that row[j - 1] had before this pass overwrote it. Two
            // swapped letters cost two edits, so "--bmp" is 2 away from "--bpm".
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// What the command line holds that no option takes: the first unknown
// option, with the known one it is closest to, or else the first extra word.
std::string unexpected(const CLI::App& app, const std::vector<std::string>& extras) {
    for (const std::string& extra : extras) {
        // Plain words and a lone "-", which means standard output, are not options; they are left
        // for the message at the end.
        if (extra.size() < 2 || extra[0] != '-') continue;
        // The value is cut off first, or "--bmp=124" would be compared with its four extra
        // characters.
        const std::string typed = extra.substr(0, extra.find('='));
        std::string closest;
        size_t best = 3;  // at most two edits away
        for (const CLI::Option* option : app.get_options()) {
            std::vector<std::string> names;
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
            for (const std::string& name : option->get_snames()) names.push_back("-" + name);
            for (const std::string& name : names) {
                const size_t distance = editDistance(typed, name);
                // Strictly less, so among equally close names the first one registered is
                // suggested.
                if (distance < best) best = distance, closest = name;
            }
        }
        return "there is no option " + typed + (closest.empty() ? "" : "; did you mean " + closest + "?");
    }
    return extras.empty() ? "more names than it takes"
                          : "\"" + extras.front() + "\" is one name more than it takes (MODULE and OUTPUT)";
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app{"", "tundrix-render"};
    // Removes CLI11's own help option, whose generated text would take the place of kHelp.
    app.set_help_flag();
    app.add_flag("-h,--help", options.help);
    app.set_version_flag("--version", "tundrix-render " TUNDRIX_VERSION);
    // Neither name is marked as required here, because --list needs no output and a single name
    // may be either one; run sorts that out.
    app.add_option("MODULE", options.module);
    app.add_option("OUTPUT", options.output);
    auto* bars = app.add_option("--bars", options.bars);
    auto* seconds = app.add_option("--seconds", options.seconds);
    auto* bpm = app.add_option("--bpm", options.bpm);
    auto* start = app.add_option("--start", options.start);
    app.add_option("-r,--rate", options.rate);
    // An option bound to a vector would otherwise keep taking the words after it, so that "--set
    // kick=1 out.wav" swallowed the output name. The same holds for --model.
    app.add_option("--set", options.settings)->allow_extra_args(false);
    app.add_option("--preset", options.preset);
    app.add_option("--presets", options.presetFolder);
    auto* midi = app.add_option("--midi", options.midi);
    auto* toEnd = app.add_flag("--to-end-of-track", options.toEndOfTrack);
    auto* oneShots = app.add_flag("--one-shots", options.oneShots);
    auto* models = app.add_option("--model", options.models)->allow_extra_args(false);
    // The exclamation mark makes --no-tail the negated form, which stores false in the same
    // variable.
    auto* tail = app.add_flag("--tail,!--no-tail", options.tail);
    auto* outputs = app.add_option("--output", options.outputs)->check(CLI::IsMember({"main", "key", "all"}));
    app.add_option("--format", options.format);
    app.add_option("-b,--depth", options.depth);
    app.add_flag("--no-dither", options.noDither);
    app.add_flag("-n,--no-clobber", options.noClobber);
    app.add_flag("--list", options.list);
    app.add_flag("-q,--quiet", options.quiet);
    // Exclusions count options given on the command line and not defaults, so the default true of
    // tail does not clash with --one-shots. run relies on these rules: it tests for one-shots,
    // then MIDI, without looking for both.
    midi->excludes(bars)->excludes(bpm)->excludes(start)->excludes(oneShots)->excludes(seconds);
    oneShots->excludes(bars)->excludes(bpm)->excludes(start)->excludes(outputs)->excludes(seconds)->excludes(tail);
    seconds->excludes(bars);
    models->needs(oneShots);
    toEnd->needs(midi);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& version) {
        // CLI11 reports --version by an exception; exit prints the text and gives status 0.
        return app.exit(version);
    } catch (const CLI::ExtrasError&) {
        // ExtrasError is a ParseError too and has to be caught first, to get the message that
        // suggests a close option name.
        std::fprintf(stderr, "tundrix-render: %s (--help tells more)\n", unexpected(app, app.remaining()).c_str());
        return 2;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "tundrix-render: %s (--help tells more)\n", error.what());
        return 2;
    }
    // An ordinary flag, seen once parsing has succeeded, so a command line with --help and an
    // unknown option reports the option.
    if (options.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    try {
        return run(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tundrix-render: %s (--help tells more)\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        // A signal may also end a render by failing what it interrupted (a
        // read from a pipe): the signal is what the user sees.
        if (render::interrupted == 0) {
            std::fprintf(stderr, "tundrix-render: %s\n", error.what());
            return 1;
        }
    }
    // Reached when a signal was recorded, whether it surfaced as Interrupted or as another error.
    // Leaving run has already destroyed the writer and the instance, and the message has to come
    // now because endBySignal does not return.
    const render::Interrupted stop(render::interrupted);
    std::fprintf(stderr, "tundrix-render: %s: %s\n", stop.what(),
                 options.output == "-" ? "standard output ends early" : "nothing written");
    render::endBySignal(stop.signal);
}
