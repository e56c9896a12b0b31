// The voice bank in SSE2 lanes: each slot's operations are the scalar
// voice's, in the same order and precision, four slots at a time. A stretch
// of samples runs with the bank's state and the constants in registers.

#if defined(__SSE2__)

#include <emmintrin.h>

#include "instrument/VoiceBank.h"

namespace tundrix {

namespace {

// The largest float age that still grows by exactly one a sample.
constexpr float kExactAges = 16777216.0f;  // 2^24

__m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

__m128 loadMask(const int32_t* bits) {
    return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(bits)));
}

// Rows of four lanes, one row per sample, summed lane after lane from +0:
// ((+0 + x0) + x1) + x2) + x3, the scalar bank's sum in slot order. A slot
// that is not active holds +0, and adding +0 to a sum that starts at +0
// changes no bit. Four samples at a time, their rows turned into columns.
void sumRowsInSlotOrder(const float* rows, float* sums, int count) {
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        __m128 r0 = _mm_load_ps(rows + 4 * n);
        __m128 r1 = _mm_load_ps(rows + 4 * n + 4);
        __m128 r2 = _mm_load_ps(rows + 4 * n + 8);
        __m128 r3 = _mm_load_ps(rows + 4 * n + 12);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_setzero_ps(), r0), r1), r2), r3);
        _mm_storeu_ps(sums + n, sum);
    }
    for (; n < count; ++n) {
        const float* row = rows + 4 * n;
        sums[n] = (((0.0f + row[0]) + row[1]) + row[2]) + row[3];
    }
}

// Each lane's pair of neighbouring table entries, low and high.
void readTable(const float* sineTable, __m128i index, __m128& low, __m128& high) {
    // The indices are 0..2047: as unsigned numbers they need no sign extension.
    const uint32_t i0 = static_cast<uint32_t>(_mm_cvtsi128_si32(index));
    const uint32_t i1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0x55)));
    const uint32_t i2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0xAA)));
    const uint32_t i3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0xFF)));
    const __m128 pair0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + i0)));
    const __m128 pair1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + i1)));
    const __m128 pair2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + i2)));
    const __m128 pair3 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + i3)));
    const __m128 pairs01 = _mm_unpacklo_ps(pair0, pair1);  // low0 low1 high0 high1
    const __m128 pairs23 = _mm_unpacklo_ps(pair2, pair3);  // low2 low3 high2 high3
    low = _mm_movelh_ps(pairs01, pairs23);
    high = _mm_movehl_ps(pairs23, pairs01);
}

}  // namespace

