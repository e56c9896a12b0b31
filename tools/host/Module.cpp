/*
 * Opens a shared library, finds its entry point and keeps one Module per path for the process.
 * processModule looks the path up in a static map under a mutex, so threads asking for the same
 * path share one Module, and the reference stays good until static objects are destroyed at exit.
 */
#include "tools/host/Module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace host {

Module::Module(const std::string& path) : path_(path) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw LoadError("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason"));
    }
    void* symbol = dlsym(handle_, "VSTPluginMain");
    if (symbol == nullptr) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        dlclose(handle_);
        throw LoadError(path + " has no VSTPluginMain: it is not a VST module");
    }
    entry_ = reinterpret_cast<EntryPoint>(symbol);
}

Module::~Module() {
    dlclose(handle_);
}

const Module& processModule(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Module>> opened;
    const std::lock_guard<std::mutex> guard(lock);
    // A new path inserts a null entry, which marks it as not yet opened.
    std::unique_ptr<Module>& module = opened[path];
    if (module == nullptr) {
        try {
            module = std::make_unique<Module>(path);
        } catch (const LoadError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::abort();
        }
    }
    return *module;
}

}  // namespace host
