/*
 * Keeps a view's descriptor handlers and timers in two lists and calls them only from turn(), on
 * the caller's thread. PlugFrame hands that loop to the view through queryInterface, while
 * RecordingHandler appends edits in order of arrival. Handlers are stored as plain pointers
 * without addRef, so each must stay alive until unregistered.
 */
#include "tools/host/Vst3ViewHost.h"

#include <poll.h>

#include <algorithm>

namespace host::vst3 {

tresult RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
    if (handler == nullptr) return kInvalidArgument;
    watches.push_back({handler, fd});
    return kResultOk;
}

tresult RunLoop::unregisterEventHandler(IEventHandler* handler) {
    // Drops every entry of this handler: one registered for two descriptors loses both.
    const auto end =
        std::remove_if(watches.begin(), watches.end(), [&](const Watch& w) { return w.handler == handler; });
    if (end == watches.end()) return kInvalidArgument;
    watches.erase(end, watches.end());
    return kResultOk;
}

tresult RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    timers.push_back({handler, milliseconds});
    return kResultOk;
}

tresult RunLoop::unregisterTimer(ITimerHandler* handler) {
    const auto end = std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; });
    if (end == timers.end()) return kInvalidArgument;
    timers.erase(end, timers.end());
    return kResultOk;
}

void RunLoop::turn() {
    // Callbacks may register or unregister, which would invalidate iterators into the member list,
    // hence the copy. The timers are copied after this loop, so a timer added here already fires
    // in the same turn.
    for (const Watch& watch : std::vector<Watch>(watches)) {
        pollfd ready{watch.fd, POLLIN, 0};
        // The zero timeout keeps the turn from blocking.
        if (poll(&ready, 1, 0) == 1) watch.handler->onFDIsSet(watch.fd);
    }
    for (const Timer& timer : std::vector<Timer>(timers)) timer.handler->onTimer();
}

tresult PlugFrame::queryInterface(const char* iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    *object = nullptr;
    if (FUnknown::iid.matches(iid) || IPlugFrame::iid.matches(iid)) {
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // Without a loop this falls through to kNoInterface, with *object already null.
    if (loop != nullptr && IRunLoop::iid.matches(iid)) return loop->queryInterface(iid, object);
    return kNoInterface;
}

tresult RecordingHandler::beginEdit(ParamID id) {
    calls.push_back({Begin, id, 0.0});
    return kResultOk;
}

tresult RecordingHandler::performEdit(ParamID id, ParamValue value) {
    calls.push_back({Perform, id, value});
    return kResultOk;
}

tresult RecordingHandler::endEdit(ParamID id) {
    calls.push_back({End, id, 0.0});
    return kResultOk;
}

}  // namespace host::vst3
