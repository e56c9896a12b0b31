#pragma once
// TUNDRIX: a kick-drum instrument with a step clock, a lookahead limiter on
// the main pair and a side-chain key on the second pair.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/FourCharCode.h"
#include "core/Plugin.h"
#include "instrument/EditorMeters.h"
#include "instrument/KickVoice.h"
#include "instrument/Limiter.h"
#include "instrument/LimiterRest.h"
#include "instrument/Smoother.h"
#include "instrument/StepClock.h"
#include "instrument/VoiceBank.h"

namespace tundrix {

// The host's identifier of the plug-in, 'Tdrx'.
constexpr int32_t kUniqueId = mpc::fourCharCode('T', 'd', 'r', 'x');

// Parameter indices: the signal processing reads parameters by these.
enum Param : int32_t {
    kLevel = 0,
    kKick = 1,
    kGhost = 2,
    kClock = 3,
    kPattern = 4,
    kTune = 5,
    kDecay = 6,
    kClick = 7,
    kDrive = 8,
    kKeyLevel = 9,
    kKeyKind = 10,
    kThreshold = 11,
    kCeiling = 12,
    kRelease = 13,
    kSwing = 14,
    kAudition = 15,
    kStep1 = 16,
    kNumParams = 32,
};

// The output buses, in the order the constructor declares them.
enum Bus : int32_t { kMainBus = 0, kKeyBus = 1 };

constexpr int kNumSteps = 16;
constexpr int kSineTableSize = 2048;
constexpr int64_t kNoStep = std::numeric_limits<int64_t>::min();
// Below this many quarter notes every position's step has a 64-bit number.
constexpr double kSurelyFits = 1099511627776.0;  // 2^40

// A value formed from one parameter cell, formed again only when the bits
// of the cell change; the cell itself is still read at every use.
struct CellCache {
    uint32_t bits = 0;
    float value = 0.0f;
    bool filled = false;
};

// The limiter's coefficients and the cells and rate they were formed from.
struct LimiterSettingsCache {
    uint32_t bits[3] = {};
    double sampleRate = 0.0;
    bool filled = false;
    LimiterCoefficients coefficients;
};

// What the step clock holds for the duration of one block.
struct ClockBlock {
    bool autoClockActive;
    double clockTempo;
    double increment;  // quarter notes per sample at clockTempo
};

class TUNDRIX final : public mpc::Plugin {
public:
    TUNDRIX();

    void prepare(double sampleRate, int32_t maxBlockLength) override;
    void reset() override;
    void process(const mpc::ProcessContext& context) override;

    // Hit sources and the voice bank.
    void triggerKick(float velocity);
    // count samples (1..kBankBlock) of the bank, Drive read once for them.
    void renderVoiceBlock(float* kick, float* pulse, int count);
    VoiceOutput renderVoices();
    // At the top of every block: the host's position taken where it has
    // one, and the step forgotten while the clock does not run.
    void followHostPosition(const mpc::ProcessContext& context, bool clockRuns);
    // The block's clock: a stopped one reads neither its tempo nor its
    // increment, which is formed again only when the tempo or the rate
    // changed.
    ClockBlock clockBlock(const mpc::ProcessContext& context, bool clockRuns);
    // Advances the clock by one sample; true when a hit starts there.
    bool clockTick(const ClockBlock& block, float swingPercent);
    // Whether a hit starts on the step the clock has just entered.
    bool enterStep(const StepLocation& where);

