// The voice bank in the Advanced SIMD lanes of 64-bit ARM: each slot's
// operations are the scalar voice's, in the same order and precision, four
// slots at a time, as the SSE2 lanes do. Division is exact in vector form
// here, and the unit's flush-to-zero mode holds for vectors and scalars alike.

#if defined(__aarch64__)

#include <arm_neon.h>

#include "instrument/VoiceBank.h"

namespace tundrix {

namespace {

// The largest float age that still grows by exactly one a sample.
constexpr float kExactAges = 16777216.0f;  // 2^24

float32x4_t keepWhere(uint32x4_t mask, float32x4_t x) {
    return vreinterpretq_f32_u32(vandq_u32(mask, vreinterpretq_u32_f32(x)));
}

// Rows of four lanes, one row per sample, summed lane after lane from +0, as
// the scalar bank sums its slots; four samples at a time, their rows turned
// into columns. (rows is not const: GCC 12 cannot see that the caller wrote
// every row it reads and warns on a const argument.)
void sumRowsInSlotOrder(float* rows, float* sums, int count) {
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        const float32x4_t r0 = vld1q_f32(rows + 4 * n);
        const float32x4_t r1 = vld1q_f32(rows + 4 * n + 4);
        const float32x4_t r2 = vld1q_f32(rows + 4 * n + 8);
        const float32x4_t r3 = vld1q_f32(rows + 4 * n + 12);
        const float32x4_t t0 = vtrn1q_f32(r0, r1);  // r0[0] r1[0] r0[2] r1[2]
        const float32x4_t t1 = vtrn2q_f32(r0, r1);  // r0[1] r1[1] r0[3] r1[3]
        const float32x4_t t2 = vtrn1q_f32(r2, r3);
        const float32x4_t t3 = vtrn2q_f32(r2, r3);
        const float32x4_t c0 = vcombine_f32(vget_low_f32(t0), vget_low_f32(t2));
        const float32x4_t c1 = vcombine_f32(vget_low_f32(t1), vget_low_f32(t3));
        const float32x4_t c2 = vcombine_f32(vget_high_f32(t0), vget_high_f32(t2));
        const float32x4_t c3 = vcombine_f32(vget_high_f32(t1), vget_high_f32(t3));
        const float32x4_t sum = vaddq_f32(vaddq_f32(vaddq_f32(vaddq_f32(vdupq_n_f32(0.0f), c0), c1), c2), c3);
        vst1q_f32(sums + n, sum);
    }
    for (; n < count; ++n) {
        const float* row = rows + 4 * n;
        sums[n] = (((0.0f + row[0]) + row[1]) + row[2]) + row[3];
    }
}

// Each lane's pair of neighbouring table entries, low and high.
void readTable(const float* sineTable, int32x4_t index, float32x4_t& low, float32x4_t& high) {
    const float32x2_t pair0 = vld1_f32(sineTable + vgetq_lane_s32(index, 0));
    const float32x2_t pair1 = vld1_f32(sineTable + vgetq_lane_s32(index, 1));
    const float32x2_t pair2 = vld1_f32(sineTable + vgetq_lane_s32(index, 2));
    const float32x2_t pair3 = vld1_f32(sineTable + vgetq_lane_s32(index, 3));
    const float32x4_t pairs01 = vcombine_f32(pair0, pair1);  // low0 high0 low1 high1
    const float32x4_t pairs23 = vcombine_f32(pair2, pair3);
    low = vuzp1q_f32(pairs01, pairs23);
    high = vuzp2q_f32(pairs01, pairs23);
}

int soundingSlots(const int32_t* active) {
    int bits = 0;
    for (int k = 0; k < kNumVoices; ++k) bits |= active[k] != 0 ? 1 << k : 0;
    return bits;
}

}  // namespace

