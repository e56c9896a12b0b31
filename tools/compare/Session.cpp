/*
 * Plays one random host session through the pair. run() draws the set-up, then alternates
 * betweenBlocks(), which moves parameters, transport, states and mains, with renderBlock(), which
 * sends MIDI and processes, until the budgets are spent. A false from the pair travels up to
 * run(), where fail() turns it into the result. The draws share one random stream, so adding,
 * dropping or moving one changes what follows it for the same seed. silentBlocks, silenceKind and
 * wakeUp are set between blocks and tell randomMidi() what it may send into the next one.
 */
#include "tools/compare/Session.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace compare {

namespace {

// Half of all texts come from here: names, and numbers that parsers may read differently, with
// blanks, exponents, a negative zero, non-finite values or a percent sign.
const char* const kTexts[] = {"On",           "Off",       "Kick", "Pulse", "808 Deep", "909 Snap", "Custom 16",
                              "Four Floor",   "Half Time", "",     "abc",   "0",        "1",        "-0",
                              "0.5",          " 12 ",      "1e3",  "-1e9",  "nan",      "inf",      "-inf",
                              "808 Soft Sub", "Eighths",   "100%"};

// 44100 and 48000 stand twice, so each is drawn 2 times in 11 and the others once.
const double kRates[] = {8000.0,  11025.0, 22050.0, 32000.0, 44100.0, 44100.0,
                         48000.0, 48000.0, 88200.0, 96000.0, 192000.0};

constexpr int32_t kTrigger = 15;  // the parameter whose every change of state fires a hit

// What goes on while no note comes.
constexpr int32_t kQuietChanges = 1;  // parameters change now and then
constexpr int32_t kQuietMidi = 2;     // messages that start nothing
constexpr int32_t kStillPlaying = 3;  // the transport keeps its state

MidiEvent midiEvent(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    MidiEvent event;
    event.frame = frame;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    return event;
}

}  // namespace

// Multiplying by an odd constant modulo 2^64 keeps different session numbers different, so the
// sessions of one run start from different states. Session 0 starts from the seed itself.
uint64_t sessionSeed(uint64_t seed, uint64_t session) {
    Random mix(seed ^ (session * 0xD1B54A32D192ED03ull));
    mix.next();
    return mix.next();
}

std::string Session::randomText() {
    if (random.chance(0.5)) return kTexts[random.below(sizeof kTexts / sizeof kTexts[0])];
    // Values run from -100 to 1200 with at most three decimals, so the longest text, such as
    // -100.000, has eight characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random.below(4)), random.unit() * 1300.0 - 100.0);
    return text;
}

// Seven of the twelve cases are edge values: both ends, the middle, out of range (-1 to 2),
// negative zero, a subnormal, and a NaN about once in 120 draws. The rest spread evenly over 0 to
// 1.
float Session::randomNormalized() {
    switch (random.below(12)) {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f;
        case 2:
            return 0.5f;
        case 3:
            return static_cast<float>(random.unit() * 3.0 - 1.0);  // clamped by the plug-in
        case 4:
            return -0.0f;
        case 5:
            return 1e-40f;
        case 6:
            return random.chance(0.1) ? std::nanf("") : 0.25f;
        default:
            return static_cast<float>(random.unit());
    }
}

SessionResult Session::run() {
    SessionResult result;
    // A difference this early is reported with block still at -1.
    if (!setUp()) return fail(result);
    // The number of blocks is bounded both by audio time and by calls.
    frameBudget = static_cast<int64_t>(rate * (0.5 + random.unit() * 4.0));
    blockBudget = 2 + random.below(random.chance(0.2) ? 4000 : 600);
    // A silence under way outlasts both budgets, so that its end is always reached unless a
    // difference or an inexpressible block ends the session first.
    for (block = 0; silentBlocks > 0 || (block < blockBudget && renderedFrames < frameBudget); ++block) {
        if (!betweenBlocks() || !renderBlock()) return fail(result);
        if (pair.notExpressible()) {
            note("events or a transport one of the formats cannot express alike: the session ends");
            break;
        }
    }
    // Also done after a session cut short. A difference found here carries the block number at
    // which the loop stopped, not the block that caused it.
    for (int32_t p = 0; p < pair.parameterCount(); ++p) {
        if (!pair.sameParameter(p)) return fail(result);
    }
    result.frames = renderedFrames;
    return result;
}

SessionResult Session::fail(SessionResult& result) {
    result.same = false;
    result.block = block;
    result.frames = renderedFrames;
    result.what = pair.difference();
    return result;
}

