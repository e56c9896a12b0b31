#pragma once
// The CLAP gui of the editor module: opens the editor in the host's X
// window (set_parent), driven by the host's timer (30 Hz) and the display
// connection's descriptor; closes it on destroy. Main thread only. Its edits
// go to the host through EditorEdits, which the next flush or process hands
// on as gesture and value events.

#include <atomic>
#include <cstdint>

#include "clap/abi/Entry.h"
#include "clap/abi/Events.h"
#include "clap/abi/Gui.h"
#include "core/Plugin.h"
#include "editor/EditorEntry.h"

namespace mpc::clap {

// The editor's gestures in order, written on the main thread and read by
// whichever thread flushes; room for a few seconds of dragging, and a
// gesture that finds no room is dropped whole.
class EditorEdits {
public:
    struct Edit {
        uint16_t type;  // gesture begin, value, gesture end
        Id id;
        double plain;
    };
    bool push(const Edit& edit);
    // Hands every waiting edit to the host's list, in order, at frame 0.
    void send(const OutputEvents* out);
    bool empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_acquire); }

private:
    static constexpr uint32_t kCapacity = 1024;
    Edit edits[kCapacity] = {};
    std::atomic<uint32_t> head{0};  // next to read
    std::atomic<uint32_t> tail{0};  // next to write
};

class EditorGui {
public:
    EditorGui(Plugin& plugin, const HostRecord* host, EditorEdits& edits, const TundrixEditorApi& api);
    ~EditorGui();
    EditorGui(const EditorGui&) = delete;
    EditorGui& operator=(const EditorGui&) = delete;

    // Whether the host can drive an editor: it has timer support.
    static bool hostCanDrive(const HostRecord* host);
    bool setParent(unsigned long window);
    void onTimer(Id timer);
    void onFd(int fd);
    uint32_t width() const { return static_cast<uint32_t>(api.width); }
    uint32_t height() const { return static_cast<uint32_t>(api.height); }

private:
    void close();
    void queue(uint16_t type, int32_t index, float normalized);
    static float value(void* context, int32_t index);
    static uint32_t changeCount(void* context);
    static void beginEdit(void* context, int32_t index);
    static void performEdit(void* context, int32_t index, float normalized);
    static void endEdit(void* context, int32_t index);

    Plugin& plugin;
    const HostRecord* host;
    EditorEdits& edits;
    const TundrixEditorApi& api;
    HostTimerSupport timers{};
    HostPosixFdSupport fds{};
    const void* hostParams = nullptr;
    void* editor = nullptr;
    Id timer = kInvalidId;
    int fd = -1;
};

class Instance;

// The gui, timer-support and posix-fd-support tables, by id, where the
// instance can show the editor; null for any other id, or without it.
const void* guiExtension(Instance& instance, const char* id);

}  // namespace mpc::clap
