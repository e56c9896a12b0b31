// Renders random host sessions through two builds of the module side by side
// and compares every output sample bit for bit. A change meant to keep the
// sound is proven by finding no difference over many sessions.
//
//   tundrix-compare MODULE_A MODULE_B [--sessions N] [--seed S] [--first K] [--jobs J] [--verbose]
//
// Session K of seed S is the same on every machine and in every run, so the
// first difference reported can be replayed alone with --first K --sessions 1.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VendorRequests.h"
#include "tools/host/EventList.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

namespace {

// splitmix64: the same stream everywhere, unlike the standard distributions.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        // The state moves by a fixed odd step and wraps modulo 2^64; only the copy z is mixed, so
        // the sequence of states depends on the seed alone.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // Both ends are included: between(1, 2000) is 1 + below(2000), so 1 to 2000. high must not lie
    // below low, and high - low + 1 must fit in an int32_t.
    int32_t between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(below(static_cast<uint32_t>(high - low + 1)));
    }
    // The top 53 bits over 2^53, exact in a double, so the result can be 0 but stays below 1.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Takes one draw whatever p is, so changing a probability leaves the number of draws made here
    // as it was.
    bool chance(double p) { return unit() < p; }
    // Spread evenly over the octaves from 1 to high.
    int32_t logBetween1(int32_t high) {
        // For high 4096, a draw of 0 gives 1 and a draw of 0.5 gives sqrt(4097), cut to 64. The +
        // 1.0 lets high itself come up; the line below catches rounding at either end.
        const int32_t value = static_cast<int32_t>(std::exp(unit() * std::log(static_cast<double>(high) + 1.0)));
        return value < 1 ? 1 : (value > high ? high : value);
    }

private:
    uint64_t state;
};

// The multiplier is odd and the steps after it are reversible, so two session numbers of one run
// seed never get the same session seed. Session 0 starts from the plain seed, and the first output
// is dropped.
uint64_t sessionSeed(uint64_t seed, uint64_t session) {
    Random mix(seed ^ (session * 0xD1B54A32D192ED03ull));
    mix.next();
    return mix.next();
}

// Both instances see the same host: one transport, one answer to each request.
mpc::VstTimeInfo hostTime{};
// What the callback hands out. Pair::process refills it from hostTime before each module's turn,
// so one module's writes into it do not reach the other.
mpc::VstTimeInfo blockTime{};
// Outlives a session, so Session::setUp sets it anew each time.
bool hostAnswersTime = true;

// Serves both instances and ignores which one asks. Requests other than version and time get 0,
// and so does the time request in a session whose host withholds it.
intptr_t hostCallback(mpc::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == mpc::audioMasterVersion) return mpc::kVstVersion;
    if (opcode == mpc::audioMasterGetTime) return hostAnswersTime ? reinterpret_cast<intptr_t>(&blockTime) : 0;
    return 0;
}

// changed starts true, so the first block announces the transport; renderBlock clears it after
// each block. samplePos counts every rendered frame, even while stopped, whereas ppq moves only
// while playing.
struct Transport {
    bool playing = false;
    bool changed = true;
    double tempo = 120.0;
    double ppq = 0.0;
    double samplePos = 0.0;
    int32_t extraFlags = 0;  // which of the optional fields the host fills
};

// Also the mask that cuts random bits down to the three optional fields, so that the playing and
// changed flags come from the transport alone.
constexpr int32_t kAllTransportFields = mpc::kVstPpqPosValid | mpc::kVstTempoValid | mpc::kVstTimeSigValid;

// Writes hostTime only; the modules see it once Pair::process has copied it to blockTime. It has
// to run after the last change to the transport and before the block.
void publish(const Transport& transport, double rate) {
    hostTime = {};
    hostTime.samplePos = transport.samplePos;
    hostTime.sampleRate = rate;
    hostTime.ppqPos = transport.ppq;
    hostTime.tempo = transport.tempo;
    hostTime.timeSigNumerator = 4;
    hostTime.timeSigDenominator = 4;
    hostTime.flags = transport.extraFlags | (transport.playing ? mpc::kVstTransportPlaying : 0) |
                     (transport.changed ? mpc::kVstTransportChanged : 0);
}

// Labels, plain numbers and awkward spellings, sent to any parameter whether or not they suit it.
// randomText picks by the array's size, so adding or removing an entry changes what existing seeds
// play.
const char* const kTexts[] = {"On",           "Off",       "Kick", "Pulse", "808 Deep", "909 Snap", "Custom 16",
                              "Four Floor",   "Half Time", "",     "abc",   "0",        "1",        "-0",
                              "0.5",          " 12 ",      "1e3",  "-1e9",  "nan",      "inf",      "-inf",
                              "808 Soft Sub", "Eighths",   "100%"};

std::string randomText(Random& random) {
    if (random.chance(0.5)) return kTexts[random.below(sizeof kTexts / sizeof kTexts[0])];
    char text[32];
    // Numbers run from -100 up to 1200, with none to three decimals.
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random.below(4)), random.unit() * 1300.0 - 100.0);
    return text;
}

