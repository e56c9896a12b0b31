// The gui, timer-support and posix-fd-support extensions: the editor module
// in the host's window.

#include <cstring>

#include "clap/EditorGui.h"
#include "clap/Instance.h"
#include "clap/abi/Extensions.h"
#include "editor/EditorLoader.h"

namespace mpc::clap {

// Both halves are needed: createGui dereferences editorApi() on the strength of this check, and
// guiExtension offers none of its tables unless it holds.
bool Instance::canShowEditor() const {
    return tundrix::editor::editorApi() != nullptr && EditorGui::hostCanDrive(host);
}

bool Instance::createGui() {
    // An existing view is kept and the second call refused; destroyGui has to come before another
    // create.
    if (editorGui || !canShowEditor()) return false;
    try {
        editorGui = std::make_unique<EditorGui>(*object, host, editorEdits, *tundrix::editor::editorApi());
        return true;
    } catch (...) {
        // An exception must not pass through the host's function table. The pointer is assigned
        // only after construction succeeds, so a failure leaves it empty and a later create can
        // try again.
        return false;
    }
}

void Instance::destroyGui() {
    // Does nothing when there is no view. Afterwards gui() is null, which the table's functions
    // test before they use it.
    editorGui.reset();
}

namespace {

// The instance on the main thread, or null.
Instance* onMain(const PluginRecord* plugin) {
    // A record that is not ours gives null here, so the thread check is made only on a real
    // instance; it passes if the host offers no such check.
    Instance* instance = Instance::of(plugin);
    return instance != nullptr && instance->onMain() ? instance : nullptr;
}

// Embedded in an X window only.
bool embeddedX11(const char* api, bool isFloating) {
    return api != nullptr && std::strcmp(api, kWindowApiX11) == 0 && !isFloating;
}

bool isApiSupported(const PluginRecord* plugin, const char* api, bool isFloating) {
    Instance* instance = onMain(plugin);
    return instance != nullptr && embeddedX11(api, isFloating) && instance->canShowEditor();
}

bool getPreferredApi(const PluginRecord* plugin, const char** api, bool* isFloating) {
    Instance* instance = onMain(plugin);
    // Everything is tested before either output is written, so a refusal leaves the host's
    // variables as they were.
    if (instance == nullptr || api == nullptr || isFloating == nullptr || !instance->canShowEditor()) return false;
    *api = kWindowApiX11;
    *isFloating = false;
    return true;
}

bool create(const PluginRecord* plugin, const char* api, bool isFloating) {
    Instance* instance = onMain(plugin);
    return instance != nullptr && embeddedX11(api, isFloating) && instance->createGui();
}

void destroy(const PluginRecord* plugin) {
    if (Instance* instance = onMain(plugin)) instance->destroyGui();
}

bool setScale(const PluginRecord*, double) {
    return false;
}

bool getSize(const PluginRecord* plugin, uint32_t* width, uint32_t* height) {
    Instance* instance = onMain(plugin);
    // The size is the view's own, so this fails until create has succeeded.
    if (instance == nullptr || instance->gui() == nullptr || width == nullptr || height == nullptr) return false;
    *width = instance->gui()->width();
    *height = instance->gui()->height();
    return true;
}

bool canResize(const PluginRecord*) {
    return false;
}

bool getResizeHints(const PluginRecord*, GuiResizeHints*) {
    return false;
}

// One size: any asked for becomes it.
bool adjustSize(const PluginRecord* plugin, uint32_t* width, uint32_t* height) {
    return getSize(plugin, width, height);
}

bool setSize(const PluginRecord* plugin, uint32_t width, uint32_t height) {
    uint32_t ownWidth = 0;
    uint32_t ownHeight = 0;
    // For a view of 800 by 600, only 800 by 600 is accepted and 801 by 600 is refused. The zeros
    // are never compared, since a failed getSize ends the expression first.
    return getSize(plugin, &ownWidth, &ownHeight) && width == ownWidth && height == ownHeight;
}

bool setParent(const PluginRecord* plugin, const Window* window) {
    Instance* instance = onMain(plugin);
    if (instance == nullptr || instance->gui() == nullptr || window == nullptr) return false;
    Window parent;
    std::memcpy(&parent, window, sizeof parent);
    // The handle is read as an X window only once the record's own api string says it is one.
    if (parent.api == nullptr || std::strcmp(parent.api, kWindowApiX11) != 0) return false;
    return instance->gui()->setParent(parent.x11);
}

bool setTransient(const PluginRecord*, const Window*) {
    return false;
}

void suggestTitle(const PluginRecord*, const char*) {}

// The window lives and shows with the host's parent window.
bool show(const PluginRecord* plugin) {
    Instance* instance = onMain(plugin);
    // Changes nothing: the answer is just whether a view exists, and hide gives the same one.
    return instance != nullptr && instance->gui() != nullptr;
}

bool hide(const PluginRecord* plugin) {
    return show(plugin);
}

void onTimer(const PluginRecord* plugin, Id timer) {
    Instance* instance = onMain(plugin);
    // A timer call that arrives when no view exists is dropped here.
    if (instance != nullptr && instance->gui() != nullptr) instance->gui()->onTimer(timer);
}

void onFd(const PluginRecord* plugin, int fd, uint32_t) {
    Instance* instance = onMain(plugin);
    if (instance != nullptr && instance->gui() != nullptr) instance->gui()->onFd(fd);
}

// The entries are matched by position to the fields of PluginGui. canResize, show and hide share
// one signature, so swapping them would still compile.
constexpr PluginGui kGui{isApiSupported, getPreferredApi, create,         destroy,    setScale,
                         getSize,        canResize,       getResizeHints, adjustSize, setSize,
                         setParent,      setTransient,    suggestTitle,   show,       hide};
constexpr PluginTimerSupport kTimerSupport{onTimer};
constexpr PluginPosixFdSupport kPosixFdSupport{onFd};

}  // namespace

// The tables are constants shared by all instances; their functions find the instance again from
// the record passed to each call.
const void* guiExtension(Instance& instance, const char* id) {
    if (id == nullptr || !instance.canShowEditor()) return nullptr;
    if (std::strcmp(id, kExtGui) == 0) return &kGui;
    if (std::strcmp(id, kExtTimerSupport) == 0) return &kTimerSupport;
    if (std::strcmp(id, kExtPosixFdSupport) == 0) return &kPosixFdSupport;
    return nullptr;
}

}  // namespace mpc::clap
