#pragma once
// The host's side of a VST 3 editor view: a frame that offers a run loop
// (or not), run by hand, and a component handler that records every
// gesture. Owned by the host; their reference counts only count.

#include <cstdint>
#include <vector>

#include "tools/host/Vst3HostObjects.h"

namespace host::vst3 {

class RunLoop final : public HostOwned<IRunLoop> {
public:
    tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) override;
    tresult unregisterEventHandler(IEventHandler* handler) override;
    tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) override;
    tresult unregisterTimer(ITimerHandler* handler) override;
    // One turn of the loop: each handler whose descriptor is readable, then
    // each timer, as though its interval had passed.
    void turn();

    struct Watch {
        IEventHandler* handler;
        FileDescriptor fd;
    };
    struct Timer {
        ITimerHandler* handler;
        TimerInterval milliseconds;
    };
    std::vector<Watch> watches;
    std::vector<Timer> timers;
};

class PlugFrame final : public IPlugFrame {
public:
    // Without a run loop the frame answers for itself alone.
    explicit PlugFrame(RunLoop* loop) : loop(loop) {}
    tresult queryInterface(const char* iid, void** object) override;
    uint32_t addRef() override { return 2; }
    uint32_t release() override { return 1; }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
    RunLoop* loop;
};

class RecordingHandler final : public HostOwned<IComponentHandler> {
public:
    enum Kind { Begin, Perform, End };
    struct Call {
        Kind kind;
        ParamID id;
        ParamValue value;
    };
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue value) override;
    tresult endEdit(ParamID id) override;
    tresult restartComponent(int32_t) override { return kResultOk; }
    std::vector<Call> calls;
};

}  // namespace host::vst3