// Seven of the twelve cases are chosen edge values; the other five give an even spread from 0 to
// 1.
float randomNormalized(Random& random) {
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
            // Negative zero equals 0.0f in a comparison of values but not of bits, and bits are
            // what sameParameter compares.
            return -0.0f;
        case 5:
            // Below the smallest normal float, about 1.18e-38, so it arrives as a subnormal.
            return 1e-40f;
        case 6:
            // NaN comes about once in 120 values: one case in twelve, then one time in ten.
            return random.chance(0.1) ? std::nanf("") : 0.25f;
        default:
            return static_cast<float>(random.unit());
    }
}

// Filled by the check that fails and left alone by those that pass, so it means something only
// after a method has returned false.
struct Difference {
    std::string what;
};

// Holds one instance of each module and gives both the same requests, the first module first in
// each loop. Each method returns true while the two agree; on a mismatch it describes it in diff
// and returns false, which ends the session.
class Pair {
public:
    Pair(const host::Module& a, const host::Module& b)
        : instances{host::Instance(a, &hostCallback), host::Instance(b, &hostCallback)} {
        for (int m = 0; m < 2; ++m) {
            effects[m] = instances[m].effect;
            // Opened only where there is an effect record; a missing one is left for ok() to
            // report.
            if (effects[m] != nullptr) instances[m].call(mpc::effOpen);
        }
    }
    // effects holds pointers taken from this object's own instances, so a copy would refer to the
    // wrong ones.
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    // Must be true before another method is called, since they use the effect records without
    // checking them.
    bool ok() const { return effects[0] != nullptr && effects[1] != nullptr; }

    // The same request to both; a different answer is a difference.
    bool both(Difference& diff, const char* name, int32_t opcode, int32_t index = 0, intptr_t value = 0,
              float option = 0.0f) {
        // The pointer argument is always null here; requests that carry data have methods of their
        // own.
        const intptr_t ra = instances[0].call(opcode, index, value, nullptr, option);
        const intptr_t rb = instances[1].call(opcode, index, value, nullptr, option);
        if (ra == rb) return true;
        diff.what = std::string(name) + " answered " + std::to_string(ra) + " and " + std::to_string(rb);
        return false;
    }

    bool setParameter(Difference& diff, int32_t index, float value) {
        // The call returns nothing, so a difference can only show in the value read back.
        for (mpc::EffectRecord* effect : effects) effect->setParameter(effect, index, value);
        return sameParameter(diff, index);
    }

    bool setText(Difference& diff, int32_t index, const std::string& text) {
        intptr_t answers[2];
        for (int m = 0; m < 2; ++m) {
            // The request takes a writable, zero-terminated buffer. Each module gets a fresh one,
            // so the second still reads the original text if the first writes into its own.
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back('\0');
            answers[m] = instances[m].call(mpc::effString2Parameter, index, 0, buffer.data());
        }
        if (answers[0] != answers[1]) {
            diff.what = "effString2Parameter \"" + text + "\" answered differently";
            return false;
        }
        return sameParameter(diff, index);
    }

    bool sameParameter(Difference& diff, int32_t index) {
        const float va = effects[0]->getParameter(effects[0], index);
        const float vb = effects[1]->getParameter(effects[1], index);
        // Compares bits, not values: 0.0 and -0.0 count as different, while two NaNs with the same
        // bits count as the same.
        if (std::memcmp(&va, &vb, sizeof va) == 0) return true;
        char text[96];
        // Nine significant digits are enough to tell any two different finite floats apart in the
        // message.
        std::snprintf(text, sizeof text, "parameter %d reads %.9g and %.9g", index, va, vb);
        diff.what = text;
        return false;
    }

    // Each instance keeps its own saved state; the two must be the same bytes.
    bool saveChunks(Difference& diff) {
        for (int m = 0; m < 2; ++m) {
            void* data = nullptr;
            const intptr_t size = instances[m].call(mpc::effGetChunk, 0, 0, &data);
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            // Copied before the next call. A null pointer or a size of 0 or less gives an empty
            // chunk.
            chunks[m].assign(bytes, bytes + (size > 0 && bytes != nullptr ? size : 0));
        }
        if (chunks[0] == chunks[1]) return true;
        diff.what = "saved states differ (" + std::to_string(chunks[0].size()) + " and " +
                    std::to_string(chunks[1].size()) + " bytes)";
        return false;
    }

    // Gives each module the bytes it saved itself. Only the answers are compared here; a
    // difference in the restored state itself shows in later blocks or in the parameter check that
    // ends the session.
    bool restoreChunks(Difference& diff, bool corrupt, uint32_t position, uint8_t byte) {
        intptr_t answers[2];
        for (int m = 0; m < 2; ++m) {
            std::vector<uint8_t> bytes = chunks[m];
            // The remainder keeps any position inside the chunk: position 1000 in 300 bytes
            // changes byte 100. The chunks are equal after a successful save, so both modules get
            // the same change.
            if (corrupt && !bytes.empty()) bytes[position % bytes.size()] = byte;
            answers[m] = instances[m].call(mpc::effSetChunk, 0, static_cast<intptr_t>(bytes.size()),
                                           bytes.empty() ? nullptr : bytes.data());
        }
        if (answers[0] == answers[1]) return true;
        diff.what = "effSetChunk answered differently";
        return false;
    }