void renderBankBlockLanes(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                          const VoiceTiming& timing, float* kick, float* pulse, int count) {
    alignas(16) float kickRows[4 * kBankBlock];
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 sampleRate = _mm_set1_ps(timing.sampleRate);
    const __m128 maxHzClamp = _mm_set1_ps(timing.maxHzClamp);
    const __m128 tailAge = _mm_set1_ps(timing.tailAge);
    const __m128 maxAgeBound = _mm_set1_ps(timing.maxAgeBound);
    const __m128 tableSize = _mm_set1_ps(2048.0f);
    const __m128 drive = _mm_set1_ps(driveGain);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 kickWeight = _mm_set1_ps(kKickWeight);
    const __m128 endLevel = _mm_set1_ps(kVoiceEndLevel);

    // Generator steps of tail samples, added to noise.behind at the end: a
    // slot's head is the start of its life and a stretch starts no hit, so
    // every head sample of a stretch comes before its first tail sample.
    uint64_t untaken = 0;
    int n = 0;
    while (n < count) {
        __m128 active = loadMask(bank.active);
        const int sounding = _mm_movemask_ps(active);
        if (sounding == 0) break;
        // The sounding slots, counted without a library call.
        static constexpr uint8_t kBitsSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        const uint64_t stepsPerSample = kBitsSet[sounding];

        const __m128 baseHz = _mm_load_ps(bank.baseHz);
        const __m128 ampDecay = _mm_load_ps(bank.ampDecay);
        const __m128 sweepDecay = _mm_load_ps(bank.sweepDecay);
        const __m128 velocity = _mm_load_ps(bank.velocity);
        const __m128 click = _mm_load_ps(bank.click);
        const __m128 phase0 = _mm_load_ps(bank.phase);
        const __m128 sweepHz0 = _mm_load_ps(bank.sweepHz);
        const __m128 ampEnv0 = _mm_load_ps(bank.ampEnv);
        const __m128 age0 = _mm_load_ps(bank.age);
        const __m128 noise0 = _mm_load_ps(bank.noise);
        __m128 phase = phase0;
        __m128 sweepHz = sweepHz0;
        __m128 ampEnv = ampEnv0;
        __m128 age = age0;
        __m128 coloured = noise0;

        // Until a slot ends or the stretch does; the slots that sounded at
        // the start are the ones whose state is kept.
        bool ended = false;
        // Past every click, with no pitch able to reach the ceiling (the
        // sweep only falls, in every lane) and no age the 8 s bound, a
        // sample needs neither the click's terms nor those two bounds.
        const __m128 lastAge = _mm_add_ps(age, _mm_set1_ps(static_cast<float>(count - n)));
        const __m128 unbounded = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(age, tailAge), _mm_cmpgt_ps(lastAge, maxAgeBound)),
                                           _mm_cmpge_ps(lastAge, _mm_set1_ps(kExactAges)));
        const __m128 falling =
            _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_add_ps(baseHz, sweepHz), _mm_set1_ps(timing.maxHzBound)),
                                  _mm_cmpge_ps(sweepHz, zero)),
                       _mm_and_ps(_mm_cmpge_ps(sweepDecay, zero), _mm_cmple_ps(sweepDecay, one)));
        if (_mm_movemask_ps(_mm_and_ps(active, unbounded)) == 0 && _mm_movemask_ps(falling) == 0xF) {
            const int first = n;
            while (n < count && !ended) {
                __m128 p = _mm_add_ps(phase, _mm_div_ps(_mm_add_ps(baseHz, sweepHz), sampleRate));
                p = _mm_sub_ps(p, _mm_and_ps(_mm_cmpge_ps(p, one), one));
                const __m128 q = _mm_mul_ps(p, tableSize);
                const __m128i index = _mm_cvttps_epi32(q);
                __m128 low;
                __m128 high;
                readTable(sineTable, index, low, high);
                const __m128 s =
                    _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(q, _mm_cvtepi32_ps(index)), _mm_sub_ps(high, low)));
                const __m128 xs = _mm_mul_ps(_mm_mul_ps(velocity, _mm_mul_ps(s, ampEnv)), drive);
                const __m128 y = _mm_div_ps(xs, _mm_add_ps(one, _mm_mul_ps(half, _mm_andnot_ps(signBit, xs))));
                _mm_store_ps(kickRows + 4 * n, _mm_and_ps(active, _mm_mul_ps(kickWeight, y)));
                phase = p;
                age = _mm_add_ps(age, one);
                ampEnv = _mm_mul_ps(ampEnv, ampDecay);
                sweepHz = _mm_mul_ps(sweepHz, sweepDecay);
                ++n;
                const __m128 ends = _mm_and_ps(active, _mm_cmplt_ps(ampEnv, endLevel));
                if (_mm_movemask_ps(ends) != 0) {
                    active = _mm_andnot_ps(ends, active);
                    ended = true;
                }
            }
            untaken += stepsPerSample * static_cast<uint64_t>(n - first);
            for (int k = first; k < n; ++k) pulse[k] = 0.0f;
        }
        while (n < count && !ended) {
            // f < maxHzBound ? f : maxHzClamp, as a minimum: the bound is the
            // clamp or the float just above it, so no f lies between them,
            // and the minimum also gives the clamp for a NaN.
            const __m128 f = _mm_min_ps(_mm_add_ps(baseHz, sweepHz), maxHzClamp);
            __m128 p = _mm_add_ps(phase, _mm_div_ps(f, sampleRate));
            p = _mm_sub_ps(p, _mm_and_ps(_mm_cmpge_ps(p, one), one));

            const __m128 q = _mm_mul_ps(p, tableSize);
            const __m128i index = _mm_cvttps_epi32(q);
            __m128 low;
            __m128 high;
            readTable(sineTable, index, low, high);
            const __m128 s = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(q, _mm_cvtepi32_ps(index)), _mm_sub_ps(high, low)));

            __m128 xs = _mm_mul_ps(velocity, _mm_mul_ps(s, ampEnv));
            const __m128 head = _mm_and_ps(active, _mm_cmplt_ps(age, tailAge));
            // The shared generator steps once per active slot, in slot order;
            // its values are needed only while a slot is in its click.
            if (_mm_movemask_ps(head) == 0) {
                untaken += stepsPerSample;
                pulse[n] = 0.0f;
            } else {
                alignas(16) int32_t states[kNumVoices] = {};
                for (int k = 0; k < kNumVoices; ++k) {
                    if ((sounding >> k) & 1) states[k] = static_cast<int32_t>(nextNoise(noise));
                }
                const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(states))),
                                            _mm_set1_ps(kSignedToUnit));
                const __m128 stepped =
                    _mm_add_ps(coloured, _mm_mul_ps(_mm_set1_ps(kNoiseColour), _mm_sub_ps(w, coloured)));
                coloured = select(head, stepped, coloured);

                __m128 clickEnv = _mm_sub_ps(one, _mm_div_ps(age, _mm_set1_ps(timing.clickSamples)));
                clickEnv = _mm_and_ps(_mm_cmpgt_ps(clickEnv, zero), clickEnv);
                __m128 attack = _mm_div_ps(age, _mm_set1_ps(timing.attackSamples));
                attack = select(_mm_cmplt_ps(attack, one), attack, one);

                const __m128 riseRatio = _mm_div_ps(age, _mm_set1_ps(timing.pulseRise));
                const __m128 fallRatio =
                    _mm_div_ps(_mm_sub_ps(_mm_set1_ps(timing.pulseEndSingle), age), _mm_set1_ps(timing.pulseFall));
                const __m128 rise = select(_mm_cmplt_ps(riseRatio, one), riseRatio, one);
                const __m128 fall = select(_mm_cmplt_ps(fallRatio, one), fallRatio, one);
                const __m128 shape = _mm_mul_ps(_mm_mul_ps(rise, fall), velocity);
                const __m128 pulsing = _mm_and_ps(head, _mm_cmplt_ps(age, _mm_set1_ps(timing.pulseEndBound)));
                alignas(16) float shares[kNumVoices];
                _mm_store_ps(shares, _mm_and_ps(pulsing, _mm_mul_ps(_mm_set1_ps(kPulseWeight), shape)));
                pulse[n] = (((0.0f + shares[0]) + shares[1]) + shares[2]) + shares[3];

                const __m128 clickTerm = _mm_mul_ps(_mm_mul_ps(click, clickEnv), coloured);
                const __m128 xh =
                    _mm_mul_ps(_mm_mul_ps(velocity, attack), _mm_add_ps(_mm_mul_ps(s, ampEnv), clickTerm));
                xs = select(head, xh, xs);
            }
            xs = _mm_mul_ps(xs, drive);
            const __m128 magnitude = _mm_andnot_ps(signBit, xs);
            const __m128 y = _mm_div_ps(xs, _mm_add_ps(one, _mm_mul_ps(half, magnitude)));
            _mm_store_ps(kickRows + 4 * n, _mm_and_ps(active, _mm_mul_ps(kickWeight, y)));

            phase = p;
            age = _mm_add_ps(age, one);
            ampEnv = _mm_mul_ps(ampEnv, ampDecay);
            sweepHz = _mm_mul_ps(sweepHz, sweepDecay);
            ++n;
            const __m128 ends =
                _mm_and_ps(active, _mm_or_ps(_mm_cmplt_ps(ampEnv, endLevel), _mm_cmpgt_ps(age, maxAgeBound)));
            if (_mm_movemask_ps(ends) != 0) {
                active = _mm_andnot_ps(ends, active);
                ended = true;
            }
        }
        const __m128 kept = loadMask(bank.active);
        _mm_store_ps(bank.phase, select(kept, phase, phase0));
        _mm_store_ps(bank.sweepHz, select(kept, sweepHz, sweepHz0));
        _mm_store_ps(bank.ampEnv, select(kept, ampEnv, ampEnv0));
        _mm_store_ps(bank.age, select(kept, age, age0));
        _mm_store_ps(bank.noise, coloured);
        _mm_store_si128(reinterpret_cast<__m128i*>(bank.active), _mm_castps_si128(active));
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
