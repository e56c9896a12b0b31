/*
 * Locates the editor module by the path of the module this code sits in, opens it and asks its
 * entry point for the API table.
 */
#include "editor/EditorLoader.h"

#include <dlfcn.h>

#include <string>

namespace tundrix::editor {

namespace {

const TundrixEditorApi* load() {
    Dl_info self{};
    // The address of a function linked in here leads to this module's own file, not the host's
    // executable.
    if (dladdr(reinterpret_cast<const void*>(&editorApi), &self) == 0 || self.dli_fname == nullptr) return nullptr;
    std::string path = self.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kEditorModuleName;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    const auto entry = reinterpret_cast<TundrixEditorEntry>(dlsym(library, TUNDRIX_EDITOR_ENTRY));
    const TundrixEditorApi* api = entry != nullptr ? entry(TUNDRIX_EDITOR_VERSION) : nullptr;
    if (api == nullptr) dlclose(library);
    return api;
}

}  // namespace

// A failed load is remembered too, as null.
const TundrixEditorApi* editorApi() {
    // Never unloaded: a view may still be closing as the host lets go.
    static const TundrixEditorApi* const api = load();
    return api;
}

}  // namespace tundrix::editor
