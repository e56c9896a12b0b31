// A module that is not TUNDRIX: a VST entry point whose effect describes
// nothing, or (with NO_ENTRY_POINT) a shared library with no entry point.

#include <cstdlib>

#include "vst/abi/VstRecords.h"

#ifndef NO_ENTRY_POINT
namespace {

intptr_t answerNothing(mpc::EffectRecord*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}
void processNothing(mpc::EffectRecord*, float**, float**, int32_t) {}
void setNothing(mpc::EffectRecord*, int32_t, float) {}
float getNothing(mpc::EffectRecord*, int32_t) {
    return 0.0f;
}

mpc::EffectRecord record = [] {
    mpc::EffectRecord r = {};
    r.magic = mpc::kEffectMagic;
    r.dispatcher = answerNothing;
    r.setParameter = setNothing;
    r.getParameter = getNothing;
    r.processReplacing = processNothing;
    r.numOutputs = 2;
    return r;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) mpc::EffectRecord* VSTPluginMain(mpc::HostCallback) {
    return &record;
}
#else
extern "C" __attribute__((visibility("default"))) int notAPlugin() {
    return 0;
}
#endif
