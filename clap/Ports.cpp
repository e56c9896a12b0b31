#include "clap/Ports.h"

#include <cstring>

namespace mpc::clap {

namespace {

struct Port {
    const char* name;
    uint32_t flags;
};

constexpr Port kOutputs[] = {{"Main", kAudioPortIsMain}, {"Key", 0}};

}  // namespace

uint32_t audioOutputPortCount() {
    return sizeof kOutputs / sizeof kOutputs[0];
}

bool audioOutputPort(uint32_t index, AudioPortInfo& info) {
    if (index >= audioOutputPortCount()) return false;
    info = AudioPortInfo{};
    info.id = index;
    std::strncpy(info.name, kOutputs[index].name, sizeof info.name - 1);
    info.flags = kOutputs[index].flags;
    info.channelCount = 2;
    info.portType = kPortStereo;
    info.inPlacePair = kInvalidId;
    return true;
}

}  // namespace mpc::clap
