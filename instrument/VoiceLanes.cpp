// The voice bank in SSE2 lanes: each slot's operations are the scalar
// voice's, in the same order and precision, four slots at a time.

#include "instrument/VoiceBank.h"

namespace tundrix {

// Renders one sample of the four kick voices at once in SSE2 registers. laneTimingFor copies each
// timing value into all four lanes, so that renderBankLanes can load it as a vector. The renderer
// advances the phase, reads the sine table, adds click and pulse for voices still in their head,
// applies drive and stores the new state in the bank. Each lane is computed whether its slot
// sounds or not, and the active mask keeps idle slots out of the sums and their stored state
// unchanged.
LaneTiming laneTimingFor(const VoiceTiming& timing) {
    LaneTiming lanes;
    for (int k = 0; k < kNumVoices; ++k) {
        lanes.sampleRate[k] = timing.sampleRate;
        lanes.maxHzBound[k] = timing.maxHzBound;
        lanes.maxHzClamp[k] = timing.maxHzClamp;
        lanes.clickSamples[k] = timing.clickSamples;
        lanes.attackSamples[k] = timing.attackSamples;
        lanes.pulseRise[k] = timing.pulseRise;
        lanes.pulseFall[k] = timing.pulseFall;
        lanes.pulseEndBound[k] = timing.pulseEndBound;
        lanes.pulseEndSingle[k] = timing.pulseEndSingle;
        lanes.maxAgeBound[k] = timing.maxAgeBound;
        lanes.tailAge[k] = timing.tailAge;
    }
    return lanes;
}

}  // namespace tundrix

#if defined(__SSE2__)

#include <emmintrin.h>

