#pragma once
// A host's time answer (a VstTimeInfo, read through memcpy) as the plug-in
// sees it: the transport fields of a block's context, and the position that
// the follower reads from them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/PositionFollower.h"
#include "core/ProcessContext.h"
#include "vst/abi/VstRecords.h"

namespace mpc::vst {

// The transport fields of a context without a host or an answer.
void setDefaultTransport(ProcessContext& context);

// Sets every field setDefaultTransport sets, reading only these fields of
// the answer. A tempo or position that is not a finite number counts as not
// given.
void readTimeAnswer(ProcessContext& context, const unsigned char* answer);

// The answer as the follower reads a host's position, from the context that
// readTimeAnswer filled: samplePos is the frame, ppqPos the beat in quarter notes.
HostPosition positionOf(const ProcessContext& context);

// The bytes of an answer that readTimeAnswer reads but for its two positions
// (samplePos and ppqPos): from the tempo to the meter, and the flags. Two
// answers alike in these fill every field of a context alike but
// ppqValid, ppqPosition and samplePosition, and give the follower positions
// of the same figures.
struct TimeFigures {
    static constexpr size_t kBegin = offsetof(VstTimeInfo, tempo);
    static constexpr size_t kWords =
        (offsetof(VstTimeInfo, timeSigDenominator) + sizeof(int32_t) - kBegin) / sizeof(uint64_t);
    uint64_t words[kWords];
    int32_t flags;
};
static_assert(TimeFigures::kBegin + TimeFigures::kWords * sizeof(uint64_t) ==
                  offsetof(VstTimeInfo, timeSigDenominator) + sizeof(int32_t),
              "the figures are whole words");

// Word by word, since a call of memcmp would cost more than the comparison.
inline bool sameFigures(const TimeFigures& figures, const unsigned char* answer, int32_t flags) {
    uint64_t differ = static_cast<uint32_t>(flags ^ figures.flags);
    for (size_t i = 0; i < TimeFigures::kWords; ++i) {
        uint64_t word;
        std::memcpy(&word, answer + TimeFigures::kBegin + i * sizeof word, sizeof word);
        differ |= word ^ figures.words[i];
    }
    return differ == 0;
}

inline void holdFigures(TimeFigures& figures, const unsigned char* answer, int32_t flags) {
    std::memcpy(figures.words, answer + TimeFigures::kBegin, sizeof figures.words);
    figures.flags = flags;
}

static_assert(offsetof(VstTimeInfo, ppqPos) + sizeof(double) == TimeFigures::kBegin &&
                  offsetof(VstTimeInfo, samplePos) < TimeFigures::kBegin,
              "the positions lie before the figures");

// The bytes of an answer that readTimeAnswer reads but for samplePos: the
// words from ppqPos to the meter, and the flags. Two answers alike in these
// fill a context alike but for samplePosition. Flags of kNone, which no
// answer's flags equal, keep none.
struct TimeAnswerBytes {
    static constexpr size_t kBegin = offsetof(VstTimeInfo, ppqPos);
    static constexpr size_t kWords = TimeFigures::kWords + 1;
    static constexpr uint64_t kNone = uint64_t{1} << 32;
    uint64_t words[kWords] = {};
    uint64_t flags = kNone;
};
static_assert(TimeAnswerBytes::kBegin + TimeAnswerBytes::kWords * sizeof(uint64_t) ==
                  TimeFigures::kBegin + TimeFigures::kWords * sizeof(uint64_t),
              "the words run from ppqPos to the end of the figures");

inline bool sameAnswer(const TimeAnswerBytes& kept, const unsigned char* answer, int32_t flags) {
    uint64_t differ = static_cast<uint32_t>(flags) ^ kept.flags;
    for (size_t i = 0; i < TimeAnswerBytes::kWords; ++i) {
        uint64_t word;
        std::memcpy(&word, answer + TimeAnswerBytes::kBegin + i * sizeof word, sizeof word);
        differ |= word ^ kept.words[i];
    }
    return differ == 0;
}

inline void keepAnswer(TimeAnswerBytes& kept, const unsigned char* answer, int32_t flags) {
    std::memcpy(kept.words, answer + TimeAnswerBytes::kBegin, sizeof kept.words);
    kept.flags = static_cast<uint32_t>(flags);
}

// The answer's positions into a context: the part of readTimeAnswer that two
// answers of the same figures need not share.
inline void readTimePositions(ProcessContext& context, const unsigned char* answer, int32_t flags) {
    double ppqPos, samplePos;
    std::memcpy(&ppqPos, answer + offsetof(VstTimeInfo, ppqPos), sizeof ppqPos);
    std::memcpy(&samplePos, answer + offsetof(VstTimeInfo, samplePos), sizeof samplePos);
    context.ppqValid = (flags & kVstPpqPosValid) != 0 && std::isfinite(ppqPos);
    context.ppqPosition = context.ppqValid ? ppqPos : 0.0;
    context.samplePosition = samplePos;
}

}  // namespace mpc::vst