    double dspSampleRate = 44100.0;
    bool rateUsable = true;  // the voices can run at dspSampleRate
    double clockPosition = 0.0;
    int64_t lastStep = kNoStep;
    ClickNoise noiseState;
    uint32_t voiceCounter = 0;
    bool triggerLatch = false;
    VoiceBank voices;
    float sineTable[kSineTableSize + 1] = {};
    float keyDelay[kLookahead] = {};
    int32_t keyDelayIndex = 0;
    // The key delay was seen to hold only +0 and has not been written since.
    bool keyDelayKnownSilent = false;
    Limiter limiter;
    LimiterRest limiterRest;
    Smoother levelGain;
    Smoother keyLevelGain;
    Smoother mainGate;
    VoiceTiming voiceTiming = voiceTimingFor(44100.0);
    // Set once an advance leaves the smoother's bits as they were: it then
    // stands still until its target changes.
    bool levelGainResting = false;
    bool keyLevelGainResting = false;
    bool mainGateResting = false;
    EditorMeters meters;
    // The channels of both output buses, as a silent block reports them.
    uint32_t bothBuses = 0;

private:
    // While an editor shows the meters: one stretch's W1 reduction and key peak.
    void publishMeters(const float* key, int32_t count);
    float plain(Param index) const { return getParameterPlain(index); }
    // The plain value through a cache on the cell's bits, then make applied.
    template <typename Make>
    float cachedPlain(Param index, CellCache& cache, Make make) {
        const float normalized = paramValues[static_cast<size_t>(index)]->load(std::memory_order_relaxed);
        uint32_t bits;
        std::memcpy(&bits, &normalized, sizeof bits);
        if (!cache.filled || bits != cache.bits) {
            cache.value = make(params[static_cast<size_t>(index)].toPlain(normalized));
            cache.bits = bits;
            cache.filled = true;
        }
        return cache.value;
    }
    float driveGainNow() { return cachedPlain(kDrive, driveCache, driveGain); }
    bool keyIsKickNow() {
        return cachedPlain(kKeyKind, keyKindCache, [](float plain) { return lroundf(plain) == 0 ? 1.0f : 0.0f; }) !=
               0.0f;
    }
    float swingNow() {
        return cachedPlain(kSwing, swingCache, [](float plain) { return plain; });
    }
    // The coefficients of the W1 cells; changed tells whether they differ
    // from the last call's.
    const LimiterCoefficients& limiterSettingsNow(bool& changed);
    void setTarget(Smoother& smoother, bool& resting, float target);
    CellCache driveCache;
    CellCache keyKindCache;
    CellCache swingCache;
    CellCache ghostCache;
    CellCache clockCache;
    CellCache auditionCache;
    // The clock increment and the tempo and rate it was formed from.
    double incrementTempo = -1.0;
    double incrementRate = 0.0;
    double incrementCached = 0.0;
    CellCache levelCache;
    CellCache keyLevelCache;
    LimiterSettingsCache limiterCache;
    // The limiter holds limiterCache's coefficients.
    bool limiterHoldsCache = false;
    // The gain targets, the limiter's coefficients, Auto Clock and the Trigger latch were
    // formed from the cells as they stood when cellWriteCount() was
    // cellWritesSeen.
    bool blockCellsCurrent = false;
    uint32_t cellWritesSeen = 0;
    bool clockSwitchOn = false;  // the Auto Clock cell, read with the others
    void readBlockCells();
    bool silentBlock(const mpc::ProcessContext& context, bool clockRuns) const;
    bool keyDelayHoldsSilence();
    void restBlock(const mpc::ProcessContext& context);
    void glideThroughRest(int32_t frames);
    void anyBlock(const mpc::ProcessContext& context);
    void soundBlock(const mpc::ProcessContext& context, bool clockRuns, bool silent);
    bool isOn(Param index) const { return plain(index) >= 0.5f; }
    // The same through a cache on the cell's bits, for the per-block reads.
    bool isOnNow(Param index, CellCache& cache) {
        return cachedPlain(index, cache, [](float plain) { return plain >= 0.5f ? 1.0f : 0.0f; }) != 0.0f;
    }
    int32_t choiceIndex(Param index) const { return static_cast<int32_t>(lroundf(plain(index))); }
    float levelTarget();
    float keyLevelTarget();
    float gateTarget();
    void silenceVoices();
};

// Run at every block, so kept where process can inline it.
inline void TUNDRIX::followHostPosition(const mpc::ProcessContext& context, bool clockRuns) {
    // A position whose step has no 64-bit number counts as no position.
    if (context.ppqValid && (std::fabs(context.ppqPosition) < kSurelyFits || stepFits(context.ppqPosition))) {
        clockPosition = context.ppqPosition;
    }
    if (!clockRuns) lastStep = kNoStep;
}

// Called at every sample while the clock runs, so kept where the renderer
// can inline it.
inline bool TUNDRIX::clockTick(const ClockBlock& block, float swingPercent) {
    if (!block.autoClockActive) return false;
    StepLocation where;
    // Out of the step range the clock neither fires nor moves.
    if (!locateStep(clockPosition, swingPercent, where)) return false;
    const bool starts = where.step != lastStep && enterStep(where);
    clockPosition += block.increment;
    return starts;
}

inline void TUNDRIX::renderVoiceBlock(float* kick, float* pulse, int count) {
    if (!voices.anyActive()) {
        for (int n = 0; n < count; ++n) kick[n] = 0.0f;
        for (int n = 0; n < count; ++n) pulse[n] = 0.0f;
        return;
    }
    renderBankBlock(voices, noiseState, sineTable, driveGainNow(), voiceTiming, kick, pulse, count);
}

// One sample of the bank.
inline VoiceOutput TUNDRIX::renderVoices() {
    VoiceOutput out;
    renderVoiceBlock(&out.kick, &out.pulse, 1);
    return out;
}

}  // namespace tundrix