namespace tundrix {

namespace {

// Picks a where the mask is set and b elsewhere, bit by bit, so each mask lane must be all ones or
// all zeros. That is why an active slot holds -1 and not 1.
__m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// ((+0 + x0) + x1) + x2) + x3: the scalar bank's sum, slot by slot. A slot
// that is not active holds +0, and adding +0 to a sum that starts at +0
// changes no bit.
float sumInSlotOrder(__m128 x) {
    alignas(16) float values[kNumVoices];
    _mm_store_ps(values, x);
    float sum = 0.0f;
    // Float addition depends on its order, so adding the lanes in pairs could change the last bits
    // against the scalar bank.
    for (const float value : values) sum += value;
    return sum;
}

}  // namespace

VoiceOutput renderBankLanes(VoiceBank& bank, ClickNoise& noise, const float* sineTable, float driveGain,
                            const LaneTiming& timing) {
    const __m128 active = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(bank.active)));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();

    const __m128 baseHz = _mm_load_ps(bank.baseHz);
    const __m128 sweepHz = _mm_load_ps(bank.sweepHz);
    const __m128 phase = _mm_load_ps(bank.phase);
    const __m128 ampEnv = _mm_load_ps(bank.ampEnv);
    const __m128 age = _mm_load_ps(bank.age);
    const __m128 velocity = _mm_load_ps(bank.velocity);

    __m128 f = _mm_add_ps(baseHz, sweepHz);
    // The comparison is false for a NaN, which therefore takes the clamp value too.
    f = select(_mm_cmplt_ps(f, _mm_load_ps(timing.maxHzBound)), f, _mm_load_ps(timing.maxHzClamp));

    __m128 p = _mm_add_ps(phase, _mm_div_ps(f, _mm_load_ps(timing.sampleRate)));
    // One subtraction is enough while the frequency does not exceed the sample rate: 0.995 plus
    // 0.01 wraps to 0.005.
    p = _mm_sub_ps(p, _mm_and_ps(_mm_cmpge_ps(p, one), one));

    // The factor has to equal kSineTableSize. A phase of 0.3 gives 614.4, so entries 614 and 615
    // are mixed with weight 0.4; index 2047 needs the table's extra last entry.
    const __m128 q = _mm_mul_ps(p, _mm_set1_ps(2048.0f));
    const __m128i index = _mm_cvttps_epi32(q);
    alignas(16) int32_t at[kNumVoices];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    // Each slot's pair of neighbouring entries in one 8-byte load.
    const __m128 pair0 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + at[0])));
    const __m128 pair1 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + at[1])));
    const __m128 pair2 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + at[2])));
    const __m128 pair3 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sineTable + at[3])));
    const __m128 pairs01 = _mm_unpacklo_ps(pair0, pair1);  // low0 low1 high0 high1
    const __m128 pairs23 = _mm_unpacklo_ps(pair2, pair3);  // low2 low3 high2 high3
    const __m128 low = _mm_movelh_ps(pairs01, pairs23);
    // The arguments are swapped because movehl puts the upper half of its second operand first.
    const __m128 high = _mm_movehl_ps(pairs23, pairs01);
    const __m128 s = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(q, _mm_cvtepi32_ps(index)), _mm_sub_ps(high, low)));

    __m128 xs = _mm_mul_ps(velocity, _mm_mul_ps(s, ampEnv));
    float pulseSum = 0.0f;
    const __m128 head = _mm_and_ps(active, _mm_cmplt_ps(age, _mm_load_ps(timing.tailAge)));
    // The shared generator steps once per active slot, in slot order; its
    // values are needed only while a slot is in its click.
    if (_mm_movemask_ps(head) == 0) {
        // Three sounding slots add 3 here, so the steps are accounted for without computing their
        // values.
        noise.behind += static_cast<uint64_t>(bank.activeCount());
    } else {
        alignas(16) int32_t states[kNumVoices] = {};
        for (int k = 0; k < kNumVoices; ++k) {
            // A slot past its head draws a value too: with slots 0 and 2 active, slot 2 gets the
            // second value even if slot 0 has no use for the first.
            if (bank.active[k] != 0) states[k] = static_cast<int32_t>(nextNoise(noise));
        }
        const __m128 before = _mm_load_ps(bank.noise);
        const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(states))),
                                    _mm_set1_ps(kSignedToUnit));
        const __m128 coloured = _mm_add_ps(before, _mm_mul_ps(_mm_set1_ps(kNoiseColour), _mm_sub_ps(w, before)));
        _mm_store_ps(bank.noise, select(head, coloured, before));

        __m128 clickEnv = _mm_sub_ps(one, _mm_div_ps(age, _mm_load_ps(timing.clickSamples)));
        clickEnv = _mm_and_ps(_mm_cmpgt_ps(clickEnv, zero), clickEnv);
        __m128 attack = _mm_div_ps(age, _mm_load_ps(timing.attackSamples));
        attack = select(_mm_cmplt_ps(attack, one), attack, one);

        const __m128 riseRatio = _mm_div_ps(age, _mm_load_ps(timing.pulseRise));
        const __m128 fallRatio =
            _mm_div_ps(_mm_sub_ps(_mm_load_ps(timing.pulseEndSingle), age), _mm_load_ps(timing.pulseFall));
        const __m128 rise = select(_mm_cmplt_ps(riseRatio, one), riseRatio, one);
        const __m128 fall = select(_mm_cmplt_ps(fallRatio, one), fallRatio, one);
        const __m128 pulse = _mm_mul_ps(_mm_mul_ps(rise, fall), velocity);
        // Past the pulse's end the fall ratio turns negative, and this mask keeps those ages out
        // of the sum.
        const __m128 pulsing = _mm_and_ps(head, _mm_cmplt_ps(age, _mm_load_ps(timing.pulseEndBound)));
        pulseSum = sumInSlotOrder(_mm_and_ps(pulsing, _mm_mul_ps(_mm_set1_ps(kPulseWeight), pulse)));

        const __m128 clickTerm = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(bank.click), clickEnv), coloured);
        const __m128 xh = _mm_mul_ps(_mm_mul_ps(velocity, attack), _mm_add_ps(_mm_mul_ps(s, ampEnv), clickTerm));
        xs = select(head, xh, xs);
    }
    xs = _mm_mul_ps(xs, _mm_set1_ps(driveGain));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), xs);
    // Soft clipping: an input of 2 gives 2 / (1 + 1) = 1, and large inputs approach 2 with their
    // sign kept.
    const __m128 y = _mm_div_ps(xs, _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(0.5f), magnitude)));
    const __m128 kick = _mm_and_ps(active, _mm_mul_ps(_mm_set1_ps(kKickWeight), y));

    const __m128 newAge = _mm_add_ps(age, one);
    const __m128 newAmp = _mm_mul_ps(ampEnv, _mm_load_ps(bank.ampDecay));
    const __m128 newSweep = _mm_mul_ps(sweepHz, _mm_load_ps(bank.sweepDecay));
    // With all four slots active the blends would change nothing, so they are skipped.
    if (_mm_movemask_ps(active) == 0xF) {
        _mm_store_ps(bank.phase, p);
        _mm_store_ps(bank.age, newAge);
        _mm_store_ps(bank.ampEnv, newAmp);
        _mm_store_ps(bank.sweepHz, newSweep);
    } else {
        _mm_store_ps(bank.phase, select(active, p, phase));
        _mm_store_ps(bank.age, select(active, newAge, age));
        _mm_store_ps(bank.ampEnv, select(active, newAmp, ampEnv));
        _mm_store_ps(bank.sweepHz, select(active, newSweep, sweepHz));
    }
    // The end is judged on the state after this sample, so a voice that ends here is still heard
    // in it: kick was masked with the active value from before.
    const __m128 ends = _mm_or_ps(_mm_cmplt_ps(newAmp, _mm_set1_ps(kVoiceEndLevel)),
                                  _mm_cmpgt_ps(newAge, _mm_load_ps(timing.maxAgeBound)));
    _mm_store_si128(reinterpret_cast<__m128i*>(bank.active), _mm_castps_si128(_mm_andnot_ps(ends, active)));

    return {sumInSlotOrder(kick), pulseSum};
}

}  // namespace tundrix

#endif