    // The family's bulk write of plain values, which also asks for a reset;
    // change picks which of the current values are replaced and by what.
    template <typename Change>
    bool writePlainValues(Difference& diff, Change change) {
        // The first module's values are the base for both, so the second is given the same bytes
        // even where its own values differ.
        std::vector<float> values = instances[0].plainValues();
        if (values.size() != instances[1].plainValues().size()) {
            diff.what = "the bulk reads differ in length";
            return false;
        }
        // Called once for each value, not once for each module, so its random draws are shared by
        // both.
        for (float& value : values) change(value);
        const int32_t count = static_cast<int32_t>(values.size());
        std::vector<unsigned char> bytes(sizeof count + values.size() * sizeof(float));
        std::memcpy(bytes.data(), &count, sizeof count);
        if (!values.empty()) std::memcpy(bytes.data() + sizeof count, values.data(), values.size() * sizeof(float));
        intptr_t answers[2];
        for (int m = 0; m < 2; ++m) {
            // Each module gets its own copy, so that what one writes into the request cannot reach
            // the other.
            std::vector<unsigned char> copy = bytes;
            answers[m] =
                instances[m].call(mpc::effVendorSpecific, mpc::kSdkToolsRequest, mpc::kSetPlainValues, copy.data());
        }
        if (answers[0] != answers[1]) {
            diff.what = "the bulk write answered differently";
            return false;
        }
        // One write can move every parameter, so all are read back and not only the replaced ones.
        for (int32_t p = 0; p < numParams(); ++p) {
            if (!sameParameter(diff, p)) return false;
        }
        return true;
    }

    bool sendMidi(Difference& diff, const std::vector<mpc::VstMidiEvent>& events) {
        // No call is made for an empty list, so the modules see no event request before such a
        // block.
        if (events.empty()) return true;
        if (instances[0].sendMidi(events) == instances[1].sendMidi(events)) return true;
        diff.what = "effProcessEvents answered differently";
        return false;
    }

    // One block through both, on output buffers filled with the same litter;
    // the channels in nullChannels (a bit each) get no buffer.
    bool process(Difference& diff, int32_t frames, float litter, uint32_t nullChannels) {
        const int32_t channels = effects[0]->numOutputs;
        if (effects[1]->numOutputs != channels) {
            diff.what = "the modules have different output counts";
            return false;
        }
        for (int m = 0; m < 2; ++m) {
            // Where a module leaves a sample unwritten the litter stays, which shows up against a
            // module that does write there.
            buffers[m].assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), litter));
            std::vector<float*> pointers;
            for (std::vector<float>& channel : buffers[m]) {
                // pointers.size() is the number of the channel being added: a mask of 5, binary
                // 101, withholds the buffers of channels 0 and 2. Those keep their litter on both
                // sides and so compare equal.
                const bool none = (nullChannels >> pointers.size() & 1u) != 0;
                pointers.push_back(none ? nullptr : channel.data());
            }
            // Renewed inside the loop, so that the second module does not see what the first wrote
            // into the time record.
            blockTime = hostTime;
            effects[m]->processReplacing(effects[m], nullptr, pointers.data(), frames);
        }
        for (int32_t c = 0; c < channels; ++c) {
            const std::vector<float>& a = buffers[0][static_cast<size_t>(c)];
            const std::vector<float>& b = buffers[1][static_cast<size_t>(c)];
            // The whole channel is compared at once, and only one that differs is searched sample
            // by sample. The report names the first differing frame of the lowest differing
            // channel, which need not be the earliest frame of the block.
            if (std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0) continue;
            for (int32_t i = 0; i < frames; ++i) {
                uint32_t ba, bb;
                std::memcpy(&ba, &a[static_cast<size_t>(i)], 4);
                std::memcpy(&bb, &b[static_cast<size_t>(i)], 4);
                // Bits again, as for parameters, so the sign of a zero or the payload of a NaN
                // counts.
                if (ba == bb) continue;
                char text[160];
                std::snprintf(text, sizeof text,
                              "channel %d frame %d of %d: %.9g (0x%08" PRIx32 ") and %.9g (0x%08" PRIx32 ")", c, i,
                              frames, a[static_cast<size_t>(i)], ba, b[static_cast<size_t>(i)], bb);
                diff.what = text;
                return false;
            }
        }
        return true;
    }

    // The first module's count stands for both.
    int32_t numParams() const { return effects[0]->numParams; }

private:
    host::Instance instances[2];
    mpc::EffectRecord* effects[2] = {nullptr, nullptr};
    // Empty until saveChunks runs; a later save replaces them.
    std::vector<uint8_t> chunks[2];
    std::vector<std::vector<float>> buffers[2];
};

// 44100 and 48000 stand twice, so each comes up in 2 of 11 draws.
const double kRates[] = {8000.0,  11025.0, 22050.0, 32000.0, 44100.0, 44100.0,
                         48000.0, 48000.0, 88200.0, 96000.0, 192000.0};

