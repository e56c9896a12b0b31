/*
 * Keeps one time record for all instances: answerTime fills it, and hostCallback hands its address
 * to whichever plug-in asks during the block. answerTime must therefore run before each block that
 * should see a new transport or rate.
 */
#include "tools/compare/Vst2Host.h"

namespace compare::vst2 {

namespace {

mpc::VstTimeInfo blockTime{};
bool answersTime = true;

int32_t flagsOf(const Transport& time) {
    int32_t flags = 0;
    if ((time.fields & kPositionField) != 0) flags |= mpc::kVstPpqPosValid;
    if ((time.fields & kTempoField) != 0) flags |= mpc::kVstTempoValid;
    if ((time.fields & kTimeSignatureField) != 0) flags |= mpc::kVstTimeSigValid;
    if (time.playing) flags |= mpc::kVstTransportPlaying;
    if (time.changed) flags |= mpc::kVstTransportChanged;
    return flags;
}

}  // namespace

intptr_t hostCallback(mpc::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == mpc::audioMasterVersion) return mpc::kVstVersion;
    if (opcode == mpc::audioMasterGetTime) return answersTime ? reinterpret_cast<intptr_t>(&blockTime) : 0;
    return 0;
}

void answerTime(const Transport* time, double rate) {
    answersTime = time != nullptr;
    if (time == nullptr) return;
    // Cleared first, so that nothing a plug-in wrote into the record during an earlier block stays
    // in it.
    blockTime = {};
    blockTime.samplePos = time->samplePos;
    blockTime.sampleRate = rate;
    blockTime.ppqPos = time->ppq;
    blockTime.tempo = time->tempo;
    blockTime.timeSigNumerator = 4;
    blockTime.timeSigDenominator = 4;
    blockTime.flags = flagsOf(*time);
}

}  // namespace compare::vst2