// Both values reach printf as doubles, so a format must use %f or %g even for whole numbers. One
// that uses fewer than two is fine, as printf ignores the rest.
void Session::note(const char* format, double a, double b) {
    if (!verbose) return;
    std::printf("  block %" PRId64 ": ", block);
    std::printf(format, a, b);
    std::printf("\n");
}

bool Session::setUp() {
    rate = random.chance(0.1) ? 8000.0 + random.below(192001) : kRates[random.below(sizeof kRates / sizeof kRates[0])];
    maxBlock = random.logBetween1(4096);
    hostGivesTime = !random.chance(0.08);
    nullChannels = random.chance(0.05) ? 1 + random.below(15) : 0;
    transport = Transport{};
    transport.playing = random.chance(0.5);
    transport.tempo = randomTempo();
    transport.ppq = random.chance(0.5) ? 0.0 : random.unit() * 64.0;
    // One session in ten gets a random subset: the mask keeps three of the 14 drawn bits, each set
    // half the time.
    transport.fields =
        random.chance(0.9) ? kAllTransportFields : static_cast<int32_t>(random.below(1 << 14)) & kAllTransportFields;
    if (verbose) {
        std::printf("  rate %.0f, blocks up to %d, host %s time, %s at %.2f BPM, channels without buffer 0x%x\n", rate,
                    maxBlock, hostGivesTime ? "gives" : "withholds", transport.playing ? "playing" : "stopped",
                    transport.tempo, nullChannels);
    }
    // Up to 23 changes arrive before the modules are told a rate or block size. Verbose output
    // shows them under block -1.
    const int32_t presets = random.chance(0.6) ? static_cast<int32_t>(random.below(24)) : 0;
    for (int32_t i = 0; i < presets; ++i) {
        if (!changeParameter()) return false;
    }
    if (!pair.setSampleRate(rate)) return false;
    if (!pair.setBlockSize(maxBlock)) return false;
    // Some hosts never switch the mains on: the first block prepares.
    if (random.chance(0.9) && !pair.setActive(true)) return false;
    return true;
}

// No case gives less than 1 BPM, which the play-head jump relies on, as it divides by the tempo.
double Session::randomTempo() {
    switch (random.below(6)) {
        case 0:
            return 400.0;
        case 1:
            return 120.0;
        case 2:
            return 20.0 + random.unit() * 980.0;
        case 3:
            return static_cast<double>(random.between(1, 2000));
        default:
            return 60.0 + random.unit() * 180.0;
    }
}

bool Session::changeParameter(bool mayTrigger) {
    int32_t index = random.chance(0.1)
                        ? kTrigger
                        : static_cast<int32_t>(random.below(static_cast<uint32_t>(pair.parameterCount())));
    // During a silence the trigger would start a sound, so parameter 0 is changed in its place.
    if (index == kTrigger && !mayTrigger) index = 0;
    if (random.chance(0.3)) {
        const std::string text = randomText();
        if (verbose) std::printf("  block %" PRId64 ": parameter %d text \"%s\"\n", block, index, text.c_str());
        return pair.setParameterText(index, text);
    }
    const float value = randomNormalized();
    // Nine significant digits are enough to tell any two floats apart.
    note("parameter %.0f = %.9g", index, value);
    return pair.setParameter(index, value);
}

