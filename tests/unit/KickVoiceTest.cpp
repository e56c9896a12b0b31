// The kick voice on its own and the bank's rotation inside the instrument.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/FlushToZero.h"
#include "instrument/KickVoice.h"
#include "instrument/TUNDRIX.h"
#include "instrument/VoiceBank.h"

namespace {

using namespace tundrix;

constexpr double kRate = 44100.0;

// One voice with its own timing, sine table and noise, stepped through renderVoice without a bank
// or an instrument. The table is filled at construction; the voice sounds only after start().
struct VoiceRig {
    explicit VoiceRig(double rate = kRate) : timing(voiceTimingFor(rate)) { fillSineTable(table); }

    void start(int model, float tune = 0.0f, float decay = 100.0f, float click = 35.0f, float velocity = 1.0f) {
        startKick(voice, kickModels[model], HitSettings{tune, decay, click, velocity}, timing.sampleRate);
    }
    // Drive is given in percent here and turned into a gain before it reaches the renderer.
    VoiceOutput step(float drive = 12.0f) { return renderVoice(voice, noise, table, driveGain(drive), timing); }

    // The pitch the next sample advances the phase by, in Hz.
    double nextStepHz(float drive = 12.0f) {
        // Measuring renders one sample, so each call also moves the voice on. Phase counts cycles
        // from 0 up to 1: at 44.1 kHz, 140 Hz adds about 0.00317. A wrap makes the difference
        // negative, and adding 1 undoes it. This holds while a step is shorter than one cycle,
        // which the pitch ceiling ensures.
        const float before = voice.phase;
        step(drive);
        double delta = static_cast<double>(voice.phase) - before;
        if (delta < 0.0) delta += 1.0;
        return delta * timing.sampleRate;
    }

