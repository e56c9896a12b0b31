// The units and program lists: the root unit alone, with the factory sounds
// as its one program list, selected through the program-change control.

#include <cstring>

#include "vst3/Component.h"
#include "vst3/HostPointer.h"
#include "vst3/Utf16.h"

namespace mpc::vst3 {

int32_t Component::getUnitCount() {
    return 1;
}

tresult Component::getUnitInfo(int32_t unitIndex, UnitInfo& info) {
    if (isNullReference(&info) || unitIndex != 0) return kInvalidArgument;
    UnitInfo out{};
    out.id = kRootUnitId;
    out.parentUnitId = kNoParentUnitId;
    toUtf16(plugin->name, out.name, 128);
    out.programListId = numSounds() > 0 ? kSoundListId : kNoProgramListId;
    std::memcpy(&info, &out, sizeof out);
    return kResultOk;
}

int32_t Component::getProgramListCount() {
    return numSounds() > 0 ? 1 : 0;
}

tresult Component::getProgramListInfo(int32_t listIndex, ProgramListInfo& info) {
    if (isNullReference(&info) || listIndex != 0 || numSounds() == 0) return kInvalidArgument;
    ProgramListInfo out{};
    out.id = kSoundListId;
    toUtf16("Factory Sounds", out.name, 128);
    out.programCount = numSounds();
    std::memcpy(&info, &out, sizeof out);
    return kResultOk;
}

tresult Component::getProgramName(ProgramListID listId, int32_t programIndex, char16* name) {
    if (name == nullptr || listId != kSoundListId || programIndex < 0 || programIndex >= numSounds()) {
        return kInvalidArgument;
    }
    try {
        String128 text;
        toUtf16(plugin->programs[static_cast<size_t>(programIndex)].name, text, 128);
        std::memcpy(name, text, sizeof text);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// The sounds carry no attributes and no names for their pitches.
tresult Component::getProgramInfo(ProgramListID, int32_t, const char*, char16*) {
    return kResultFalse;
}

tresult Component::hasProgramPitchNames(ProgramListID, int32_t) {
    return kResultFalse;
}

tresult Component::getProgramPitchName(ProgramListID, int32_t, int16_t, char16*) {
    return kResultFalse;
}

UnitID Component::getSelectedUnit() {
    return kRootUnitId;
}

tresult Component::selectUnit(UnitID unitId) {
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult Component::getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t, UnitID& unitId) {
    if (isNullReference(&unitId) || busIndex < 0 || busIndex >= getBusCount(type, dir)) return kInvalidArgument;
    const UnitID root = kRootUnitId;
    std::memcpy(&unitId, &root, sizeof root);
    return kResultOk;
}

// A host's own program data for a list is not taken: the sounds are fixed.
tresult Component::setUnitProgramData(int32_t, int32_t, IBStream*) {
    return kNotImplemented;
}

}  // namespace mpc::vst3