constexpr int32_t kTrigger = 15;  // the parameter whose every change of state fires a hit

// What goes on while no note comes.
constexpr int32_t kQuietChanges = 1;  // parameters change now and then
constexpr int32_t kQuietMidi = 2;     // messages that start nothing
constexpr int32_t kStillPlaying = 3;  // the transport keeps its state

// block stays -1 when the session matched and also when the difference came during set-up, before
// the first block.
struct SessionResult {
    bool same = true;
    int64_t block = -1;
    int64_t frames = 0;
    std::string what;
};

// Plays one session: setUp, then betweenBlocks and renderBlock in turn until a budget is used up,
// then a last look at every parameter. All choices come from one random stream in a fixed order,
// so an added, removed or moved draw changes everything after it for existing seeds. A step that
// returns false has left its reason in diff.
class Session {
public:
    // Keeps a reference, so the pair must outlive the session. It should be freshly made, since
    // setUp does not undo earlier parameters or state.
    Session(uint64_t seed, Pair& pair, bool verbose) : random(seed), pair(pair), verbose(verbose) {}

    SessionResult run() {
        SessionResult result;
        if (!setUp()) return fail(result);
        // The number of blocks is bounded both by audio time and by calls.
        frameBudget = static_cast<int64_t>(rate * (0.5 + random.unit() * 4.0));
        // Between 2 and 601 blocks, or up to 4001 in a fifth of the sessions; this is what ends a
        // session of very short blocks.
        blockBudget = 2 + random.below(random.chance(0.2) ? 4000 : 600);
        // A silence under way is played to its end even past both budgets, so that the wake-up
        // after it is tested. A failing step leaves the loop before the increment, so block still
        // names the block it happened in.
        for (block = 0; silentBlocks > 0 || (block < blockBudget && renderedFrames < frameBudget); ++block) {
            if (!betweenBlocks() || !renderBlock()) return fail(result);
        }
        // Catches values that differ without having been set one by one, for instance after a
        // restored state or a program selection.
        for (int32_t p = 0; p < pair.numParams(); ++p) {
            if (!pair.sameParameter(diff, p)) return fail(result);
        }
        result.frames = renderedFrames;
        return result;
    }

private:
    SessionResult fail(SessionResult& result) {
        result.same = false;
        result.block = block;
        result.frames = renderedFrames;
        result.what = diff.what;
        return result;
    }

    // Both arguments are doubles, so a format may use only floating-point conversions; whole
    // numbers are printed with %.0f. Arguments a format does not use are ignored by printf.
    void note(const char* format, double a = 0.0, double b = 0.0) {
        if (!verbose) return;
        std::printf("  block %" PRId64 ": ", block);
        std::printf(format, a, b);
        std::printf("\n");
    }

    bool setUp() {
        // One session in ten takes any whole rate from 8000 to 200000, the others one from the
        // table.
        rate =
            random.chance(0.1) ? 8000.0 + random.below(192001) : kRates[random.below(sizeof kRates / sizeof kRates[0])];
        // Spread over octaves, so blocks of a few frames are tested about as often as blocks of
        // thousands.
        maxBlock = random.logBetween1(4096);
        hostAnswersTime = !random.chance(0.08);
        // A mask from 1 to 15, so at least one of channels 0 to 3 goes without a buffer for the
        // whole session.
        nullChannels = random.chance(0.05) ? 1 + random.below(15) : 0;
        transport = Transport{};
        transport.playing = random.chance(0.5);
        transport.tempo = randomTempo();
        transport.ppq = random.chance(0.5) ? 0.0 : random.unit() * 64.0;
        transport.extraFlags = random.chance(0.9) ? kAllTransportFields
                                                  : static_cast<int32_t>(random.below(1 << 14)) & kAllTransportFields;
        if (verbose) {
            std::printf("  rate %.0f, blocks up to %d, host %s time, %s at %.2f BPM, channels without buffer 0x%x\n",
                        rate, maxBlock, hostAnswersTime ? "gives" : "withholds",
                        transport.playing ? "playing" : "stopped", transport.tempo, nullChannels);
        }
        // These changes reach the modules before rate, block size and mains on, as when a host
        // sets a plug-in up before starting it. Two sessions in five make none, the others 0 to
        // 23.
        const int32_t presets = random.chance(0.6) ? static_cast<int32_t>(random.below(24)) : 0;
        for (int32_t i = 0; i < presets; ++i) {
            if (!changeParameter()) return false;
        }
        // The rates are whole numbers no larger than 200000, which a float holds exactly, so this
        // is the same rate the time record reports.
        if (!pair.both(diff, "effSetSampleRate", mpc::effSetSampleRate, 0, 0, static_cast<float>(rate))) return false;
        if (!pair.both(diff, "effSetBlockSize", mpc::effSetBlockSize, 0, maxBlock)) return false;
        // Some hosts never switch the mains on: the first block prepares.
        if (random.chance(0.9) && !pair.both(diff, "effMainsChanged", mpc::effMainsChanged, 0, 1)) return false;
        return true;
    }

