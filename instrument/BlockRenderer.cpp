// prepare, reset and process: the signal side of TUNDRIX.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "instrument/TUNDRIX.h"
#include "instrument/ZeroFill.h"

namespace tundrix {

namespace {

// Turns the parameter cells, MIDI events and clock into up to four output channels: the kick after
// its gain, the limiter and the mute gate on the first two, and the delayed, clipped key signal on
// the other two. prepare stores the sample rate and ends in reset, and process then runs once per
// block, writing silence if the rate is unusable. A block first picks up changed cells, then the
// clock, then either rests or renders in chunks of up to kLookahead samples. The resting flags and
// limiterRest carry from block to block what may be skipped, so code that disturbs a smoother, the
// limiter or the key ring must clear the matching one.
constexpr float kSmoothingSeconds = 0.005f;
constexpr float kKeyClip = 0.95f;
constexpr int kNumOutputs = 4;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kAllNotesOff = 123;
constexpr float kVelocityScale = 127.0f;

// The factor 0.05 is 1/20, the amplitude rule: 0 dB gives 1 and -20 dB gives 0.1.
float dbToGain(float db) {
    return powf(10.0f, 0.05f * db);
}

// Below one sample per second, beyond single precision, or not a number, the
// rate cannot drive the voices.
bool usableSampleRate(double sampleRate) {
    // NaN fails both comparisons, so it needs no test of its own.
    return sampleRate >= 1.0 && sampleRate <= static_cast<double>(std::numeric_limits<float>::max());
}

inline void writeSilence(const mpc::ProcessContext& context) {
    float* const* const outputs = context.outputs;
    const int32_t frames = context.numFrames;
    if (outputs == nullptr || frames < 1) return;
    if (context.numOutputs >= kNumOutputs && (frames & 15) == 0 && outputs[0] != nullptr && outputs[1] != nullptr &&
        outputs[2] != nullptr && outputs[3] != nullptr) {
        fillZerosFourBySixteen(outputs, frames);
        return;
    }
    fillZeros(outputs, std::min(context.numOutputs, kNumOutputs), frames);
}

// Whether a main channel shares samples with a key channel, whose stores
// come after the main pair's.
bool mainMeetsKey(const mpc::ProcessContext& context) {
    if (context.outputs == nullptr || context.numOutputs < 3) return false;
    const int32_t keys = std::min(context.numOutputs, kNumOutputs);
    for (int32_t m = 0; m < 2; ++m) {
        const float* main = context.outputs[m];
        if (main == nullptr) continue;
        for (int32_t k = 2; k < keys; ++k) {
            const float* key = context.outputs[k];
            if (key != nullptr && main < key + context.numFrames && key < main + context.numFrames) return true;
        }
    }
    return false;
}

}  // namespace

float TUNDRIX::levelTarget() {
    return cachedPlain(kLevel, levelCache, dbToGain);
}
float TUNDRIX::keyLevelTarget() {
    return cachedPlain(kKeyLevel, keyLevelCache, dbToGain);
}
// Ghost on mutes the main pair only, since the key signal does not pass through this gate.
float TUNDRIX::gateTarget() {
    return isOnNow(kGhost, ghostCache) ? 0.0f : 1.0f;
}

// Recomputes the coefficients only when a cell or the sample rate differs from the cached ones,
// and reports that through changed. The order of cells must match the arguments of
// limiterCoefficients.
const LimiterCoefficients& TUNDRIX::limiterSettingsNow(bool& changed) {
    const Param cells[3] = {kThreshold, kCeiling, kRelease};
    LimiterSettingsCache& cache = limiterCache;
    float normalized[3];
    bool same = cache.filled && cache.sampleRate == dspSampleRate;
    for (int k = 0; k < 3; ++k) {
        normalized[k] = paramValues[static_cast<size_t>(cells[k])]->load(std::memory_order_relaxed);
        uint32_t bits;
        std::memcpy(&bits, &normalized[k], sizeof bits);
        // Bits are compared rather than floats, so that a NaN would match itself instead of
        // forcing a recompute each time. The loop runs on after a mismatch because all three
        // stored patterns must be brought up to date.
        same = same && bits == cache.bits[k];
        cache.bits[k] = bits;
    }
    changed = !same;
    if (!same) {
        const auto plainOf = [&](int k) { return params[static_cast<size_t>(cells[k])].toPlain(normalized[k]); };
        cache.coefficients = limiterCoefficients(plainOf(0), plainOf(1), plainOf(2), dspSampleRate);
        cache.sampleRate = dspSampleRate;
        cache.filled = true;
    }
    return cache.coefficients;
}

// Only clears the resting flag, never sets it: an unchanged target leaves a smoother at rest.
void TUNDRIX::setTarget(Smoother& smoother, bool& resting, float target) {
    if (std::memcmp(&target, &smoother.target, sizeof target) != 0) resting = false;
    smoother.target = target;
}

// The block's gain targets, limiter coefficients and Auto Clock switch.
void TUNDRIX::readBlockCells() {
    setTarget(levelGain, levelGainResting, levelTarget());
    setTarget(keyLevelGain, keyLevelGainResting, keyLevelTarget());
    setTarget(mainGate, mainGateResting, gateTarget());
    bool settingsChanged = false;
    const LimiterCoefficients& coefficients = limiterSettingsNow(settingsChanged);
    // After a reset the limiter is new while the cache may still be valid, so limiterHoldsCache
    // forces the coefficients in even when no setting changed.
    if (settingsChanged || !limiterHoldsCache) {
        // The limiter is woken before applyCoefficients, while it still holds the coefficients it
        // rested under.
        if (!sameCoefficients(limiter, coefficients)) wake(limiterRest, limiter);
        applyCoefficients(limiter, coefficients);
        limiterHoldsCache = true;
    }
    clockSwitchOn = isOnNow(kClock, clockCache);
}

void TUNDRIX::prepare(double sampleRate, int32_t) {
    dspSampleRate = sampleRate;
    rateUsable = usableSampleRate(sampleRate);
    fillSineTable(sineTable);
    float coeff = 1.0f;
    if (rateUsable) {
        voiceTiming = voiceTimingFor(sampleRate);
        const float c = kSmoothingSeconds * static_cast<float>(sampleRate);
        if (c > 1.0f) coeff = 1.0f - expf(-1.0f / c);
    }
    levelGain.coeff = coeff;
    keyLevelGain.coeff = coeff;
    mainGate.coeff = coeff;
    reset();
}

void TUNDRIX::reset() {
    voices = VoiceBank{};
    voiceCounter = 0;
    noiseState = ClickNoise{};
    limiter = Limiter{};
    limiterHoldsCache = false;
    // Makes the next process read the cells even if none has been written since.
    blockCellsCurrent = false;
    std::fill(std::begin(keyDelay), std::end(keyDelay), 0.0f);
    keyDelayIndex = 0;
    keyDelayKnownSilent = false;
    clockPosition = 0.0;
    lastStep = kNoStep;
    // Takes the switch as it stands, so an Audition already on does not start a kick in the first
    // block.
    triggerLatch = isOn(kAudition);
    // The gains start at their targets instead of gliding there from old values.
    settle(levelGain, levelTarget());
    settle(keyLevelGain, keyLevelTarget());
    settle(mainGate, gateTarget());
    levelGainResting = false;
    keyLevelGainResting = false;
    mainGateResting = false;
    limiterRest = LimiterRest{};
}

// Nothing can sound in this block: no voice, no clock, and no event that
// would start a hit before the block ends. The kick is then +0 at every sample.
bool TUNDRIX::silentBlock(const mpc::ProcessContext& context, bool clockRuns) const {
    if (clockRuns) return false;
    if (voices.anyActive()) return false;
    for (int32_t k = 0; k < context.numEvents; ++k) {
        const mpc::MidiMessage& event = context.events[k];
        // Events are taken in list order, so none from here on is reached.
        if (event.frame >= context.numFrames) break;
        if ((event.status & 0xF0) == kNoteOn && event.data2 != 0) return false;
    }
    return true;
}

// Scans the ring only until it is found silent, then remembers that. process drops the answer
// before it writes to the ring again; restBlock moves only the index, so the answer holds.
bool TUNDRIX::keyDelayHoldsSilence() {
    if (!keyDelayKnownSilent) keyDelayKnownSilent = allPositiveZero(keyDelay, kLookahead);
    return keyDelayKnownSilent;
}

// The smoothers over frames of a rest, until all three stand still.
void TUNDRIX::glideThroughRest(int32_t frames) {
    for (int32_t j = 0; j < frames; ++j) {
        advanceUnlessResting(levelGain, levelGainResting);
        advanceUnlessResting(keyLevelGain, keyLevelGainResting);
        advanceUnlessResting(mainGate, mainGateResting);
        if (levelGainResting && keyLevelGainResting && mainGateResting) break;
    }
}

// A silent block with the limiter at rest and the key delay all +0: every
// output sample is +0, and only the smoothers and the ring positions move.
__attribute__((always_inline)) inline void TUNDRIX::restBlock(const mpc::ProcessContext& context) {
    skipSilence(limiterRest, context.numFrames);
    if (meters.open.load(std::memory_order_acquire) != 0) publishMeters(nullptr, 0);
    keyDelayIndex = (keyDelayIndex + context.numFrames) & (kLookahead - 1);
    if (!(levelGainResting && keyLevelGainResting && mainGateResting)) glideThroughRest(context.numFrames);
    writeSilence(context);
    silentChannels |= bothBuses;
}

void TUNDRIX::publishMeters(const float* key, int32_t count) {
    float peak = 0.0f;
    for (int32_t j = 0; j < count; ++j) peak = std::max(peak, std::fabs(key[j]));
    raiseMeter(meters.keyPeakBits, peak);
    raiseMeter(meters.reductionBits, std::max(0.0f, 1.0f - limiter.gain));
    meters.hits.store(voiceCounter, std::memory_order_relaxed);
    meters.step.store(lastStep == kNoStep ? -1 : static_cast<int32_t>(lastStep & (kNumSteps - 1)),
                      std::memory_order_relaxed);
}

void TUNDRIX::process(const mpc::ProcessContext& context) {
    // What anyBlock would find a rest, told from what it would look at: no
    // cell written, no clock, no event, no voice, the limiter and the key
    // delay resting. Most blocks of an idle instrument end here.
    if (blockCellsCurrent && rateUsable && cellWriteCount() == cellWritesSeen && !(clockSwitchOn && context.playing) &&
        context.numEvents == 0 && context.numFrames > 0 && !voices.anyActive() && limiterRest.resting &&
        keyDelayKnownSilent) {
        followHostPosition(context, false);
        restBlock(context);
        return;
    }
    anyBlock(context);
}

__attribute__((noinline)) void TUNDRIX::anyBlock(const mpc::ProcessContext& context) {
    if (!rateUsable) {
        writeSilence(context);
        silentChannels |= bothBuses;
        return;
    }
    // With no cell written since the last block, all of this would find
    // what it found then.
    const uint32_t writes = cellWriteCount();
    const bool cellsWritten = !blockCellsCurrent || writes != cellWritesSeen;
    cellWritesSeen = writes;
    blockCellsCurrent = true;
    if (cellsWritten) readBlockCells();
    const bool clockRuns = clockSwitchOn && context.playing;
    followHostPosition(context, clockRuns);
    if (cellsWritten) {
        const bool triggerOn = isOnNow(kAudition, auditionCache);
        if (triggerOn != triggerLatch) {
            triggerLatch = triggerOn;
            triggerKick(1.0f);
        }
    }
    if (context.numFrames < 1) return;

    const bool silent = silentBlock(context, clockRuns);
    if (silent && limiterRest.resting && keyDelayHoldsSilence()) {
        restBlock(context);
        return;
    }
    soundBlock(context, clockRuns, silent);
}

// Kept out of process, so that a rest block pays for none of its frame.
__attribute__((noinline)) void TUNDRIX::soundBlock(const mpc::ProcessContext& context, bool clockRuns, bool silent) {
    const ClockBlock clock = clockBlock(context, clockRuns);
    wake(limiterRest, limiter);
    keyDelayKnownSilent = false;
    // Ghost holds the gate shut for the whole block: the main pair is the
    // limiter's clamped, finite output times zero.
    if (mainGate.current == 0.0f && mainGate.target == 0.0f && !mainMeetsKey(context)) reportSilentBus(kMainBus);

    float mainIn[kLookahead];
    float limited[kLookahead];
    float key[kLookahead];
    float gate[kLookahead];
    float kick[kLookahead];
    float pulse[kLookahead];
    int32_t cursor = 0;
    for (int32_t start = 0; start < context.numFrames; start += kLookahead) {
        const int32_t n = std::min(kLookahead, context.numFrames - start);

        // The bank runs in stretches between the samples where a hit starts
        // or the voices are silenced; Drive, Swing and Key Signal are read
        // once per stretch of up to 64 samples.
        int32_t rendered = 0;
        const auto renderUpTo = [&](int32_t j) {
            if (j > rendered) renderVoiceBlock(kick + rendered, pulse + rendered, j - rendered);
            rendered = j;
        };
        const bool eventsHere = cursor < context.numEvents && context.events[cursor].frame < start + n;
        if (clock.autoClockActive || eventsHere) {
            const float swing = clock.autoClockActive ? swingNow() : 0.0f;
            for (int32_t j = 0; j < n; ++j) {
                while (cursor < context.numEvents && context.events[cursor].frame <= start + j) {
                    const mpc::MidiMessage& event = context.events[cursor];
                    const uint8_t kind = event.status & 0xF0;
                    if (kind == kNoteOn && event.data2 != 0 && !clock.autoClockActive) {
                        renderUpTo(j);
                        triggerKick(static_cast<float>(event.data2) / kVelocityScale);
                    } else if (kind == kControlChange && (event.data1 == kAllSoundOff || event.data1 == kAllNotesOff)) {
                        renderUpTo(j);
                        silenceVoices();
                    }
                    ++cursor;
                }
                if (clockTick(clock, swing)) {
                    renderUpTo(j);
                    triggerKick(1.0f);
                }
            }
        }
        renderUpTo(n);

        const float* const keySource = keyIsKickNow() ? kick : pulse;
        if (levelGainResting && keyLevelGainResting && mainGateResting) {
            const float level = levelGain.current;
            const float keyLevel = keyLevelGain.current;
            for (int32_t j = 0; j < n; ++j) mainIn[j] = kick[j] * level;
            // The ring's n positions from keyDelayIndex on, in at most two runs.
            const int32_t first = std::min(n, kLookahead - keyDelayIndex);
            for (int32_t j = 0; j < first; ++j) {
                const float old = keyDelay[keyDelayIndex + j];
                keyDelay[keyDelayIndex + j] = keySource[j] * keyLevel;
                key[j] = std::clamp(old, -kKeyClip, kKeyClip);
            }
            for (int32_t j = first; j < n; ++j) {
                const float old = keyDelay[j - first];
                keyDelay[j - first] = keySource[j] * keyLevel;
                key[j] = std::clamp(old, -kKeyClip, kKeyClip);
            }
            keyDelayIndex = (keyDelayIndex + n) & (kLookahead - 1);
            std::fill(gate, gate + n, mainGate.current);
        } else {
            for (int32_t j = 0; j < n; ++j) {
                advanceUnlessResting(levelGain, levelGainResting);
                mainIn[j] = kick[j] * levelGain.current;

                advanceUnlessResting(keyLevelGain, keyLevelGainResting);
                const float old = keyDelay[keyDelayIndex];
                keyDelay[keyDelayIndex] = keySource[j] * keyLevelGain.current;
                keyDelayIndex = (keyDelayIndex + 1) & (kLookahead - 1);
                key[j] = std::clamp(old, -kKeyClip, kKeyClip);

                advanceUnlessResting(mainGate, mainGateResting);
                gate[j] = mainGate.current;
            }
        }

        if (silent) {
            limitSilence(limiterRest, limiter, mainIn, limited, n);
        } else {
            limitSound(limiterRest, limiter, mainIn, limited, n);
        }
        if (meters.open.load(std::memory_order_acquire) != 0) publishMeters(key, n);

        if (context.outputs == nullptr) continue;
        float* const mainLeft = context.numOutputs >= 1 ? context.outputs[0] : nullptr;
        float* const mainRight = context.numOutputs >= 2 ? context.outputs[1] : nullptr;
        float* const keyLeft = context.numOutputs >= 3 ? context.outputs[2] : nullptr;
        float* const keyRight = context.numOutputs >= 4 ? context.outputs[3] : nullptr;
        // With all four channels, one pass and no copy calls, which small
        // blocks would pay for; the stores keep the channel order, should
        // the host hand one buffer twice.
        if (mainLeft != nullptr && mainRight != nullptr && keyLeft != nullptr && keyRight != nullptr) {
            for (int32_t j = 0; j < n; ++j) {
                const float out = gate[j] * limited[j];
                mainLeft[start + j] = out;
                mainRight[start + j] = out;
                keyLeft[start + j] = key[j];
                keyRight[start + j] = key[j];
            }
            continue;
        }
        for (int32_t j = 0; j < n; ++j) limited[j] = gate[j] * limited[j];
        // A channel the host left without a buffer is skipped.
        if (mainLeft != nullptr) std::copy(limited, limited + n, mainLeft + start);
        if (mainRight != nullptr) std::copy(limited, limited + n, mainRight + start);
        if (keyLeft != nullptr) std::copy(key, key + n, keyLeft + start);
        if (keyRight != nullptr) std::copy(key, key + n, keyRight + start);
    }
}

}  // namespace tundrix
