// The plug-in object's lifecycle: construction, preparation, reset hand-over.

#include "core/Plugin.h"

namespace mpc {

Plugin::Plugin() = default;

Plugin::~Plugin() {
    // The cells go first; the members then follow in reverse declaration order.
    for (auto& cell : paramValues) cell.reset();
}

void Plugin::prepare(double, int32_t) {}
void Plugin::reset() {}
void Plugin::parameterChanged(int32_t, float) {}
void Plugin::saveExtraState(std::vector<uint8_t>&) {}
void Plugin::loadExtraState(const uint8_t*, uint32_t) {}
bool Plugin::formatParameterValue(int32_t, std::string&, float) {
    return false;
}

void Plugin::addOutputBus(const char* busName, int32_t channels, bool main) {
    const int32_t first = outputBuses.empty() ? 0 : outputBuses.back().firstChannel + outputBuses.back().channels;
    outputBuses.push_back(AudioBus{busName, first, channels, main});
}

void Plugin::setSampleRate(double sampleRate) {
    rate = sampleRate;
    prepared = false;
}

void Plugin::setMaxBlockSize(int32_t frames) {
    largestBlock = frames;
    prepared = false;
}

void Plugin::activate() {
    if (!prepared) {
        prepare(rate, largestBlock);
        prepared = true;
    }
    reset();
}

void Plugin::catchUp(int32_t numFrames) {
    if (!prepared) {
        prepare(rate, largestBlock > 0 ? largestBlock : numFrames);
        prepared = true;
    }
    // Full barriers on both sides: every value stored before the request is seen.
    if (resetPending.exchange(false, std::memory_order_seq_cst)) reset();
}

}  // namespace mpc
