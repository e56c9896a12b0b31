// An instance's making and its link to the host.

#include "vst/Instance.h"

namespace mpc::vst {

Instance::Instance(std::unique_ptr<Plugin> plugin) : object(std::move(plugin)) {}

void Instance::link(EffectRecord* record, HostCallback callback) {
    host.effect = record;
    host.callback = callback;
    linkNotices(*object, host);
}

void Instance::dropMidi() {
    numMidiIn = 0;
    object->numMidiOut = 0;
}

}  // namespace mpc::vst