    VoiceTiming timing;
    // The extra entry at the end lets interpolation read the right-hand neighbour of the last
    // point.
    float table[kSineTableSize + 1];
    KickVoice voice;
    ClickNoise noise;
};

// Each way the bank can be run over a stretch without hits, by name.
struct BankPath {
    const char* name;
    // A plain function pointer, so lambdas without captures fit too. The float after the table is
    // the drive gain, not the percentage; the two float pointers receive count samples of kick and
    // pulse.
    void (*render)(tundrix::VoiceBank&, ClickNoise&, const float*, float, const VoiceTiming&, float*, float*, int);
};

std::vector<BankPath> bankPaths() {
    std::vector<BankPath> paths;
    // This path has to stay first: the hand-made state test takes entry 0 as the reference for the
    // others.
    paths.push_back(
        {"scalar per sample", [](tundrix::VoiceBank& bank, ClickNoise& noise, const float* table, float drive,
                                 const VoiceTiming& timing, float* kick, float* pulse, int count) {
             for (int n = 0; n < count; ++n) {
                 const VoiceOutput out = renderBankScalar(bank, noise, table, drive, timing);
                 kick[n] = out.kick;
                 pulse[n] = out.pulse;
             }
         }});
    paths.push_back({"scalar block", renderBankBlockScalar});
#if defined(TUNDRIX_BANK_LANES)
    // Present only in builds with lanes, so the list has two or three entries. The arrays of three
    // in the last test rely on that upper bound.
    paths.push_back({"lane block", renderBankBlockLanes});
#endif
    return paths;
}

TEST(KickVoice, SoftSubSweepsFrom140TowardsFiftyAndFallsSixtyDecibelsIn450ms) {
    mpc::FlushToZeroScope flushToZero;
    VoiceRig rig;
    rig.start(0);
    EXPECT_NEAR(rig.nextStepHz(), 140.0, 0.01);
    const int samples450ms = static_cast<int>(0.45 * kRate);
    // Together with the measured steps before and after, this makes 1 + 19843 + 1 = 19845 samples,
    // which is 450 ms. The envelope has then decayed to 0.001, or -60 dB.
    for (int n = 1; n < samples450ms - 1; ++n) rig.step();
    EXPECT_NEAR(rig.nextStepHz(), 50.0, 0.01);
    EXPECT_NEAR(rig.voice.ampEnv, 0.001, 0.00002);
    EXPECT_TRUE(rig.voice.active);
}

TEST(KickVoice, TuneScalesBaseAndSweepByAnOctaveEachWay) {
    // The expected ratio is 2 to the power of tune / 12, so 12 semitones either way double or
    // halve both the base pitch and the sweep.
    const struct {
        float tune;
        float ratio;
    } cases[] = {{-12.0f, 0.5f}, {0.0f, 1.0f}, {12.0f, 2.0f}};
    VoiceRig rig;
    for (int model = 0; model < kNumKickModels; ++model) {
        for (const auto& c : cases) {
            rig.start(model, c.tune);
            EXPECT_FLOAT_EQ(rig.voice.baseHz, kickModels[model].baseHz * c.ratio) << model << " " << c.tune;
            EXPECT_FLOAT_EQ(rig.voice.sweepHz, kickModels[model].sweepHz * c.ratio) << model << " " << c.tune;
        }
    }
}

TEST(KickVoice, FirstSampleOfEveryHitIsSilentOnBothSums) {
    mpc::FlushToZeroScope flushToZero;
    VoiceRig rig;
    for (int model = 0; model < kNumKickModels; ++model) {
        // Click and drive are at full, the case most likely to leak a first sample. At age 0 the
        // attack ramp and the pulse's rise are both 0, so nothing may come through; at age 1 both
        // have begun.
        rig.start(model, 0.0f, 100.0f, 100.0f, 1.0f);
        const VoiceOutput first = rig.step(100.0f);
        EXPECT_EQ(first.kick, 0.0f) << model;
        EXPECT_EQ(first.pulse, 0.0f) << model;
        const VoiceOutput second = rig.step(100.0f);
        EXPECT_NE(second.kick, 0.0f) << model;
        EXPECT_GT(second.pulse, 0.0f) << model;
    }
}

TEST(KickVoice, PulseIsATrapezoidRisingOver08msHeldTo10msAndEndingAt12ms) {
    mpc::FlushToZeroScope flushToZero;
    VoiceRig rig;
    // At half velocity the pulse's plateau is 0.65 x 0.5 = 0.325. The index into the vector equals
    // the voice's age in samples.
    rig.start(0, 0.0f, 100.0f, 35.0f, 0.5f);
    std::vector<float> pulse;
    for (int n = 0; n < 600; ++n) pulse.push_back(rig.step().pulse);
    const int rise = static_cast<int>(std::ceil(0.0008 * kRate));  // 36
    const int end = static_cast<int>(std::ceil(0.012 * kRate));    // 530
    // Sample 35 is still on the ramp at 35 / 35.28 of the height; sample 36 is the first on the
    // plateau.
    EXPECT_LT(pulse[rise - 1], 0.65f * 0.5f);
    EXPECT_FLOAT_EQ(pulse[rise], 0.65f * 0.5f);
    // Sample 441 is where the 2 ms fall begins: (529.2 - 441) / 88.2 = 1, so the pulse still has
    // its full height.
    EXPECT_FLOAT_EQ(pulse[static_cast<int>(0.010 * kRate)], 0.65f * 0.5f);
    // Sample 529 is the last with anything left, (529.2 - 529) / 88.2 or about 0.2 percent of the
    // height.
    EXPECT_GT(pulse[end - 1], 0.0f);
    EXPECT_EQ(pulse[end], 0.0f);
}

TEST(KickVoice, EveryModelStaysBelowTheSaturationBoundAtFullDrive) {
    mpc::FlushToZeroScope flushToZero;
    VoiceRig rig;
    for (int model = 0; model < kNumKickModels; ++model) {
        // Highest tune, longest decay, full click and full velocity; the loop below runs until the
        // voice ends itself.
        rig.start(model, 12.0f, 200.0f, 100.0f, 1.0f);
        float peak = 0.0f;
        while (rig.voice.active) peak = std::fmax(peak, std::fabs(rig.step(100.0f).kick));
        // The soft clip 0.7 v / (1 + 0.5 |v|) approaches 1.4 as v grows but never gets there. A
        // peak of 0.9 needs a driven signal of about 3.6.
        EXPECT_LT(peak, 1.4f) << model;
        EXPECT_GT(peak, 0.9f) << model;  // full drive does push it into the saturation
    }
}

// Drive multiplies the voice's signal by 1 + 0.04 per percent before the soft
// clip v / (1 + 0.5 |v|), weighted 0.7. The undriven output gives the signal
// back, so each sample of a driven hit is known.
TEST(KickVoice, DriveGainsTheSignalBeforeTheSoftClip) {
    const struct {
        float drive;
        double gain;
    } cases[] = {{12.0f, 1.48}, {25.0f, 2.0}, {50.0f, 3.0}, {100.0f, 5.0}};
    auto clip = [](double v) { return 0.7 * v / (1.0 + 0.5 * std::fabs(v)); };
    mpc::FlushToZeroScope flushToZero;
    for (const auto& c : cases) {
        // Drive changes only the output and not the voice's state, and both rigs start with the
        // same noise. The two voices therefore carry the same signal underneath, sample for
        // sample.
        VoiceRig undriven;
        VoiceRig driven;
        undriven.start(4, 0.0f, 100.0f, 100.0f, 0.8f);
        driven.start(4, 0.0f, 100.0f, 100.0f, 0.8f);
        for (int n = 0; n < 2000; ++n) {
            const double y = undriven.step(0.0f).kick / 0.7;
            // Inverts the soft clip: a signal of 1 gives y = 0.667, and 0.667 / (1 - 0.333) is 1
            // again.
            const double signal = y / (1.0 - 0.5 * std::fabs(y));
            ASSERT_NEAR(driven.step(c.drive).kick, clip(c.gain * signal), 2e-6) << c.drive << " at " << n;
        }
    }
}

TEST(KickVoice, EndsOnceTheEnvelopeFallsBelowThreshold) {
    mpc::FlushToZeroScope flushToZero;
    VoiceRig rig;
    rig.start(9);  // 120 ms to -60 dB, so about 181 ms to 0.00003
    int samples = 0;
    while (rig.voice.active) {
        rig.step();
        ++samples;
    }
    // The envelope needs ln(0.00003) / ln(0.001), about 1.508 times its -60 dB time: 0.181 s or
    // roughly 7978 samples.
    EXPECT_NEAR(samples, 0.120 * std::log(0.00003) / std::log(0.001) * kRate, 2.0);
    // Shows that the envelope ended the voice and not the limit on its age.
    EXPECT_LT(rig.voice.ampEnv, 0.00003f);
}

TEST(KickVoice, PitchIsHeldAtTheNyquistGuardAtVeryLowRates) {
    mpc::FlushToZeroScope flushToZero;
    VoiceRig rig(200.0);  // 0.43 sr = 86 Hz, below the 140 Hz start
    rig.start(0);
    EXPECT_NEAR(rig.nextStepHz(), 86.0, 0.001);
    // The ceiling limits only the phase step, while the sweep keeps decaying underneath. After one
    // second at this rate the pitch has settled at its base of 50 Hz.
    for (int n = 0; n < 200; ++n) rig.step();
    EXPECT_NEAR(rig.nextStepHz(), 50.0, 0.1);
}

// A voice whose next step lands its phase on exactly one cycle: 0.75 plus
// 11025 Hz at 44.1 kHz. Past the click, with the amplitude held at 1.
KickVoice voiceLandingOnAWholeCycle() {
    KickVoice voice;
    voice.active = true;
    voice.phase = 0.75f;
    // 11025 / 44100 is exactly 0.25, so the sum with 0.75 is exactly 1 without rounding. The sweep
    // is left at its default and must add nothing, or the phase would miss the whole cycle.
    voice.baseHz = 11025.0f;
    voice.ampEnv = 1.0f;
    voice.ampDecay = 1.0f;
    voice.sweepDecay = 1.0f;
    voice.age = 10000.0f;
    return voice;
}

// The phase wraps to 0 there, so the table is read at entry 0 and the sample
// is exactly 0; read at the guard point it would take the entry beyond it.
// Every path through the bank on its own.
TEST(KickVoice, PhaseLandingOnAWholeCycleWrapsToZero) {
    mpc::FlushToZeroScope flushToZero;
    const VoiceTiming timing = voiceTimingFor(44100.0);
    float table[kSineTableSize + 2];
    fillSineTable(table);
    // Poisons the entry past the guard point. A phase left at 1 would interpolate towards it, and
    // a NaN survives even a weight of 0, so the sample could not compare equal to 0.
    table[kSineTableSize + 1] = std::numeric_limits<float>::quiet_NaN();
    {
        KickVoice voice = voiceLandingOnAWholeCycle();
        ClickNoise noise;
        const VoiceOutput out = renderVoice(voice, noise, table, 1.0f, timing);
        EXPECT_EQ(voice.phase, 0.0f);
        EXPECT_EQ(out.kick, 0.0f);
    }
    for (const BankPath& path : bankPaths()) {
        // Covers both a lone voice and a full set of four.
        for (const int voices : {1, 4}) {
            tundrix::VoiceBank bank;
            for (int slot = 0; slot < voices; ++slot) bank.set(slot, voiceLandingOnAWholeCycle());
            ClickNoise noise;
            float kick[1];
            float pulse[1];
            path.render(bank, noise, table, 1.0f, timing, kick, pulse, 1);
            EXPECT_EQ(bank.phase[0], 0.0f) << path.name << " " << voices;
            EXPECT_EQ(kick[0], 0.0f) << path.name << " " << voices;
        }
    }
}

// The bank inside the instrument.
class VoiceBank : public ::testing::Test {
protected:
    void SetUp() override { plugin.startBlock(64); }
    void renderSamples(int count) {
        for (int n = 0; n < count; ++n) plugin.renderVoices();
    }
    // Declared before the plug-in, so it is in force while the instrument is constructed, used and
    // destroyed.
    mpc::FlushToZeroScope flushToZero;
    TUNDRIX plugin;
};

TEST_F(VoiceBank, FifthHitCutsTheFirstAndLeavesTheOthers) {
    for (int hit = 0; hit < 4; ++hit) {
        plugin.triggerKick(1.0f);
        renderSamples(100);
    }
    // The four hits are now 400, 300, 200 and 100 samples old, so slot 0 holds the oldest.
    const float ages[4] = {plugin.voices.voice(0).age, plugin.voices.voice(1).age, plugin.voices.voice(2).age,
                           plugin.voices.voice(3).age};
    EXPECT_EQ(ages[0], 400.0f);
    plugin.triggerKick(1.0f);
    EXPECT_EQ(plugin.voices.voice(0).age, 0.0f);
    EXPECT_EQ(plugin.voices.voice(0).ampEnv, 1.0f);
    for (int slot = 1; slot < 4; ++slot) {
        EXPECT_EQ(plugin.voices.voice(slot).age, ages[slot]) << slot;
        EXPECT_TRUE(plugin.voices.voice(slot).active) << slot;
    }
    // The counter keeps counting hits past the number of slots instead of wrapping with them.
    EXPECT_EQ(plugin.voiceCounter, 5u);
}

TEST_F(VoiceBank, RotationTakesTheNextSlotEvenWhenAnEarlierOneIsIdle) {
    plugin.triggerKick(1.0f);
    // Silences slot 0 directly in the bank. A search for the first idle slot would pick it again;
    // the rotation must move on to slot 1.
    plugin.voices.active[0] = 0;
    plugin.triggerKick(1.0f);
    EXPECT_FALSE(plugin.voices.voice(0).active);
    EXPECT_TRUE(plugin.voices.voice(1).active);
}

TEST_F(VoiceBank, NoteVelocityIsClampedIntoUnitRange) {
    plugin.triggerKick(1.5f);
    plugin.triggerKick(-0.5f);
    EXPECT_EQ(plugin.voices.voice(0).velocity, 1.0f);
    EXPECT_EQ(plugin.voices.voice(1).velocity, 0.0f);
}

TEST_F(VoiceBank, ModelIndexComesFromTheKickChoice) {
    plugin.setParameterPlain(kKick, 8.0f);
    plugin.triggerKick(1.0f);
    EXPECT_FLOAT_EQ(plugin.voices.voice(0).baseHz, kickModels[8].baseHz);
    EXPECT_FLOAT_EQ(plugin.voices.voice(0).sweepHz, kickModels[8].sweepHz);
}

// Drive acts on the sounding hit at the next sample; the hit's shape controls
// wait for the next hit.
TEST(VoiceBankControls, DriveActsAtOnceWhileShapeControlsWaitForTheNextHit) {
    const struct {
        Param param;
        float value;
        bool actsAtOnce;
    } cases[] = {{kDrive, 90.0f, true},
                 {kTune, 7.0f, false},
                 {kDecay, 40.0f, false},
                 {kClick, 100.0f, false},
                 {kKick, 6.0f, false}};
    mpc::FlushToZeroScope flushToZero;
    for (const auto& c : cases) {
        TUNDRIX steady;
        TUNDRIX changed;
        steady.startBlock(64);
        changed.startBlock(64);
        steady.triggerKick(1.0f);
        changed.triggerKick(1.0f);
        // The two instruments must agree exactly before the change, so any later difference can
        // only come from the changed parameter.
        for (int n = 0; n < 200; ++n) {
            ASSERT_EQ(steady.renderVoices().kick, changed.renderVoices().kick);
        }
        changed.setParameterPlain(c.param, c.value);
        bool differed = false;
        // Both instruments render on every pass, even after a difference has been found, so they
        // stay at the same sample for the second hit.
        for (int n = 0; n < 2000; ++n) differed |= steady.renderVoices().kick != changed.renderVoices().kick;
        EXPECT_EQ(differed, c.actsAtOnce) << c.param;
        if (c.actsAtOnce) continue;
        // The first hit still carries the same shape in both instruments, so a difference from
        // here on comes from the new hit taking up the changed control.
        steady.triggerKick(1.0f);
        changed.triggerKick(1.0f);
        steady.renderVoices();
        changed.renderVoices();
        differed = false;
        for (int n = 0; n < 2000; ++n) differed |= steady.renderVoices().kick != changed.renderVoices().kick;
        EXPECT_TRUE(differed) << c.param;
    }
}

// Steps taken in one jump land where as many single steps land.
TEST(ClickNoise, JumpAheadEqualsSingleSteps) {
    // Includes no step at all, which must return the start unchanged, and counts just around 8 and
    // 64, where a jump made of larger strides could be off by one.
    const uint64_t counts[] = {0, 1, 2, 8, 9, 63, 64, 65, 1000, 99991};
    for (const uint32_t start : {kNoiseSeed, 1u, 0x80000000u, 0xDEADBEEFu}) {
        for (const uint64_t count : counts) {
            uint32_t x = start;
            for (uint64_t n = 0; n < count; ++n) x = xorshift32(x);
            EXPECT_EQ(xorshift32Ahead(start, count), x) << start << " " << count;
        }
    }
}

// The bank's sums against the formulas of one sample written out in full,
// every term at every age, in double where the rate products are double.
struct DirectBank {
    // The rate is kept as double and as float because the formulas use both. Swapping one for the
    // other can change the last bit, which the exactness test would report.
    explicit DirectBank(double rate) : sr(rate), srf(static_cast<float>(rate)) { fillSineTable(table); }

