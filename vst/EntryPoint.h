#pragma once
// Creation of an instance and the effect record's small callbacks. None of
// them lets an exception out to the host.

#include <cstdint>

#include "core/Plugin.h"
#include "vst/abi/VstRecords.h"

namespace mpc {

using PluginFactory = Plugin* (*)();

// What VSTPluginMain does, with the plug-in's maker as an argument: asks the
// host's version, makes the plug-in and its record and links them. Null when
// the host refuses or anything fails; nothing is left behind then.
EffectRecord* createEffect(HostCallback host, PluginFactory makePlugin);

// The plug-in of a record that createEffect made; null when the record holds none.
Plugin* pluginOf(EffectRecord* effect);

void setParameterCallback(EffectRecord* effect, int32_t index, float value);
float getParameterCallback(EffectRecord* effect, int32_t index);
void processReplacingCallback(EffectRecord* effect, float** inputs, float** outputs, int32_t numFrames);

}  // namespace mpc
