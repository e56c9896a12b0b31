/*
 * Answers questions about audio outputs straight from the plug-in's bus list, so a port's index,
 * its id and its bus's place in that list are one number.
 */
#include "clap/Ports.h"

#include <cstring>

namespace mpc::clap {

uint32_t audioOutputPortCount(const Plugin& plugin) {
    return static_cast<uint32_t>(plugin.outputBuses.size());
}

bool audioOutputPort(const Plugin& plugin, uint32_t index, AudioPortInfo& info) {
    if (index >= audioOutputPortCount(plugin)) return false;
    const AudioBus& bus = plugin.outputBuses[index];
    info = AudioPortInfo{};
    info.id = index;
    // The record was zeroed above, so copying at most one character short of the field keeps a
    // terminator.
    std::strncpy(info.name, bus.name, sizeof info.name - 1);
    info.flags = bus.main ? kAudioPortIsMain : 0;
    info.channelCount = static_cast<uint32_t>(bus.channels);
    info.portType = bus.channels == 2 ? kPortStereo : kPortMono;
    info.inPlacePair = kInvalidId;
    return true;
}

}  // namespace mpc::clap