    void start(int slot, const KickModel& model, const HitSettings& hit) { startKick(voices[slot], model, hit, srf); }

    VoiceOutput render(float drivePercent) {
        VoiceOutput sum{0.0f, 0.0f};
        for (KickVoice& v : voices) {
            if (!v.active) continue;
            float f = v.baseHz + v.sweepHz;
            // Written as a negated comparison, so a NaN pitch ends up at the ceiling as well. At
            // 44.1 kHz the ceiling is 18963 Hz.
            if (!(f < 0.43 * sr)) f = static_cast<float>(0.43 * sr);
            const float p = v.phase + f / srf;
            v.phase = p - std::floor(p);
            // One generator serves all slots and steps once for each sounding voice, in slot
            // order. The noise a voice gets thus depends on how many voices sound before it.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The factor is 2 to the power of -31, which maps the signed 32-bit range onto -1 to
            // 1.
            const float w = static_cast<float>(static_cast<int32_t>(noise)) * 4.656612873077393e-10f;
            v.noise += 0.3f * (w - v.noise);
            // The integer part of q picks the table entry and the fraction blends towards the next
            // one: a phase of 0.25 gives q = 512, exactly on an entry.
            const float q = v.phase * 2048.0f;
            const int i = static_cast<int>(q);
            const float s = table[i] + (q - static_cast<float>(i)) * (table[i + 1] - table[i]);
            const float a = v.age;
            // The click fades out over 8 ms, 352.8 samples at 44.1 kHz, while the attack rises
            // over 1.5 ms, or 66.15 samples.
            const float clickEnv = std::fmax(0.0f, 1.0f - a / (0.008f * srf));
            const float attack = std::fmin(1.0f, a / (0.0015f * srf));
            // The age is compared as double with the unrounded bound; the ramps inside use bounds
            // rounded to float.
            if (0.012 * sr > a) {
                const float rise = std::fmin(1.0f, a / static_cast<float>(0.0008 * sr));
                const float fall =
                    std::fmin(1.0f, (static_cast<float>(0.012 * sr) - a) / static_cast<float>(0.002 * sr));
                sum.pulse += 0.65f * (rise * fall * v.velocity);
            }
            float x = v.velocity * attack * (s * v.ampEnv + v.click * clickEnv * v.noise);
            x = x * (1.0f + 0.04f * drivePercent);
            // Each voice is clipped before it is added, so several voices together can exceed the
            // 1.4 limit of one. The pulse sum takes neither drive nor clip.
            sum.kick += 0.7f * (x / (1.0f + 0.5f * std::fabs(x)));
            // State moves on only after the sample is formed, so a hit's first sample sees age 0
            // and the full envelope. A voice that ends here has still contributed this sample.
            v.age += 1.0f;
            v.ampEnv *= v.ampDecay;
            v.sweepHz *= v.sweepDecay;
            if (v.ampEnv < 0.00003f || 8.0 * sr < static_cast<double>(v.age)) v.active = false;
        }
        return sum;
    }