    // Two of the six cases fall to the usual range of 60 to 240; the others reach from 1 up to
    // 2000.
    double randomTempo() {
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

    bool changeParameter(bool mayTrigger = true) {
        int32_t index =
            random.chance(0.1) ? kTrigger : static_cast<int32_t>(random.below(static_cast<uint32_t>(pair.numParams())));
        // Moved to parameter 0 and not drawn again, so the number of draws stays the same either
        // way.
        if (index == kTrigger && !mayTrigger) index = 0;
        if (random.chance(0.3)) {
            const std::string text = randomText(random);
            // Printed directly, because note takes only numbers.
            if (verbose) std::printf("  block %" PRId64 ": parameter %d text \"%s\"\n", block, index, text.c_str());
            return pair.setText(diff, index, text);
        }
        const float value = randomNormalized(random);
        note("parameter %.0f = %.9g", index, value);
        return pair.setParameter(diff, index, value);
    }

    // What a host may do between two blocks.
    bool betweenBlocks() {
        // The count drops before the block is rendered. A silence of 3 set at block 10 covers
        // blocks 10, 11 and 12; at block 13 the count reaches 0 and a note may come.
        if (silentBlocks > 0) {
            --silentBlocks;
            if (silentBlocks == 0) {
                // Something to hear right after the silence, and time to hear it.
                wakeUp = random.chance(0.6);
                // Both budgets are raised, since either one alone would end the session: at 44100
                // Hz at least 22050 more frames, and up to 20 more blocks.
                frameBudget = std::max(frameBudget, renderedFrames + static_cast<int64_t>(rate * 0.5));
                blockBudget = std::max(blockBudget, block + 20);
            }
            // The trigger parameter is let through only rarely, because changing it can fire a hit
            // and break the silence.
            if (silenceKind == kQuietChanges && random.chance(0.05)) return changeParameter(random.chance(0.02));
            if (silenceKind != kStillPlaying) transport.playing = false;
            return true;
        }
        if (random.chance(0.006)) {
            // A long stretch with no note: the voices die out, and the rest
            // of the block must come out as the full path makes it.
            const double seconds = random.chance(0.7) ? 0.2 + random.unit() * 1.8 : 2.0 + random.unit() * 7.0;
            // One second at 44100 Hz in blocks of 512 is 86.1 blocks, rounded up to 87. The cap
            // keeps tiny blocks from taking too many calls, and it makes their silence shorter in
            // time.
            silentBlocks = static_cast<int32_t>(std::fmin(3000.0, std::ceil(rate * seconds / maxBlock)));
            // Kind 0 has no name of its own: the transport is stopped and nothing else happens.
            silenceKind = static_cast<int32_t>(random.below(4));
            note("silence for %.0f blocks, kind %.0f", silentBlocks, silenceKind);
            if (silenceKind != kStillPlaying) {
                // Read before playing is cleared: only a transport that was running has changed by
                // being stopped.
                transport.changed = transport.playing;
                transport.playing = false;
            }
            return true;
        }
        // Three blocks in four bring no change; the others bring 1 to 3, or now and then up to 12.
        const uint32_t changes = random.chance(0.25) ? 1 + random.below(random.chance(0.1) ? 12 : 3) : 0;
        for (uint32_t i = 0; i < changes; ++i) {
            if (!changeParameter()) return false;
        }
        if (random.chance(0.01)) {
            transport.playing = !transport.playing;
            // Goes out with the next block and is cleared by renderBlock after it.
            transport.changed = true;
            note(transport.playing ? "transport starts" : "transport stops");
        }
        if (random.chance(0.01)) {
            // Mostly somewhere from 0 to 256 quarter notes; the occasional shift by 8 can put the
            // position before zero.
            transport.ppq = random.chance(0.3) ? 0.0 : random.unit() * 256.0 - (random.chance(0.1) ? 8.0 : 0.0);
            transport.changed = true;
            note("transport jumps to %.4f", transport.ppq);
        }
        if (random.chance(0.01)) {
            transport.tempo = randomTempo();
            note("tempo %.4f", transport.tempo);
        }
        if (random.chance(0.003)) {
            transport.extraFlags = static_cast<int32_t>(random.below(1 << 14)) & kAllTransportFields;
            note("transport fields %.0f", transport.extraFlags);
        }
        if (random.chance(0.005)) {
            note("state saved");
            if (!pair.saveChunks(diff)) return false;
            // Until this is set, the test below stops at its first operand and takes no draw for a
            // restore.
            savedChunks = true;
        }
        if (savedChunks && random.chance(0.005)) {
            const bool corrupt = random.chance(0.2);
            note(corrupt ? "state restored, one byte changed" : "state restored");
            // Position and byte are drawn even when the state is restored unchanged, so the stream
            // after this point does not depend on corrupt.
            const uint32_t position = random.below(1u << 20);
            const uint8_t byte = static_cast<uint8_t>(random.below(256));
            if (!pair.restoreChunks(diff, corrupt, position, byte)) return false;
        }
        if (random.chance(0.003)) {
            note("plain values written in bulk");
            auto change = [this](float& value) {
                // About three values in ten are replaced by something from -100 to 1200, whatever
                // range the parameter has; the rest are written back as read.
                if (random.chance(0.3)) value = static_cast<float>(random.unit() * 1300.0 - 100.0);
            };
            if (!pair.writePlainValues(diff, change)) return false;
        }
        if (random.chance(0.002)) {
            note("program 0 selected");
            if (!pair.both(diff, "effSetProgram", mpc::effSetProgram, 0, 0)) return false;
        }
        if (random.chance(0.002)) {
            // Mains off and on again, sometimes at a new rate or block size.
            note("mains off and on");
            // Rate and block size are changed only between mains off and mains on, so the modules
            // can prepare for them when switched on again.
            if (!pair.both(diff, "effMainsChanged", mpc::effMainsChanged, 0, 0)) return false;
            if (random.chance(0.5)) {
                // Also used for the time record and for advancing the beat position from the next
                // block on.
                rate = kRates[random.below(sizeof kRates / sizeof kRates[0])];
                if (!pair.both(diff, "effSetSampleRate", mpc::effSetSampleRate, 0, 0, static_cast<float>(rate)))
                    return false;
            }
            if (random.chance(0.5)) {
                maxBlock = random.logBetween1(4096);
                if (!pair.both(diff, "effSetBlockSize", mpc::effSetBlockSize, 0, maxBlock)) return false;
            }
            if (!pair.both(diff, "effMainsChanged", mpc::effMainsChanged, 0, 1)) return false;
        }
        return true;
    }

    // frames must be at least 1, since positions are drawn with below(frames), which divides by
    // it; renderBlock does not call this for an empty block.
    std::vector<mpc::VstMidiEvent> randomMidi(int32_t frames) {
        std::vector<mpc::VstMidiEvent> events;
        const bool harmlessOnly = silentBlocks > 0;
        if (wakeUp) {
            // Cleared only here, so if the block after a silence is empty the note waits for one
            // that has frames.
            wakeUp = false;
            note("a note after the silence");
            events.push_back(
                host::midiEvent(static_cast<int32_t>(random.below(static_cast<uint32_t>(frames))), 0x90, 36, 100));
        }
        if (harmlessOnly) {
            // Messages that start nothing: note-offs, zero-velocity note-ons, controllers, pitch bend.
            if (silenceKind != kQuietMidi || !random.chance(0.05)) return events;
            // Status and first data byte. The note-on is sent with velocity 0 below, which MIDI
            // treats as a note-off.
            const uint8_t kinds[][2] = {{0x80, 60}, {0x90, 60}, {0xB0, 120}, {0xB0, 123}, {0xB0, 1}, {0xE0, 64}};
            const uint8_t* kind = kinds[random.below(6)];
            const uint8_t channel = static_cast<uint8_t>(random.below(16));
            events.push_back(host::midiEvent(static_cast<int32_t>(random.below(static_cast<uint32_t>(frames))),
                                             static_cast<uint8_t>(kind[0] | channel), kind[1],
                                             kind[0] == 0x90 ? 0 : 64));
            return events;
        }
        // Short blocks come far more often in a second, so each gets a smaller chance of events.
        if (!random.chance(maxBlock < 64 ? 0.02 : 0.15)) return events;
        const uint32_t count = 1 + random.below(random.chance(0.1) ? 40 : 4);
        for (uint32_t i = 0; i < count; ++i) {
            const auto frame = static_cast<int32_t>(random.below(static_cast<uint32_t>(frames)));
            const uint8_t channel = static_cast<uint8_t>(random.below(16));
            // Kinds 0 to 5 keep the note-on set below, so six events in ten are note-ons, a few of
            // them with velocity 0.
            const uint32_t kind = random.below(10);
            uint8_t status = static_cast<uint8_t>(0x90 | channel);
            uint8_t data1 = static_cast<uint8_t>(random.below(128));
            uint8_t data2 = static_cast<uint8_t>(random.below(128));
            if (kind == 6) status = static_cast<uint8_t>(0x80 | channel);
            if (kind == 7) {
                status = static_cast<uint8_t>(0xB0 | channel);
                // The MIDI controllers for all sound off and all notes off.
                data1 = random.chance(0.5) ? 120 : 123;
            }
            if (kind == 8) status = static_cast<uint8_t>(0xB0 | channel);
            // Status bytes from 0xA0 to 0xFF: pressure, controllers, program changes, pitch bend
            // and system messages.
            if (kind == 9) status = static_cast<uint8_t>(0xA0 + 0x10 * random.below(6) + channel);
            events.push_back(host::midiEvent(frame, status, data1, data2));
        }
        // One list in five stays in the order drawn, so the modules also meet events that step
        // back in time.
        if (random.chance(0.8)) {
            for (size_t i = 1; i < events.size(); ++i) {
                // An insertion sort that swaps only on a strictly later frame, so events at the
                // same frame keep their order, which can decide what sounds.
                for (size_t j = i; j > 0 && events[j - 1].deltaFrames > events[j].deltaFrames; --j) {
                    std::swap(events[j - 1], events[j]);
                }
            }
        }
        return events;
    }

    bool renderBlock() {
        // Some hosts send empty blocks, to pass parameter changes on.
        const int32_t frames = random.chance(0.8) ? maxBlock : (random.chance(0.02) ? 0 : random.between(1, maxBlock));
        // The frame test comes first, so an empty block makes no events and takes no draws for
        // them.
        if (frames > 0 && !pair.sendMidi(diff, randomMidi(frames))) return false;
        publish(transport, rate);
        // Silence half the time, otherwise one value from -1 to 1 for the whole block.
        const float litter = random.chance(0.5) ? 0.0f : static_cast<float>(random.unit() * 2.0 - 1.0);
        if (!pair.process(diff, frames, litter, nullChannels)) {
            char where[96];
            std::snprintf(where, sizeof where, "block %" PRId64 " (%d frames, at frame %" PRId64 "): ", block, frames,
                          renderedFrames);
            diff.what = where + diff.what;
            return false;
        }
        renderedFrames += frames;
        // The module has now seen the change, so the flag must not go out again with the next
        // block.
        transport.changed = false;
        transport.samplePos += frames;
        // Quarter notes: 512 frames at 120 BPM and 44100 Hz add 512 * 120 / (60 * 44100), about
        // 0.0232.
        if (transport.playing) transport.ppq += frames * transport.tempo / (60.0 * rate);
        return true;
    }

    // The single source of every choice in the session.
    Random random;
    Pair& pair;
    bool verbose;
    Difference diff;
    double rate = 44100.0;
    int32_t maxBlock = 512;
    Transport transport;
    // Stays -1 through set-up, which is how notes and results mark that phase.
    int64_t block = -1;
    int64_t renderedFrames = 0;
    // Blocks of silence left, the one about to be rendered included.
    int32_t silentBlocks = 0;
    uint32_t nullChannels = 0;
    int32_t silenceKind = 0;
    bool wakeUp = false;
    int64_t frameBudget = 0;
    int64_t blockBudget = 0;
    bool savedChunks = false;
};

// The session running now, for the report of a crash; the handler runs on
// the thread that set them, after the stores.
volatile uint64_t crashSeed = 0;
volatile uint64_t crashSession = 0;

// Runs inside the signal handler, so it uses only write and a local buffer; printf may not be
// called there. The digits come out last first and are written backwards. The largest 64-bit value
// has 20 digits, and the do loop prints a single 0 for zero.
void writeNumber(uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 24);
    while (n > 0) {
        if (write(STDOUT_FILENO, &digits[--n], 1) != 1) return;
    }
}

