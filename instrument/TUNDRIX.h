#pragma once
// TUNDRIX: a kick-drum instrument with a step clock, a lookahead limiter on
// the main pair and a side-chain key on the second pair.

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/FourCharCode.h"
#include "core/Plugin.h"
#include "instrument/KickVoice.h"
#include "instrument/Limiter.h"
#include "instrument/Smoother.h"
#include "instrument/StepClock.h"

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

constexpr int kNumSteps = 16;
constexpr int kSineTableSize = 2048;
constexpr int64_t kNoStep = std::numeric_limits<int64_t>::min();

// What the step clock holds for the duration of one block.
struct ClockBlock {
    bool autoClockActive;
    double clockTempo;
};

class TUNDRIX final : public mpc::Plugin {
public:
    TUNDRIX();

    void prepare(double sampleRate, int32_t maxBlockLength) override;
    void reset() override;
    void process(const mpc::ProcessContext& context) override;

    // Hit sources and the voice bank.
    void triggerKick(float velocity);
    VoiceOutput renderVoices();
    ClockBlock beginClockBlock(const mpc::ProcessContext& context);
    void clockTick(const ClockBlock& block);

    double dspSampleRate = 44100.0;
    double clockPosition = 0.0;
    int64_t lastStep = kNoStep;
    uint32_t noiseState = kNoiseSeed;
    uint32_t voiceCounter = 0;
    bool triggerLatch = false;
    KickVoice voices[kNumVoices];
    float sineTable[kSineTableSize + 1] = {};
    float keyDelay[kLookahead] = {};
    int32_t keyDelayIndex = 0;
    Limiter limiter;
    Smoother levelGain;
    Smoother keyLevelGain;
    Smoother mainGate;
    VoiceTiming voiceTiming = voiceTimingFor(44100.0);

private:
    float plain(Param index) const { return getParameterPlain(index); }
    bool isOn(Param index) const { return plain(index) >= 0.5f; }
    int32_t choiceIndex(Param index) const { return static_cast<int32_t>(lroundf(plain(index))); }
    float levelTarget() const;
    float keyLevelTarget() const;
    float gateTarget() const;
    void silenceVoices();
};

}  // namespace tundrix
