/*
 * Keeps a plug-in's timers and descriptors in plain lists and calls them back only when a test
 * asks. The functions in the two host tables reach their GuiSupport through host_data, which holds
 * the ClapInstance, and edit its timers and fds. turn walks copies of those lists and calls into
 * the plug-in. push takes the opposite route: its list's ctx is the GuiSupport itself, and each
 * event ends up in sent.
 */
#include "tools/host/ClapGuiSupport.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "tools/host/ClapHost.h"

namespace host::clap {

namespace {

// Dereferences gui unchecked: ClapInstance hands these tables out only while gui is set, so gui
// must stay set as long as the plug-in may call them.
GuiSupport& supportOf(const clap_host_t* host) {
    return *static_cast<ClapInstance*>(host->host_data)->gui;
}

bool registerTimer(const clap_host_t* host, uint32_t periodMs, uint32_t* id) {
    // A refused call leaves *id unwritten and uses up no id.
    if (id == nullptr || periodMs == 0) return false;
    GuiSupport& support = supportOf(host);
    *id = support.nextTimer++;
    support.timers.push_back({*id, periodMs});
    return true;
}

bool unregisterTimer(const clap_host_t* host, uint32_t id) {
    auto& timers = supportOf(host).timers;
    // The comparison with end must come before erase, which invalidates that iterator.
    const auto end =
        std::remove_if(timers.begin(), timers.end(), [&](const GuiSupport::Timer& t) { return t.id == id; });
    const bool found = end != timers.end();
    timers.erase(end, timers.end());
    return found;
}

bool registerFd(const clap_host_t* host, int fd, uint32_t) {
    // A descriptor registered twice is held twice and polled twice a turn; unregisterFd drops both
    // entries.
    supportOf(host).fds.push_back(fd);
    return true;
}

bool modifyFd(const clap_host_t*, int, uint32_t) {
    return true;
}

bool unregisterFd(const clap_host_t* host, int fd) {
    auto& fds = supportOf(host).fds;
    const auto end = std::remove(fds.begin(), fds.end(), fd);
    const bool found = end != fds.end();
    fds.erase(end, fds.end());
    return found;
}

const clap_host_timer_support_t kTimers{registerTimer, unregisterTimer};
const clap_host_posix_fd_support_t kFds{registerFd, modifyFd, unregisterFd};

}  // namespace

const void* GuiSupport::extension(const char* id) const {
    if (std::strcmp(id, "clap.timer-support") == 0) return &kTimers;
    if (std::strcmp(id, "clap.posix-fd-support") == 0) return &kFds;
    return nullptr;
}

void GuiSupport::turn(const clap_plugin_t* plugin) {
    const auto* timerSupport =
        static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, "clap.timer-support"));
    const auto* fdSupport =
        static_cast<const clap_plugin_posix_fd_support_t*>(plugin->get_extension(plugin, "clap.posix-fd-support"));
    // Walks a copy because on_fd may register or unregister, which would invalidate iterators into
    // fds. The timers are copied after this loop, so one registered by on_fd already fires in the
    // same turn.
    for (int fd : std::vector<int>(fds)) {
        pollfd ready{fd, POLLIN, 0};
        // The zero timeout makes poll return at once, so a turn doesn't wait for input.
        if (fdSupport != nullptr && poll(&ready, 1, 0) == 1) fdSupport->on_fd(plugin, fd, 1);
    }
    for (const Timer& timer : std::vector<Timer>(timers)) {
        if (timerSupport != nullptr) timerSupport->on_timer(plugin, timer.id);
    }
}

bool GuiSupport::push(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto& self = *static_cast<GuiSupport*>(list->ctx);
    Sent sent{event->type, 0, 0.0};
    if (event->type == CLAP_EVENT_PARAM_VALUE) {
        clap_event_param_value_t value;
        std::memcpy(&value, event, sizeof value);
        sent.paramId = value.param_id;
        sent.value = value.value;
    } else {
        // Other types are read through the gesture layout, so value keeps its 0.0.
        clap_event_param_gesture_t gesture;
        std::memcpy(&gesture, event, sizeof gesture);
        sent.paramId = gesture.param_id;
    }
    self.sent.push_back(sent);
    return true;
}

}  // namespace host::clap