// Limited to calls allowed in a signal handler. When standard output cannot be written it exits
// with 3 at once.
void reportCrash(int signal) {
    const char text[] = "CRASHED: session ";
    if (write(STDOUT_FILENO, text, sizeof text - 1) < 0) _exit(3);
    writeNumber(crashSession);
    const char seedText[] = " of seed ";
    if (write(STDOUT_FILENO, seedText, sizeof seedText - 1) < 0) _exit(3);
    writeNumber(crashSeed);
    const char end[] = ", replay it with --first and --sessions 1\n";
    if (write(STDOUT_FILENO, end, sizeof end - 1) < 0) _exit(3);
    // With the default action back, the raised signal ends the process as the crash would have.
    // runJobs then sees a child that did not exit normally and counts it as code 2.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

struct Run {
    uint64_t seed = 1;
    uint64_t first = 0;
    // The width of the range of numbers from first; with a stride above 1 fewer sessions are
    // played.
    uint64_t sessions = 100;
    uint64_t stride = 1;  // every stride-th session from first, for one of several jobs
    bool verbose = false;
};

// 0 when every session matched, 1 at the first difference, 2 when a module refused.
int runSessions(const host::Module& a, const host::Module& b, const Run& run, const char* program,
                int64_t& totalFrames) {
    for (uint64_t s = run.first; s < run.first + run.sessions; s += run.stride) {
        if (run.verbose) std::printf("session %" PRIu64 "\n", s);
        // Pushes out buffered lines before the session starts, since they would be lost if it
        // crashed.
        std::fflush(stdout);
        // Set before the pair is made, so that a crash while a module opens is reported under the
        // right session.
        crashSession = s;
        crashSeed = run.seed;
        Pair pair(a, b);
        if (!pair.ok()) {
            std::fprintf(stderr, "a module refused an instance\n");
            return 2;
        }
        Session session(sessionSeed(run.seed, s), pair, run.verbose);
        const SessionResult result = session.run();
        totalFrames += result.frames;
        if (!result.same) {
            std::printf("DIFFERENT: seed %" PRIu64 " session %" PRIu64 ": %s\n", run.seed, s, result.what.c_str());
            std::printf("replay: %s %s %s --seed %" PRIu64 " --first %" PRIu64 " --sessions 1 --verbose\n", program,
                        a.path().c_str(), b.path().c_str(), run.seed, s);
            // Needed in a child of runJobs, which leaves through _exit, where buffered output is
            // not written.
            std::fflush(stdout);
            return 1;
        }
    }
    return 0;
}

// Runs the sessions in jobs child processes, each taking every jobs-th one;
// the first child to find a difference ends the others.
int runJobs(const host::Module& a, const host::Module& b, const Run& run, uint64_t jobs, const char* program,
            int64_t& totalFrames) {
    std::vector<pid_t> children;
    std::vector<int> pipes;
    // Text still in the buffer would be copied into each child by fork and could be printed more
    // than once.
    std::fflush(stdout);
    // Never more children than sessions, so each has at least one to play.
    for (uint64_t j = 0; j < jobs && j < run.sessions; ++j) {
        int ends[2];
        if (pipe(ends) != 0) return 2;
        const pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            close(ends[0]);
            Run part = run;
            part.first = run.first + j;
            // Keeps the end of the range in place as the start moves. With first 10, sessions 10
            // and 4 jobs, child 1 starts at 11 with 9 left and plays 11, 15 and 19; child 3 plays
            // 13 and 17.
            part.sessions = run.sessions - j;
            part.stride = jobs;
            int64_t frames = 0;
            const int code = runSessions(a, b, part, program, frames);
            // A few bytes fit in the pipe's buffer, so the child can finish although the parent
            // reads only after all children have ended.
            if (write(ends[1], &frames, sizeof frames) != static_cast<ssize_t>(sizeof frames)) _exit(2);
            _exit(code);
        }
        // With the parent's write end closed, the read below returns end of file, and does not
        // block, for a child that died before writing.
        close(ends[1]);
        children.push_back(pid);
        pipes.push_back(ends[0]);
    }
    int result = 0;
    for (size_t left = children.size(); left > 0; --left) {
        int status = 0;
        const pid_t done = wait(&status);
        // A child ended by a signal has no exit code and counts as 2.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
        // Only the first failure sets the result, so the children stopped because of it, which
        // also come back as 2, do not replace its code.
        if (code != 0 && result == 0) {
            result = code;
            for (pid_t child : children) {
                if (child != done) kill(child, SIGTERM);
            }
        }
    }
    for (int fd : pipes) {
        int64_t frames = 0;
        // A child that ended before reporting adds nothing to the total.
        if (read(fd, &frames, sizeof frames) == static_cast<ssize_t>(sizeof frames)) totalFrames += frames;
        close(fd);
    }
    return result;
}

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr, "usage: %s MODULE_A MODULE_B [--sessions N] [--seed S] [--first K] [--jobs J] [--verbose]\n",
                 program);
    std::exit(2);
}

