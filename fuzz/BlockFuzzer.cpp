// Blocks driven from the fuzzer's bytes through the record, as a host drives
// them: parameter writes, a transport answer, a MIDI list with arbitrary
// offsets, then the block. Every output sample stays finite within [-1, 1];
// the side-chain pair within its clip of 0.95; and the main pair within the
// ceiling set (and the final clamp) once W1 Threshold and W1 Ceiling have
// kept still long enough for the limiter's glide to settle. While they glide
// the main pair may pass the ceiling for a moment, as the limiter is meant to.

#include <cstdint>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "instrument/TUNDRIX.h"
#include "tools/host/EventList.h"
#include "tools/host/ScriptedHost.h"
#include "vst/EntryPoint.h"
#include "vst/abi/VstRecords.h"

namespace {

constexpr int kMaxEvents = 64;
constexpr int32_t kMaxFrames = 4096;
constexpr int kNumOutputs = 4;
constexpr float kKeyClip = 0.95f;
constexpr float kClamp = 0.99996f;
// The glide closes a gap by 0.001 a sample and snaps once within 0.0001 of
// it: 14,000 samples for the widest gap; then the 64 of the lookahead.
constexpr int64_t kSettleFrames = 16384;
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 8000.0f, 192000.0f, 22050.0f, 1.0f, 0.0f};

// Answers the version and the time requests and records nothing, so that
// memory stays flat over a long run.
host::ScriptedHost scripted;
mpc::VstTimeInfo& hostTime = scripted.timeInfo;

void readTransport(fuzz::FuzzInput& input) {
    std::memset(&hostTime, 0, sizeof hostTime);
    const uint8_t kind = input.byte();
    hostTime.flags = (kind & 1 ? mpc::kVstTransportPlaying : 0) | mpc::kVstTempoValid | mpc::kVstPpqPosValid;
    // Either a tempo and position a host would send, or any bits at all.
    if (kind & 2) {
        hostTime.tempo = input.value<double>();
        hostTime.ppqPos = input.value<double>();
    } else {
        hostTime.tempo = 20.0 + input.byte() * 2.0;
        hostTime.ppqPos = input.value<uint16_t>() / 64.0;
    }
    hostTime.timeSigNumerator = 4;
    hostTime.timeSigDenominator = 4;
}

// W1 Threshold and W1 Ceiling as the last block saw them, and how many
// frames have passed since either moved.
struct LimiterWatch {
    float threshold = 0.0f;
    float ceiling = 0.0f;
    int64_t stillFrames = 0;
};

void runBlock(mpc::EffectRecord* effect, fuzz::FuzzInput& input, float** outputs, LimiterWatch& watch) {
    const int32_t frames = 1 + static_cast<int32_t>(input.value<uint16_t>() % kMaxFrames);

    const int writes = input.byte() % 8;
    for (int w = 0; w < writes; ++w) {
        const int32_t index = input.byte() % (effect->numParams + 2) - 1;  // one beyond each end
        const uint8_t how = input.byte();
        const float value = how & 1 ? input.value<float>() : input.byte() / 255.0f;
        effect->setParameter(effect, index, value);
    }
    readTransport(input);

    host::EventList list;
    const int count = input.byte() % (kMaxEvents + 1);
    for (int k = 0; k < count; ++k) {
        mpc::VstMidiEvent event = {};
        event.type = input.byte() < 16 ? mpc::kVstSysExType : mpc::kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof event);
        event.deltaFrames = input.value<int32_t>();
        for (int b = 0; b < 3; ++b) event.midiData[b] = static_cast<char>(input.byte());
        list.add(event);
    }
    effect->dispatcher(effect, mpc::effProcessEvents, 0, 0, list.list(), 0.0f);

    const auto& plugin = *mpc::pluginOf(effect);
    const float threshold = plugin.getParameterPlain(tundrix::kThreshold);
    const float ceiling = plugin.getParameterPlain(tundrix::kCeiling);
    if (threshold != watch.threshold || ceiling != watch.ceiling) watch.stillFrames = 0;
    watch.threshold = threshold;
    watch.ceiling = ceiling;
    // The ceiling up to the rounding of the limiter's single-precision sums.
    const float mainBound = std::fmin(static_cast<float>(std::pow(10.0, 0.05 * ceiling) * 1.0001), kClamp);

    effect->processReplacing(effect, nullptr, outputs, frames);
    for (int c = 0; c < kNumOutputs; ++c) {
        for (int32_t n = 0; n < frames; ++n) {
            const float x = outputs[c][n];
            if (!std::isfinite(x) || std::fabs(x) > 1.0f) fuzz::fail("output out of [-1, 1]", c * 100000 + n, x);
            if (c >= 2 && std::fabs(x) > kKeyClip) fuzz::fail("side-chain output above 0.95", c * 100000 + n, x);
            if (c < 2 && watch.stillFrames + n >= kSettleFrames && std::fabs(x) > mainBound)
                fuzz::fail("main output above the ceiling", c * 100000 + n, x);
        }
    }
    watch.stillFrames += frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static float channels[kNumOutputs][kMaxFrames];
    float* outputs[kNumOutputs] = {channels[0], channels[1], channels[2], channels[3]};
    fuzz::FuzzInput input(data, size);

    scripted.recordsRequests = false;
    scripted.answersTime = true;
    mpc::EffectRecord* effect = mpc::createEffect(&host::ScriptedHost::callback, &mpc::createPlugin);
    if (effect == nullptr) return 0;
    const uint8_t rate = input.byte();
    const float sampleRate = rate & 0x80 ? input.value<float>() : kRates[rate % 8];
    effect->dispatcher(effect, mpc::effSetSampleRate, 0, 0, nullptr, sampleRate);
    effect->dispatcher(effect, mpc::effSetBlockSize, 0, kMaxFrames, nullptr, 0.0f);
    if (input.byte() & 1) effect->dispatcher(effect, mpc::effMainsChanged, 0, 1, nullptr, 0.0f);

    // Nothing glides in a new instance.
    const auto& plugin = *mpc::pluginOf(effect);
    LimiterWatch watch{plugin.getParameterPlain(tundrix::kThreshold), plugin.getParameterPlain(tundrix::kCeiling),
                       kSettleFrames};
    for (int block = 0; block < 16 && input.remaining() > 0; ++block) runBlock(effect, input, outputs, watch);
    fuzz::requireCellsInRange(*mpc::pluginOf(effect));
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