    double sr;
    float srf;
    float table[kSineTableSize + 1];
    KickVoice voices[kNumVoices];
    uint32_t noise = kNoiseSeed;
};

// Comparing bits is stricter than ==: it tells -0 from +0 and lets identical NaNs match.
uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// A bank run by one of the stretch renderers, catching up with the
// per-sample banks whenever a hit or a Drive change comes.
struct StretchBank {
    BankPath path;
    // Needs the namespace, because the test fixture above has the same name and would be found
    // first.
    tundrix::VoiceBank bank;
    ClickNoise noise;
    // The number of samples this bank has produced so far, which is also the index of the next
    // reference sum to compare.
    int rendered = 0;
    int piece = 0;

    // Renders up to sample end in pieces of varying length and compares each
    // sample with the full formulas' sums.
    int catchUp(int end, float drivePercent, const float* table, const VoiceTiming& timing,
                const std::vector<VoiceOutput>& full, double rate) {
        // No piece may exceed kBankBlock, the size of the buffers below. The lengths mix full
        // blocks with single samples and odd remainders.
        static const int kPieces[] = {64, 1, 17, 63, 5, 64, 40, 2, 64, 3};
        int mismatches = 0;
        while (rendered < end) {
            // The position in the list carries over between calls, so stretches are cut up
            // differently each time. With 20 samples left and a piece of 64, only 20 are rendered.
            const int count = std::min(end - rendered, kPieces[piece++ % 10]);
            float kick[kBankBlock];
            float pulse[kBankBlock];
            path.render(bank, noise, table, driveGain(drivePercent), timing, kick, pulse, count);
            // Stops comparing after three reports to keep the output short, but the bank is still
            // rendered to the end of the stretch.
            for (int k = 0; k < count && mismatches < 3; ++k) {
                const VoiceOutput& want = full[static_cast<size_t>(rendered + k)];
                if (bitsOf(kick[k]) != bitsOf(want.kick) || bitsOf(pulse[k]) != bitsOf(want.pulse)) {
                    ++mismatches;
                    ADD_FAILURE() << path.name << ", rate " << rate << " sample " << rendered + k << ": " << kick[k]
                                  << " " << want.kick << " / " << pulse[k] << " " << want.pulse;
                }
            }
            rendered += count;
        }
        return mismatches;
    }
};

// Overlapping hits of every model at rates where the pitch ceiling and the
// age bounds fall between floats, with Drive moving while they sound: the
// instrument's bank sample by sample, and each bank path on its own in
// stretches between hits. Dense hits keep four slots sounding; sparse short
// ones leave one to three, ending in the middle of stretches.
TEST(VoiceBankExactness, SumsMatchTheFullFormulasBitForBit) {
    mpc::FlushToZeroScope flushToZero;
    // At 300 and 301 Hz the pitch ceiling is reached; 0.43 x 301 lies just
    // above the float it rounds to.
    const double rates[] = {44100.0, 48000.0, 96000.0, 22050.0, 7919.3, 300.0, 301.0, 191999.7};
    const int sparseGaps[] = {300, 900, 2600, 5000, 40, 1200};
    for (const bool dense : {true, false}) {
        for (const double rate : rates) {
            TUNDRIX plugin;
            plugin.setSampleRate(rate);
            plugin.startBlock(64);
            DirectBank direct(rate);
            std::vector<StretchBank> stretches;
            for (const BankPath& path : bankPaths()) stretches.push_back(StretchBank{path, {}, {}, 0, 0});
            // The reference sums are kept because the stretch banks run behind and are compared
            // later. Every sample before n has to be in here when catchUp(n) is called.
            std::vector<VoiceOutput> full;
            int hits = 0;
            int mismatches = 0;
            int nextHit = 0;
            float drive = 0.0f;
            const int length = 40000;
            // The pass at n == length renders nothing new; it only lets the stretch banks finish.
            for (int n = 0; n <= length && mismatches == 0; ++n) {
                // Drive steps by 10 percent every 700 samples, from 0 to 100 and round again: at
                // sample 1500 it is 20.
                const float driveNow = static_cast<float>((n / 700) % 11) * 10.0f;
                const bool hitHere = n == nextHit;
                if (hitHere || driveNow != drive || n == length) {
                    for (StretchBank& stretch : stretches) {
                        // The plug-in still holds the previous Drive value here, which is the one
                        // the pending stretch was sounding with. Catching up after the new value
                        // is set would render it with the wrong gain.
                        mismatches += stretch.catchUp(n, plugin.getParameterPlain(kDrive), plugin.sineTable,
                                                      plugin.voiceTiming, full, rate);
                    }
                }
                if (n == length) break;
                drive = driveNow;
                if (hitHere) {
                    const int model = dense ? hits % kNumKickModels : 5 + hits % 5;
                    const float velocity = 0.3f + 0.07f * static_cast<float>(hits % 10);
                    plugin.setParameterPlain(kKick, static_cast<float>(model));
                    plugin.setParameterPlain(kClick, 10.0f * static_cast<float>(hits % 11));
                    plugin.setParameterPlain(kDecay, dense ? 30.0f + 17.0f * static_cast<float>(hits % 10) : 30.0f);
                    plugin.triggerKick(velocity);
                    // Reads the values back from the plug-in, so the references start from exactly
                    // the floats the instrument uses after any conversion.
                    const HitSettings hit{plugin.getParameterPlain(kTune), plugin.getParameterPlain(kDecay),
                                          plugin.getParameterPlain(kClick), velocity};
                    // The same rotation as the instrument's, so a slot is cut off at the same hit
                    // in every bank.
                    const int slot = hits % kNumVoices;
                    direct.start(slot, kickModels[model], hit);
                    KickVoice voice;
                    startKick(voice, kickModels[model], hit, static_cast<float>(rate));
                    for (StretchBank& stretch : stretches) stretch.bank.set(slot, voice);
                    ++hits;
                    // The hit count has already gone up, so the first sparse gap is 900. The
                    // 40-sample gap makes two hits overlap almost entirely.
                    nextHit += dense ? 1500 : sparseGaps[hits % 6];
                }
                plugin.setParameterPlain(kDrive, drive);
                full.push_back(direct.render(plugin.getParameterPlain(kDrive)));
                const VoiceOutput bank = plugin.renderVoices();
                if (bitsOf(bank.kick) != bitsOf(full.back().kick) || bitsOf(bank.pulse) != bitsOf(full.back().pulse)) {
                    ++mismatches;
                    ADD_FAILURE() << "instrument, rate " << rate << " sample " << n << ": " << bank.kick << " "
                                  << full.back().kick << " / " << bank.pulse << " " << full.back().pulse;
                }
            }
        }
    }
}

}  // namespace