uint64_t number(const char* text, const char* program) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: 0x10 is 16 and 010 is
    // 8.
    const unsigned long long value = std::strtoull(text, &end, 0);
    // The whole argument must be a number: an empty one and 12x both end in the usage text.
    if (end == text || *end != '\0') usage(program);
    return value;
}

}  // namespace

// Reads the options, loads both modules, installs the crash handlers and then runs the sessions
// here or in child processes. The exit code is that of the run: 0 for no difference, 1 for a
// difference, 2 for a failure to run, which wrong usage and a module that does not load also give.
int main(int argc, char** argv) {
    std::vector<std::string> paths;
    Run run;
    uint64_t jobs = 1;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--verbose") {
            run.verbose = true;
        } else if ((arg == "--sessions" || arg == "--seed" || arg == "--first" || arg == "--jobs") && a + 1 < argc) {
            // The increment steps over the value. An option that stands last without one falls
            // through to the branch for unknown options and prints the usage.
            const uint64_t value = number(argv[++a], argv[0]);
            (arg == "--sessions" ? run.sessions
             : arg == "--seed"   ? run.seed
             : arg == "--first"  ? run.first
                                 : jobs) = value;
        } else if (arg.rfind("--", 0) == 0) {
            usage(argv[0]);
        } else {
            paths.push_back(arg);
        }
    }
    // With 0 jobs runJobs would start no child and return 0, which would read as a match.
    if (paths.size() != 2 || jobs == 0) usage(argv[0]);

    std::unique_ptr<host::Module> modules[2];
    try {
        // Loaded before any fork, so the children inherit the loaded modules and do not load them
        // again.
        for (int m = 0; m < 2; ++m) modules[m] = std::make_unique<host::Module>(paths[m]);
    } catch (const host::LoadError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }

    // Installed before the sessions run and inherited across fork, so a child reports its own
    // crash.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, reportCrash);
    int64_t totalFrames = 0;
    const int code = jobs == 1 ? runSessions(*modules[0], *modules[1], run, argv[0], totalFrames)
                               : runJobs(*modules[0], *modules[1], run, jobs, argv[0], totalFrames);
    if (code != 0) return code;
    // Reached only when the run returned 0; the frames are those one module rendered, not the sum
    // of both.
    std::printf("same: %" PRIu64 " sessions (seed %" PRIu64 ", from %" PRIu64 "), %" PRId64 " frames each way\n",
                run.sessions, run.seed, run.first, totalFrames);
    return 0;
}
