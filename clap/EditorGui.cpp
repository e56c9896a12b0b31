/*
 * Connects the plug-in's editor to a CLAP host. setParent opens the editor with a set of callbacks
 * and registers the timer and descriptor that keep it idling. Edits come back through the
 * callbacks into queue, which puts them in the EditorEdits ring and asks the host for a flush, and
 * send empties the ring into the host's event list. close undoes what setParent did, and also
 * cleans up when setParent fails halfway.
 */
#include "clap/EditorGui.h"

#include <cstring>

#include "clap/abi/Extensions.h"

namespace mpc::clap {

namespace {

constexpr uint32_t kTickMs = 33;

}  // namespace

bool EditorEdits::push(const Edit& edit) {
    // head and tail count up without wrapping at the capacity; only the index is reduced. With
    // head 6 and tail 1030 the difference is 1024, so the ring is full. Unsigned subtraction keeps
    // this right when the counters overflow, as 1024 divides 2^32.
    const uint32_t at = tail.load(std::memory_order_relaxed);
    if (at - head.load(std::memory_order_acquire) >= kCapacity) return false;
    edits[at % kCapacity] = edit;
    // Release order: a reader that sees the new tail also sees the edit written before it.
    tail.store(at + 1, std::memory_order_release);
    return true;
}

void EditorEdits::send(const OutputEvents* out) {
    uint32_t at = head.load(std::memory_order_relaxed);
    const uint32_t end = tail.load(std::memory_order_acquire);
    if (at == end) return;
    // Without a list, tryPush stays null and the waiting edits are consumed unsent, so they do not
    // pile up in the ring.
    OutputEvents list{};
    if (out != nullptr) std::memcpy(&list, out, sizeof list);
    for (; at != end; ++at) {
        const Edit& edit = edits[at % kCapacity];
        if (list.tryPush == nullptr) continue;
        if (edit.type == kEventParamValue) {
            ParamValueEvent event{};
            event.header = {sizeof event, 0, kCoreEventSpace, kEventParamValue, 0};
            event.paramId = edit.id;
            // In CLAP, -1 matches any note, port, channel or key, so the value applies to the
            // parameter as a whole.
            event.noteId = -1;
            event.portIndex = -1;
            event.channel = -1;
            event.key = -1;
            event.value = edit.plain;
            list.tryPush(out, &event.header);
        } else {
            ParamGestureEvent event{};
            event.header = {sizeof event, 0, kCoreEventSpace, edit.type, 0};
            event.paramId = edit.id;
            list.tryPush(out, &event.header);
        }
    }
    // Frees the slots only after they have been read, so that push cannot overwrite one still in
    // use.
    head.store(at, std::memory_order_release);
}

bool EditorGui::hostCanDrive(const HostRecord* host) {
    return host != nullptr && host->getExtension != nullptr && host->getExtension(host, kExtTimerSupport) != nullptr;
}

// Call only where hostCanDrive holds: the host and its timer table are read here without a check.
// The descriptor table is optional and stays zeroed when the host has none.
EditorGui::EditorGui(Plugin& plugin, const HostRecord* host, EditorEdits& edits, const TundrixEditorApi& api)
    : plugin(plugin), host(host), edits(edits), api(api) {
    std::memcpy(&timers, host->getExtension(host, kExtTimerSupport), sizeof timers);
    if (const void* table = host->getExtension(host, kExtPosixFdSupport)) std::memcpy(&fds, table, sizeof fds);
    hostParams = host->getExtension(host, kExtParams);
}

EditorGui::~EditorGui() {
    close();
}

bool EditorGui::setParent(unsigned long window) {
    if (editor != nullptr || window == 0 || timers.registerTimer == nullptr) return false;
    const TundrixEditorHost record{this, value, changeCount, beginEdit, performEdit, endEdit, plugin.editorData};
    editor = api.open(&record, window);
    if (editor == nullptr) return false;
    // The timer is required, so a refusal closes the editor again. The id is reset first, so that
    // close does not unregister a timer that was never granted.
    if (!timers.registerTimer(host, kTickMs, &timer)) {
        timer = kInvalidId;
        close();
        return false;
    }
    const int connection = api.fileDescriptor(editor);
    // The descriptor is optional, and fd is set only on success, so close unregisters just what
    // was registered.
    if (fds.registerFd != nullptr && fds.registerFd(host, connection, kPosixFdRead)) fd = connection;
    return true;
}

// Works on a half-opened editor and when called twice, as each part is reset once released. The
// host's callbacks are unregistered before the editor they would reach is closed.
void EditorGui::close() {
    if (timer != kInvalidId && timers.unregisterTimer != nullptr) timers.unregisterTimer(host, timer);
    timer = kInvalidId;
    if (fd >= 0 && fds.unregisterFd != nullptr) fds.unregisterFd(host, fd);
    fd = -1;
    if (editor != nullptr) api.close(editor);
    editor = nullptr;
}

// A tick for another timer, or one arriving after close, is ignored.
void EditorGui::onTimer(Id id) {
    if (editor != nullptr && id == timer) api.idle(editor);
}

void EditorGui::onFd(int which) {
    if (editor != nullptr && which == fd) api.idle(editor);
}

// Edits are stored as plain values, which the value events carry; for gesture events send leaves
// the value out.
void EditorGui::queue(uint16_t type, int32_t index, float normalized) {
    const float plain = plugin.params[static_cast<size_t>(index)].toPlain(normalized);
    edits.push({type, static_cast<Id>(index), static_cast<double>(plain)});
    if (hostParams == nullptr) return;
    HostParams params;
    std::memcpy(&params, hostParams, sizeof params);
    if (params.requestFlush != nullptr) params.requestFlush(host);
}

// In this and the other callbacks the context is the EditorGui that setParent put in the record.
float EditorGui::value(void* context, int32_t index) {
    return static_cast<EditorGui*>(context)->plugin.getParameterNormalized(index);
}

uint32_t EditorGui::changeCount(void* context) {
    return static_cast<EditorGui*>(context)->plugin.cellWriteCount();
}

void EditorGui::beginEdit(void* context, int32_t index) {
    auto& gui = *static_cast<EditorGui*>(context);
    gui.queue(kEventParamGestureBegin, index, gui.plugin.getParameterNormalized(index));
}

// The plug-in takes the value at once; the host hears of it at the next flush.
void EditorGui::performEdit(void* context, int32_t index, float normalized) {
    auto& gui = *static_cast<EditorGui*>(context);
    gui.plugin.setParameterNormalized(index, normalized);
    gui.queue(kEventParamValue, index, normalized);
}

void EditorGui::endEdit(void* context, int32_t index) {
    auto& gui = *static_cast<EditorGui*>(context);
    gui.queue(kEventParamGestureEnd, index, gui.plugin.getParameterNormalized(index));
}

}  // namespace mpc::clap
