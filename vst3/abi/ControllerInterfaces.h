/*
 * Sets out the tables and records through which a host reads and edits a plug-in's parameters,
 * units and programs. The host walks parameters by index to fill ParameterInfo records, then works
 * with the id found in each; values cross as normalized numbers from 0 to 1. User edits travel the
 * other way, through the handler given to setComponentHandler. Slot order and field order are the
 * binary contract, so neither can be changed in place.
 */
#pragma once
// The VST 3 controller side: ParameterInfo, IEditController, IMidiMapping,
// IUnitInfo with its unit and program list records, the host's
// IComponentHandler and IHostApplication.

#include <cstddef>

#include "vst3/abi/Types.h"

namespace mpc::vst3 {

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // One less than the number of values: 0 means continuous, 1 a switch, and 3 gives four values
    // at 0, 1/3, 2/3 and 1.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

constexpr int32_t kCanAutomate = 1 << 0;
constexpr int32_t kIsReadOnly = 1 << 1;
constexpr int32_t kIsWrapAround = 1 << 2;
constexpr int32_t kIsList = 1 << 3;
constexpr int32_t kIsHidden = 1 << 4;
constexpr int32_t kIsProgramChange = 1 << 15;
constexpr UnitID kRootUnitId = 0;
// The parent given for the root unit; 0 can't serve, as it is the root's own id.
constexpr UnitID kNoParentUnitId = -1;

// restartComponent's flags.
constexpr int32_t kReloadComponent = 1 << 0;
constexpr int32_t kIoChanged = 1 << 1;
constexpr int32_t kParamValuesChanged = 1 << 2;
constexpr int32_t kLatencyChanged = 1 << 3;

class IComponentHandler : public FUnknown {
public:
    // One gesture is beginEdit, the performEdit calls and endEdit, all with the same id, so a host
    // can record it as one automation pass.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;
    static constexpr Uid iid = Uid::of(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

protected:
    // Protected, so deleting through the interface doesn't compile; an object's life ends through
    // release.
    ~IComponentHandler() = default;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    // Takes the stream that IComponent::getState wrote, not the controller's own state, so both
    // sides must agree on its format.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
    // No length is passed: the host's buffer is a String128, so write at most 128 code units,
    // closing zero included.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns one reference to the returned view; null means there is no view to show.
    virtual IPlugView* createView(FIDString name) = 0;
    static constexpr Uid iid = Uid::of(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

protected:
    ~IEditController() = default;
};

class IMidiMapping : public FUnknown {
public:
    // kResultTrue is 0, so the result for an assigned controller tests as false in a plain if;
    // compare it with the constant.
    virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
    static constexpr Uid iid = Uid::of(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

protected:
    ~IMidiMapping() = default;
};

using ProgramListID = int32_t;
constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
    virtual int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32_t programIndex, char16* name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                   char16* attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                        char16* name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                                 UnitID& unitId) = 0;
    // A negative programIndex marks the first argument as a unit id; otherwise it is a program
    // list id.
    virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
    static constexpr Uid iid = Uid::of(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

protected:
    ~IUnitInfo() = default;
};

class IHostApplication : public FUnknown {
public:
    virtual tresult getName(char16* name) = 0;
    // Both ids are 16 raw bytes that may contain zeros, so string functions can't compare or copy
    // them.
    virtual tresult createInstance(char* cid, char* iid, void** object) = 0;
    static constexpr Uid iid = Uid::of(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

protected:
    ~IHostApplication() = default;
};

// The fields pack without padding: 4 + 3 * 256 + 4 = 776 is a multiple of 8, so the double needs
// no gap, and 776 + 8 + 4 + 4 = 792.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
                  offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo layout");
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264,
              "UnitInfo layout");
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, name) == 4 &&
                  offsetof(ProgramListInfo, programCount) == 260,
              "ProgramListInfo layout");

}  // namespace mpc::vst3