void renderBankBlockLanes(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                          const VoiceTiming& timing, float* kick, float* pulse, int count) {
    alignas(16) float kickRows[4 * kBankBlock];
    const float32x4_t one = vdupq_n_f32(1.0f);
    const float32x4_t zero = vdupq_n_f32(0.0f);
    const float32x4_t sampleRate = vdupq_n_f32(timing.sampleRate);
    const float32x4_t maxHzBound = vdupq_n_f32(timing.maxHzBound);
    const float32x4_t maxHzClamp = vdupq_n_f32(timing.maxHzClamp);
    const float32x4_t tailAge = vdupq_n_f32(timing.tailAge);
    const float32x4_t maxAgeBound = vdupq_n_f32(timing.maxAgeBound);
    const float32x4_t tableSize = vdupq_n_f32(2048.0f);
    const float32x4_t drive = vdupq_n_f32(driveGain);
    const float32x4_t half = vdupq_n_f32(0.5f);
    const float32x4_t kickWeight = vdupq_n_f32(kKickWeight);
    const float32x4_t endLevel = vdupq_n_f32(kVoiceEndLevel);

    // Generator steps of tail samples, added to noise.behind at the end: a
    // slot's head is the start of its life and a stretch starts no hit, so
    // every head sample of a stretch comes before its first tail sample.
    uint64_t untaken = 0;
    int n = 0;
    while (n < count) {
        const int sounding = soundingSlots(bank.active);
        if (sounding == 0) break;
        static constexpr uint8_t kBitsSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        const uint64_t stepsPerSample = kBitsSet[sounding];
        const uint32x4_t kept = vreinterpretq_u32_s32(vld1q_s32(bank.active));
        uint32x4_t active = kept;

        const float32x4_t baseHz = vld1q_f32(bank.baseHz);
        const float32x4_t ampDecay = vld1q_f32(bank.ampDecay);
        const float32x4_t sweepDecay = vld1q_f32(bank.sweepDecay);
        const float32x4_t velocity = vld1q_f32(bank.velocity);
        const float32x4_t click = vld1q_f32(bank.click);
        const float32x4_t phase0 = vld1q_f32(bank.phase);
        const float32x4_t sweepHz0 = vld1q_f32(bank.sweepHz);
        const float32x4_t ampEnv0 = vld1q_f32(bank.ampEnv);
        const float32x4_t age0 = vld1q_f32(bank.age);
        float32x4_t phase = phase0;
        float32x4_t sweepHz = sweepHz0;
        float32x4_t ampEnv = ampEnv0;
        float32x4_t age = age0;
        float32x4_t coloured = vld1q_f32(bank.noise);

        // Until a slot ends or the stretch does; the slots that sounded at
        // the start are the ones whose state is kept.
        bool ended = false;
        // Past every click, with no pitch able to reach the ceiling (the
        // sweep only falls, in every lane) and no age the 8 s bound, a
        // sample needs neither the click's terms nor those two bounds.
        const float32x4_t lastAge = vaddq_f32(age, vdupq_n_f32(static_cast<float>(count - n)));
        const uint32x4_t unbounded = vorrq_u32(vorrq_u32(vcltq_f32(age, tailAge), vcgtq_f32(lastAge, maxAgeBound)),
                                               vcgeq_f32(lastAge, vdupq_n_f32(kExactAges)));
        const uint32x4_t falling =
            vandq_u32(vandq_u32(vcltq_f32(vaddq_f32(baseHz, sweepHz), maxHzBound), vcgeq_f32(sweepHz, zero)),
                      vandq_u32(vcgeq_f32(sweepDecay, zero), vcleq_f32(sweepDecay, one)));
        if (vmaxvq_u32(vandq_u32(active, unbounded)) == 0 && vminvq_u32(falling) != 0) {
            const int first = n;
            while (n < count && !ended) {
                float32x4_t p = vaddq_f32(phase, vdivq_f32(vaddq_f32(baseHz, sweepHz), sampleRate));
                p = vsubq_f32(p, keepWhere(vcgeq_f32(p, one), one));
                const float32x4_t q = vmulq_f32(p, tableSize);
                const int32x4_t index = vcvtq_s32_f32(q);
                float32x4_t low;
                float32x4_t high;
                readTable(sineTable, index, low, high);
                const float32x4_t s =
                    vaddq_f32(low, vmulq_f32(vsubq_f32(q, vcvtq_f32_s32(index)), vsubq_f32(high, low)));
                const float32x4_t xs = vmulq_f32(vmulq_f32(velocity, vmulq_f32(s, ampEnv)), drive);
                const float32x4_t y = vdivq_f32(xs, vaddq_f32(one, vmulq_f32(half, vabsq_f32(xs))));
                vst1q_f32(kickRows + 4 * n, keepWhere(active, vmulq_f32(kickWeight, y)));
                phase = p;
                age = vaddq_f32(age, one);
                ampEnv = vmulq_f32(ampEnv, ampDecay);
                sweepHz = vmulq_f32(sweepHz, sweepDecay);
                ++n;
                const uint32x4_t ends = vandq_u32(active, vcltq_f32(ampEnv, endLevel));
                if (vmaxvq_u32(ends) != 0) {
                    active = vbicq_u32(active, ends);
                    ended = true;
                }
            }
            untaken += stepsPerSample * static_cast<uint64_t>(n - first);
            for (int k = first; k < n; ++k) pulse[k] = 0.0f;
        }
        while (n < count && !ended) {
            float32x4_t f = vaddq_f32(baseHz, sweepHz);
            f = vbslq_f32(vcltq_f32(f, maxHzBound), f, maxHzClamp);
            float32x4_t p = vaddq_f32(phase, vdivq_f32(f, sampleRate));
            p = vsubq_f32(p, keepWhere(vcgeq_f32(p, one), one));

            const float32x4_t q = vmulq_f32(p, tableSize);
            const int32x4_t index = vcvtq_s32_f32(q);
            float32x4_t low;
            float32x4_t high;
            readTable(sineTable, index, low, high);
            const float32x4_t s = vaddq_f32(low, vmulq_f32(vsubq_f32(q, vcvtq_f32_s32(index)), vsubq_f32(high, low)));

            float32x4_t xs = vmulq_f32(velocity, vmulq_f32(s, ampEnv));
            const uint32x4_t head = vandq_u32(active, vcltq_f32(age, tailAge));
            // The shared generator steps once per active slot, in slot order;
            // its values are needed only while a slot is in its click.
            if (vmaxvq_u32(head) == 0) {
                untaken += stepsPerSample;
                pulse[n] = 0.0f;
            } else {
                alignas(16) int32_t states[kNumVoices] = {};
                for (int k = 0; k < kNumVoices; ++k) {
                    if ((sounding >> k) & 1) states[k] = static_cast<int32_t>(nextNoise(noise));
                }
                const float32x4_t w = vmulq_f32(vcvtq_f32_s32(vld1q_s32(states)), vdupq_n_f32(kSignedToUnit));
                const float32x4_t stepped =
                    vaddq_f32(coloured, vmulq_f32(vdupq_n_f32(kNoiseColour), vsubq_f32(w, coloured)));
                coloured = vbslq_f32(head, stepped, coloured);

                float32x4_t clickEnv = vsubq_f32(one, vdivq_f32(age, vdupq_n_f32(timing.clickSamples)));
                clickEnv = keepWhere(vcgtq_f32(clickEnv, zero), clickEnv);
                float32x4_t attack = vdivq_f32(age, vdupq_n_f32(timing.attackSamples));
                attack = vbslq_f32(vcltq_f32(attack, one), attack, one);

                const float32x4_t riseRatio = vdivq_f32(age, vdupq_n_f32(timing.pulseRise));
                const float32x4_t fallRatio =
                    vdivq_f32(vsubq_f32(vdupq_n_f32(timing.pulseEndSingle), age), vdupq_n_f32(timing.pulseFall));
                const float32x4_t rise = vbslq_f32(vcltq_f32(riseRatio, one), riseRatio, one);
                const float32x4_t fall = vbslq_f32(vcltq_f32(fallRatio, one), fallRatio, one);
                const float32x4_t shape = vmulq_f32(vmulq_f32(rise, fall), velocity);
                const uint32x4_t pulsing = vandq_u32(head, vcltq_f32(age, vdupq_n_f32(timing.pulseEndBound)));
                alignas(16) float shares[kNumVoices];
                vst1q_f32(shares, keepWhere(pulsing, vmulq_f32(vdupq_n_f32(kPulseWeight), shape)));
                pulse[n] = (((0.0f + shares[0]) + shares[1]) + shares[2]) + shares[3];

                const float32x4_t clickTerm = vmulq_f32(vmulq_f32(click, clickEnv), coloured);
                const float32x4_t xh =
                    vmulq_f32(vmulq_f32(velocity, attack), vaddq_f32(vmulq_f32(s, ampEnv), clickTerm));
                xs = vbslq_f32(head, xh, xs);
            }
            xs = vmulq_f32(xs, drive);
            const float32x4_t y = vdivq_f32(xs, vaddq_f32(one, vmulq_f32(half, vabsq_f32(xs))));
            vst1q_f32(kickRows + 4 * n, keepWhere(active, vmulq_f32(kickWeight, y)));

            phase = p;
            age = vaddq_f32(age, one);
            ampEnv = vmulq_f32(ampEnv, ampDecay);
            sweepHz = vmulq_f32(sweepHz, sweepDecay);
            ++n;
            const uint32x4_t ends =
                vandq_u32(active, vorrq_u32(vcltq_f32(ampEnv, endLevel), vcgtq_f32(age, maxAgeBound)));
            if (vmaxvq_u32(ends) != 0) {
                active = vbicq_u32(active, ends);
                ended = true;
            }
        }
        vst1q_f32(bank.phase, vbslq_f32(kept, phase, phase0));
        vst1q_f32(bank.sweepHz, vbslq_f32(kept, sweepHz, sweepHz0));
        vst1q_f32(bank.ampEnv, vbslq_f32(kept, ampEnv, ampEnv0));
        vst1q_f32(bank.age, vbslq_f32(kept, age, age0));
        vst1q_f32(bank.noise, coloured);
        vst1q_s32(bank.active, vreinterpretq_s32_u32(active));
    }
    noise.behind += untaken;
    sumRowsInSlotOrder(kickRows, kick, n);
    // Every slot ended before the stretch did.
    for (int k = n; k < count; ++k) {
        kick[k] = 0.0f;
        pulse[k] = 0.0f;
    }
}

}  // namespace tundrix

#endif
