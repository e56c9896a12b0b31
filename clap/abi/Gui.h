/*
 * Lays out the CLAP gui, timer and file descriptor extensions as plain structs of function
 * pointers, so that plug-in and host agree on them by memory layout alone. The host calls through
 * the Plugin tables and the plug-in calls back through the Host tables. A timer or descriptor
 * registered with the host is later reported through onTimer or onFd.
 */
#pragma once
// The CLAP editor's extensions: gui, and the host's timer and file
// descriptor support that drive it on Linux. Written from the published ABI
// (version 1.2); layouts checked below for 32- and 64-bit targets.

#include <cstdint>

#include "clap/abi/Entry.h"

namespace mpc::clap {

constexpr const char kWindowApiX11[] = "x11";

// The api string says which union member is valid, so compare it before reading one: under "x11"
// the window is a number in x11, not a pointer.
struct Window {
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    uint32_t aspectRatioWidth;
    uint32_t aspectRatioHeight;
};

// Entries are found by position: swapping two of the same type would compile and pass the size
// check, yet make the host call the wrong one.
struct PluginGui {
    bool (*isApiSupported)(const PluginRecord* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi)(const PluginRecord* plugin, const char** api, bool* isFloating);
    bool (*create)(const PluginRecord* plugin, const char* api, bool isFloating);
    void (*destroy)(const PluginRecord* plugin);
    bool (*setScale)(const PluginRecord* plugin, double scale);
    bool (*getSize)(const PluginRecord* plugin, uint32_t* width, uint32_t* height);
    bool (*canResize)(const PluginRecord* plugin);
    bool (*getResizeHints)(const PluginRecord* plugin, GuiResizeHints* hints);
    bool (*adjustSize)(const PluginRecord* plugin, uint32_t* width, uint32_t* height);
    bool (*setSize)(const PluginRecord* plugin, uint32_t width, uint32_t height);
    bool (*setParent)(const PluginRecord* plugin, const Window* window);
    bool (*setTransient)(const PluginRecord* plugin, const Window* window);
    void (*suggestTitle)(const PluginRecord* plugin, const char* title);
    bool (*show)(const PluginRecord* plugin);
    bool (*hide)(const PluginRecord* plugin);
};

struct PluginTimerSupport {
    void (*onTimer)(const PluginRecord* plugin, Id timerId);
};

struct HostTimerSupport {
    bool (*registerTimer)(const HostRecord* host, uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer)(const HostRecord* host, Id timerId);
};

// Bits of one mask: a descriptor watched for reading and writing is registered with 1 | 2 = 3.
constexpr uint32_t kPosixFdRead = 1u << 0;
constexpr uint32_t kPosixFdWrite = 1u << 1;
constexpr uint32_t kPosixFdError = 1u << 2;

struct PluginPosixFdSupport {
    void (*onFd)(const PluginRecord* plugin, int fd, uint32_t flags);
};

struct HostPosixFdSupport {
    bool (*registerFd)(const HostRecord* host, int fd, uint32_t flags);
    bool (*modifyFd)(const HostRecord* host, int fd, uint32_t flags);
    bool (*unregisterFd)(const HostRecord* host, int fd);
};

static_assert(sizeof(Window) == 2 * sizeof(void*), "clap_window layout");
// Three one-byte bools and a byte of padding reach offset 4; two 32-bit values then end at 12,
// whatever the pointer size.
static_assert(sizeof(GuiResizeHints) == 12, "clap_gui_resize_hints layout");
static_assert(sizeof(PluginGui) == 15 * sizeof(void*), "clap_plugin_gui layout");
static_assert(sizeof(HostTimerSupport) == 2 * sizeof(void*) && sizeof(HostPosixFdSupport) == 3 * sizeof(void*),
              "host tables");

}  // namespace mpc::clap