// What a host may do between two blocks.
bool Session::betweenBlocks() {
    // The count drops before the block is rendered. A silence of 3 renders its blocks with the
    // count at 3, 2 and 1, and the fourth block, at 0, may sound again. Until then nothing further
    // down happens: no jumps, saves or restarts.
    if (silentBlocks > 0) {
        --silentBlocks;
        if (silentBlocks == 0) {
            // Something to hear right after the silence, and time to hear it.
            wakeUp = random.chance(0.6);
            frameBudget = std::max(frameBudget, renderedFrames + static_cast<int64_t>(rate * 0.5));
            // Both budgets must rise, since either one ends the loop, and a long silence may have
            // used them up.
            blockBudget = std::max(blockBudget, block + 20);
        }
        if (silenceKind == kQuietChanges && random.chance(0.05)) return changeParameter(random.chance(0.02));
        if (silenceKind != kStillPlaying) transport.playing = false;
        return true;
    }
    if (random.chance(0.006)) {
        // A long stretch with no note: the voices die out, and the rest
        // of the block must come out as the full path makes it.
        const double seconds = random.chance(0.7) ? 0.2 + random.unit() * 1.8 : 2.0 + random.unit() * 7.0;
        // One second at 44100 Hz in blocks of 512 is 86.1, so 87 blocks. The cap shortens silences
        // in tiny blocks: at 48000 Hz and one frame a block, 3000 blocks last only 62.5 ms.
        silentBlocks = static_cast<int32_t>(std::fmin(3000.0, std::ceil(rate * seconds / maxBlock)));
        // Kind 0 has no constant: the transport stops and nothing else happens.
        silenceKind = static_cast<int32_t>(random.below(4));
        note("silence for %.0f blocks, kind %.0f", silentBlocks, silenceKind);
        if (silenceKind != kStillPlaying) {
            transport.changed = transport.playing;
            transport.playing = false;
        }
        return true;
    }
    const uint32_t changes = random.chance(0.25) ? 1 + random.below(random.chance(0.1) ? 12 : 3) : 0;
    for (uint32_t i = 0; i < changes; ++i) {
        if (!changeParameter()) return false;
    }
    if (random.chance(0.01)) {
        transport.playing = !transport.playing;
        transport.changed = true;
        note(transport.playing ? "transport starts" : "transport stops");
    }
    if (random.chance(0.01)) {
        // A host relocates its play-head: samplePos moves with the position,
        // by at least a few frames. Now and then it is nudged by a few
        // milliseconds, less than any host's rounding of its position.
        const double framesPerQuarter = 60.0 * rate / transport.tempo;
        const double from = transport.ppq;
        double frames = 0.0;
        if (random.chance(0.2)) {
            frames = std::ceil(rate * (0.001 + random.unit() * 0.009)) * (random.chance(0.5) ? -1.0 : 1.0);
            // The beat moves by just as much as the frames: at 120 BPM and 44100 Hz a quarter is
            // 22050 frames, so 441 frames are 0.02 quarters.
            transport.ppq += frames / framesPerQuarter;
        } else {
            // One jump in ten of those not going to 0 is shifted by -8 and may land before the
            // start of the song.
            transport.ppq = random.chance(0.3) ? 0.0 : random.unit() * 256.0 - (random.chance(0.1) ? 8.0 : 0.0);
            frames = std::round((transport.ppq - from) * framesPerQuarter);
            // A jump from 0 to 0 gives no frames and becomes 4, so samplePos moves even where the
            // beat does not.
            if (std::fabs(frames) < 4.0) frames = transport.ppq < from ? -4.0 : 4.0;
        }
        transport.samplePos += frames;
        transport.changed = true;
        note("transport jumps to %.4f, samplePos by %.0f", transport.ppq, frames);
    }
    if (random.chance(0.01)) {
        transport.tempo = randomTempo();
        note("tempo %.4f", transport.tempo);
    }
    if (random.chance(0.003)) {
        transport.fields = static_cast<int32_t>(random.below(1 << 14)) & kAllTransportFields;
        note("transport fields %.0f", transport.fields);
    }
    if (random.chance(0.005)) {
        note("state saved");
        if (!pair.saveStates()) return false;
        savedStates = true;
    }
    // There is nothing to restore before the first save. Position and byte are drawn even when not
    // corrupting, so that both cases use up the same number of draws.
    if (savedStates && random.chance(0.005)) {
        const bool corrupt = random.chance(0.2);
        note(corrupt ? "state restored, one byte changed" : "state restored");
        const uint32_t position = random.below(1u << 20);
        const uint8_t byte = static_cast<uint8_t>(random.below(256));
        if (!pair.restoreStates(corrupt, position, byte)) return false;
    }
    if (random.chance(0.003)) {
        note("plain values written in bulk");
        auto change = [this](float& value) {
            if (random.chance(0.3)) value = static_cast<float>(random.unit() * 1300.0 - 100.0);
        };
        if (!pair.writePlainValues(change)) return false;
    }
    if (random.chance(0.002)) {
        note("program 0 selected");
        if (!pair.selectProgram(0)) return false;
    }
    if (random.chance(0.002)) {
        // Mains off and on again, sometimes at a new rate or block size.
        note("mains off and on");
        // Rate and block size may change only while inactive, so both changes stay between the two
        // setActive calls. A session whose mains were never on is activated here for the first
        // time.
        if (!pair.setActive(false)) return false;
        if (random.chance(0.5)) {
            rate = kRates[random.below(sizeof kRates / sizeof kRates[0])];
            if (!pair.setSampleRate(rate)) return false;
        }
        if (random.chance(0.5)) {
            maxBlock = random.logBetween1(4096);
            if (!pair.setBlockSize(maxBlock)) return false;
        }
        if (!pair.setActive(true)) return false;
    }
    return true;
}

