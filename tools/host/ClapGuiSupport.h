#pragma once
// The host's side of a CLAP editor, for the tests: the gui, timer-support
// and posix-fd-support declarations (the host's own, from the published
// ABI), a timer and descriptor registry run by hand, and the list that
// records what the plug-in sends the host from flush and process.

#include <cstdint>
#include <vector>

#include "tools/host/ClapAbi.h"

namespace host::clapabi {

struct clap_window_t {
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints_t {
    bool can_resize_horizontally, can_resize_vertically, preserve_aspect_ratio;
    uint32_t aspect_ratio_width, aspect_ratio_height;
};

struct clap_plugin_gui_t {
    bool (*is_api_supported)(const clap_plugin_t*, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t*, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t*, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t*);
    bool (*set_scale)(const clap_plugin_t*, double scale);
    bool (*get_size)(const clap_plugin_t*, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t*);
    bool (*get_resize_hints)(const clap_plugin_t*, clap_gui_resize_hints_t* hints);
    bool (*adjust_size)(const clap_plugin_t*, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t*, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t*, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t*, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t*, const char* title);
    bool (*show)(const clap_plugin_t*);
    bool (*hide)(const clap_plugin_t*);
};

struct clap_plugin_timer_support_t {
    void (*on_timer)(const clap_plugin_t*, uint32_t timer_id);
};
struct clap_host_timer_support_t {
    bool (*register_timer)(const clap_host_t*, uint32_t period_ms, uint32_t* timer_id);
    bool (*unregister_timer)(const clap_host_t*, uint32_t timer_id);
};
struct clap_plugin_posix_fd_support_t {
    void (*on_fd)(const clap_plugin_t*, int fd, uint32_t flags);
};
struct clap_host_posix_fd_support_t {
    bool (*register_fd)(const clap_host_t*, int fd, uint32_t flags);
    bool (*modify_fd)(const clap_host_t*, int fd, uint32_t flags);
    bool (*unregister_fd)(const clap_host_t*, int fd);
};

static_assert(sizeof(clap_plugin_gui_t) == 15 * sizeof(void*) && sizeof(clap_window_t) == 2 * sizeof(void*),
              "gui layout");

}  // namespace host::clapabi

namespace host::clap {

using namespace host::clapabi;

class GuiSupport {
public:
    struct Timer {
        uint32_t id;
        uint32_t periodMs;
    };
    struct Sent {
        uint16_t type;
        uint32_t paramId;
        double value;
    };
    // The host tables for these ids, null for others; host_data's instance
    // hands its GuiSupport on.
    const void* extension(const char* id) const;
    // One turn of the loop: on_fd for each readable descriptor, then on_timer
    // for each timer, as though its period had passed.
    void turn(const clap_plugin_t* plugin);

    std::vector<Timer> timers;
    std::vector<int> fds;
    std::vector<Sent> sent;
    int flushRequests = 0;
    uint32_t nextTimer = 1;
    const clap_output_events_t* output() const { return &output_; }

private:
    static bool push(const clap_output_events_t* list, const clap_event_header_t* event);
    clap_output_events_t output_{this, &GuiSupport::push};
};

}  // namespace host::clap