// Voice states no hit at an ordinary rate reaches, past the click, at the
// edges of what a stretch renderer may assume: each bank path over one
// stretch against the per-sample bank, samples and the state afterwards.
TEST(VoiceBankExactness, HandMadeTailStatesAtTheEdgesOfAStretch) {
    mpc::FlushToZeroScope flushToZero;
    const VoiceTiming timing = voiceTimingFor(kRate);
    struct Case {
        const char* what;
        float baseHz;
        float sweepHz;
        float sweepDecay;
        float ampDecay;
        float age;
    };
    // Taken from the timing itself, so the cases sit right at the limit the renderers compare
    // with.
    const float ceiling = timing.maxHzClamp;
    // In the envelope case the level starts at 0.5 and halves each sample, so after 15 samples it
    // is 0.0000153, below the 0.00003 threshold. In the age case the slots start 20, 19, 18 and 17
    // samples short of the bound and so end at different points of the stretch.
    const Case cases[] = {
        {"the 8 s bound passed mid-stretch, the envelope held", 50.0f, 10.0f, 0.999f, 1.0f, timing.maxAgeBound - 20.0f},
        {"the pitch above its ceiling, falling below mid-stretch", 50.0f, ceiling, 0.9f, 0.999f, 2000.0f},
        {"a growing sweep passing the ceiling", 50.0f, ceiling - 300.0f, 1.01f, 0.999f, 2000.0f},
        {"a negative sweep rising through the ceiling", ceiling + 100.0f, -300.0f, 0.9f, 0.999f, 2000.0f},
        {"a sweep changing sign and growing", ceiling - 150.0f, 100.0f, -1.05f, 0.999f, 2000.0f},
        {"the envelope ending mid-stretch", 50.0f, 10.0f, 0.999f, 0.5f, 2000.0f},
    };
    float table[kSineTableSize + 1];
    fillSineTable(table);
    for (const Case& c : cases) {
        tundrix::VoiceBank start;
        for (int slot = 0; slot < kNumVoices; ++slot) {
            KickVoice voice;
            voice.active = true;
            // Pitch, age and phase differ from slot to slot, so a renderer that mixes up its slots
            // gives different sums.
            voice.baseHz = c.baseHz + 7.0f * static_cast<float>(slot);
            voice.sweepHz = c.sweepHz;
            voice.sweepDecay = c.sweepDecay;
            voice.ampEnv = 0.5f;
            voice.ampDecay = c.ampDecay;
            voice.age = c.age + static_cast<float>(slot);
            voice.velocity = 0.9f;
            voice.phase = 0.1f * static_cast<float>(slot);
            start.set(slot, voice);
        }
        const std::vector<BankPath> paths = bankPaths();
        // Every path gets its own copy of the same bank and a fresh noise generator. Three is the
        // most that bankPaths() returns.
        tundrix::VoiceBank banks[3] = {start, start, start};
        ClickNoise noises[3];
        float kicks[3][kBankBlock];
        float pulses[3][kBankBlock];
        for (size_t p = 0; p < paths.size(); ++p) {
            paths[p].render(banks[p], noises[p], table, driveGain(20.0f), timing, kicks[p], pulses[p], kBankBlock);
        }
        for (size_t p = 1; p < paths.size(); ++p) {
            EXPECT_EQ(0, std::memcmp(kicks[p], kicks[0], sizeof kicks[0])) << paths[p].name << ": " << c.what;
            EXPECT_EQ(0, std::memcmp(pulses[p], pulses[0], sizeof pulses[0])) << paths[p].name << ": " << c.what;
            // The state left behind must match too, since the next stretch starts from it: equal
            // samples with a different phase or envelope would drift apart later.
            EXPECT_EQ(0, std::memcmp(&banks[p], &banks[0], sizeof banks[0])) << paths[p].name << ": " << c.what;
            // The noise carries over into later hits, so both of its fields have to agree, even
            // where the click has long faded.
            EXPECT_EQ(noises[p].state, noises[0].state) << paths[p].name << ": " << c.what;
            EXPECT_EQ(noises[p].behind, noises[0].behind) << paths[p].name << ": " << c.what;
        }
    }
}