// frames must be at least 1, since event frames are drawn below it.
std::vector<MidiEvent> Session::randomMidi(int32_t frames) {
    std::vector<MidiEvent> events;
    const bool harmlessOnly = silentBlocks > 0;
    // An empty block does not get here, so the flag waits for the next block with frames. Random
    // events may still join this note.
    if (wakeUp) {
        wakeUp = false;
        note("a note after the silence");
        events.push_back(midiEvent(static_cast<int32_t>(random.below(static_cast<uint32_t>(frames))), 0x90, 36, 100));
    }
    if (harmlessOnly) {
        // Messages that start nothing: note-offs, zero-velocity note-ons, controllers, pitch bend.
        if (silenceKind != kQuietMidi || !random.chance(0.05)) return events;
        const uint8_t kinds[][2] = {{0x80, 60}, {0x90, 60}, {0xB0, 120}, {0xB0, 123}, {0xB0, 1}, {0xE0, 64}};
        // The 6 must match the number of rows in kinds.
        const uint8_t* kind = kinds[random.below(6)];
        const uint8_t channel = static_cast<uint8_t>(random.below(16));
        events.push_back(midiEvent(static_cast<int32_t>(random.below(static_cast<uint32_t>(frames))),
                                   static_cast<uint8_t>(kind[0] | channel), kind[1], kind[0] == 0x90 ? 0 : 64));
        return events;
    }
    // Small blocks come many more to the second, so each gets events less often.
    if (!random.chance(maxBlock < 64 ? 0.02 : 0.15)) return events;
    const uint32_t count = 1 + random.below(random.chance(0.1) ? 40 : 4);
    for (uint32_t i = 0; i < count; ++i) {
        const auto frame = static_cast<int32_t>(random.below(static_cast<uint32_t>(frames)));
        const uint8_t channel = static_cast<uint8_t>(random.below(16));
        // Kinds 0 to 5 stay note-ons, and a drawn velocity of 0 is among them.
        const uint32_t kind = random.below(10);
        uint8_t status = static_cast<uint8_t>(0x90 | channel);
        uint8_t data1 = static_cast<uint8_t>(random.below(128));
        uint8_t data2 = static_cast<uint8_t>(random.below(128));
        if (kind == 6) status = static_cast<uint8_t>(0x80 | channel);
        if (kind == 7) {
            status = static_cast<uint8_t>(0xB0 | channel);
            data1 = random.chance(0.5) ? 120 : 123;
        }
        if (kind == 8) status = static_cast<uint8_t>(0xB0 | channel);
        // Any status from 0xA0 up: a draw of 5 on channel 3 gives 0xF3, a system message. The
        // highest, 0xFF, still fits the byte.
        if (kind == 9) status = static_cast<uint8_t>(0xA0 + 0x10 * random.below(6) + channel);
        events.push_back(midiEvent(frame, status, data1, data2));
    }
    // One list in five keeps its drawn order, with frames going back and forth. The strict
    // comparison keeps events of one frame in their order, which matters where a note-on meets
    // controller 120 or 123.
    if (random.chance(0.8)) {
        for (size_t i = 1; i < events.size(); ++i) {
            for (size_t j = i; j > 0 && events[j - 1].frame > events[j].frame; --j) {
                std::swap(events[j - 1], events[j]);
            }
        }
    }
    return events;
}

bool Session::renderBlock() {
    // Some hosts send empty blocks, to pass parameter changes on.
    const int32_t frames = random.chance(0.8) ? maxBlock : (random.chance(0.02) ? 0 : random.between(1, maxBlock));
    if (frames > 0 && !pair.sendMidi(randomMidi(frames))) return false;
    // The block is neither processed nor counted, and run() ends the session on the same flag.
    if (pair.notExpressible()) return true;
    const float litter = random.chance(0.5) ? 0.0f : static_cast<float>(random.unit() * 2.0 - 1.0);
    if (!pair.process(frames, litter, nullChannels, hostGivesTime ? &transport : nullptr, rate)) {
        char where[96];
        std::snprintf(where, sizeof where, "block %" PRId64 " (%d frames, at frame %" PRId64 "): ", block, frames,
                      renderedFrames);
        // Only differences in a processed block get this prefix. renderedFrames has not moved yet,
        // so it names the block's first frame.
        pair.prefixDifference(where);
        return false;
    }
    renderedFrames += frames;
    transport.changed = false;
    // A stopped host holds its play-head, in samples as in beats.
    if (transport.playing) {
        // Moved only after the block, because the transport tells where a block begins. At 120 BPM
        // and 48000 Hz, 512 frames add 512 * 120 / 2880000, about 0.0213 quarters.
        transport.samplePos += frames;
        transport.ppq += frames * transport.tempo / (60.0 * rate);
    }
    return true;
}

}  // namespace compare
