// How far and how long the W1 limiter lets the main pair pass W1 Ceiling while
// W1 Threshold glides during limiting, measured over the rates a host may run
// and over random glides; the parameter manual states these figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/FlushToZero.h"
#include "instrument/Limiter.h"

namespace {

using namespace tundrix;

// What docs/parameters.md promises for W1 Threshold glides.
constexpr double kDocumentedOvershootDb = 5.7;
constexpr double kDocumentedRunMs = 20.0;
constexpr float kClamp = 0.99996f;
// The moving sums' rounding lets a held peak sit a few millionths over.
constexpr double kRoundingDb = 0.0001;

constexpr double kRates[] = {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

// A train of kicks: decaying sines whose pitch falls, driven towards a square
// (a driven kick holds its level longest), each opening with a click of a
// millisecond (a lone peak is gained by the glide of 64 samples later).
struct KickTrain {
    double rate;
    double amplitude;
    double periodSeconds;
    double hz;
    double decaySeconds;
    double drive;
    double click;
    float at(size_t n) const {
        const double t = std::fmod(static_cast<double>(n) / rate, periodSeconds);
        if (t < 0.001) return static_cast<float>(click * (1.0 - 1000.0 * t));
        const double pitch = hz * (1.0 + 2.0 * std::exp(-t / 0.03));
        const double shaped = std::tanh(drive * std::sin(6.283185307179586 * pitch * t)) / std::tanh(drive);
        return static_cast<float>(amplitude * std::exp(-t / decaySeconds) * shaped);
    }
};

// One automation move of W1 Threshold: from `from` to `to` dB, in a step or
// along a line over `rampSeconds`, starting at `startSeconds`.
struct ThresholdMove {
    double startSeconds;
    double rampSeconds;
    float from;
    float to;
    float at(double t) const {
        if (t <= startSeconds) return from;
        if (rampSeconds <= 0.0 || t >= startSeconds + rampSeconds) return to;
        return from + static_cast<float>((t - startSeconds) / rampSeconds) * (to - from);
    }
};

struct Session {
    double rate;
    KickTrain kicks;
    ThresholdMove move;
    float ceilingDb;
    float releaseMs;
    double seconds;
};

struct Overshoot {
    double worstDb = 0.0;  // above the ceiling; 0 when it never passes it
    size_t longestRun = 0;  // samples in a row above the ceiling
    float largest = 0.0f;
};

// Runs a session as the instrument does: the W1 values once per block of at
// most 64 samples, the kick on both channels of one buffer.
Overshoot measure(const Session& s) {
    mpc::FlushToZeroScope flushToZero;
    Limiter limiter;
    const double ceiling = std::pow(10.0, 0.05 * s.ceilingDb);
    const size_t length = static_cast<size_t>(s.seconds * s.rate);
    float in[64];
    float out[64];
    Overshoot result;
    size_t run = 0;
    for (size_t start = 0; start < length; start += 64) {
        const int count = static_cast<int>(std::min<size_t>(64, length - start));
        setLimiterParameters(limiter, s.move.at(static_cast<double>(start) / s.rate), s.ceilingDb, s.releaseMs,
                             s.rate);
        for (int n = 0; n < count; ++n) in[n] = s.kicks.at(start + static_cast<size_t>(n));
        limitBlock(limiter, in, in, out, out, count);
        for (int n = 0; n < count; ++n) {
            const double level = std::fabs(out[n]);
            result.largest = std::max(result.largest, std::fabs(out[n]));
            const double db = 20.0 * std::log10(level / ceiling);
            if (db > kRoundingDb) {
                result.worstDb = std::max(result.worstDb, db);
                result.longestRun = std::max(result.longestRun, ++run);
            } else {
                run = 0;
            }
        }
    }
    return result;
}

double runMs(size_t samples, double rate) {
    return 1000.0 * static_cast<double>(samples) / rate;
}

// The hardest case: the whole threshold range in one step under the lowest
// ceiling, `lead` samples before a kick's click reaches the limiter.
Session fullStep(double rate, int lead) {
    return {rate, {rate, 0.5, 0.1, 55.0, 0.25, 20.0, 1.0}, {0.1 - lead / rate, 0.0, 0.0f, -24.0f}, -12.0f, 120.0f, 0.2};
}

Session randomSession(double rate, std::mt19937& random) {
    auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    Session s;
    s.rate = rate;
    s.kicks = {rate, uniform(0.3, 4.0), uniform(0.12, 0.7), uniform(30.0, 90.0), uniform(0.05, 0.4), uniform(1.0, 30.0), 0.0};
    s.kicks.click = random() % 2 == 0 ? 0.0 : s.kicks.amplitude * uniform(1.0, 4.0);
    const float from = static_cast<float>(uniform(-24.0, 0.0));
    const float to = static_cast<float>(uniform(-24.0, from));
    // Most moves begin shortly before a kick, where a glide shows most.
    double start = uniform(0.2, 0.8);
    if (random() % 4 != 0) start = std::ceil(start / s.kicks.periodSeconds) * s.kicks.periodSeconds - uniform(0.0, 300.0) / rate;
    s.move = {start, random() % 2 == 0 ? 0.0 : uniform(0.001, 0.3), from, to};
    s.ceilingDb = static_cast<float>(uniform(-12.0, 0.0));
    s.releaseMs = static_cast<float>(10.0 * std::pow(100.0, uniform(0.0, 1.0)));
    s.seconds = s.move.startSeconds + s.move.rampSeconds + 0.3;
    return s;
}

TEST(LimiterGlide, ThresholdGlidesPassTheCeilingNoFurtherAndNoLongerThanTheManualSays) {
    constexpr int kSessionsPerRate = 40;
    std::mt19937 random(20261225);
    double worstDb = 0.0;
    double longestMs = 0.0;
    for (double rate : kRates) {
        Overshoot step;
        for (int lead = 0; lead < 160; ++lead) {
            const Overshoot found = measure(fullStep(rate, lead));
            step.worstDb = std::max(step.worstDb, found.worstDb);
            step.longestRun = std::max(step.longestRun, found.longestRun);
            step.largest = std::max(step.largest, found.largest);
        }
        Overshoot worst = step;
        for (int session = 0; session < kSessionsPerRate; ++session) {
            const Overshoot found = measure(randomSession(rate, random));
            worst.worstDb = std::max(worst.worstDb, found.worstDb);
            worst.longestRun = std::max(worst.longestRun, found.longestRun);
            worst.largest = std::max(worst.largest, found.largest);
        }
        std::printf("%6.0f Hz: full step +%.2f dB for %zu samples (%.2f ms); random +%.2f dB, %zu samples (%.2f ms)\n",
                    rate, step.worstDb, step.longestRun, runMs(step.longestRun, rate), worst.worstDb, worst.longestRun,
                    runMs(worst.longestRun, rate));
        EXPECT_LE(worst.largest, kClamp) << rate;
        EXPECT_GT(step.worstDb, 1.0) << rate << ": the full step no longer passes the ceiling; the manual says it does";
        worstDb = std::max(worstDb, worst.worstDb);
        longestMs = std::max(longestMs, runMs(worst.longestRun, rate));
    }
    EXPECT_LE(worstDb, kDocumentedOvershootDb);
    EXPECT_LE(longestMs, kDocumentedRunMs);
}

TEST(LimiterGlide, RaisingTheThresholdNeverPassesTheCeiling) {
    std::mt19937 random(1225);
    for (double rate : kRates) {
        for (int session = 0; session < 20; ++session) {
            Session s = randomSession(rate, random);
            std::swap(s.move.from, s.move.to);
            EXPECT_LE(measure(s).worstDb, 0.001) << rate << " Hz, " << s.move.from << " to " << s.move.to << " dB";
        }
    }
}

}  // namespace
