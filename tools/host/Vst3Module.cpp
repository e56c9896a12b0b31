/*
 * Works out which shared object inside a bundle fits the running machine, loads it and holds its
 * factory for as long as the object lives. A constructor that throws never reaches the destructor,
 * so each failure path undoes the steps already taken.
 */
#include "tools/host/Vst3Module.h"

#include <dlfcn.h>
#include <sys/utsname.h>

namespace host::vst3 {

std::string moduleInBundle(const std::string& bundle) {
    utsname machine{};
    if (uname(&machine) != 0) throw LoadError("uname failed");
    // Trailing slashes go first: "/p/Foo.vst3/" would otherwise yield an empty stem instead of
    // "Foo".
    std::string name = bundle;
    while (!name.empty() && name.back() == '/') name.pop_back();
    const size_t slash = name.find_last_of('/');
    std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
    if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0) stem.resize(stem.size() - 5);
    return name + "/Contents/" + machine.machine + "-linux/" + stem + ".so";
}

Vst3Module::Vst3Module(const std::string& bundle) : path_(moduleInBundle(bundle)) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        throw LoadError("cannot load " + path_ + ": " + (reason != nullptr ? reason : "unknown reason"));
    }
    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle_, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle_, "GetPluginFactory"));
    // ModuleExit is checked before anything runs, so later calls to it need no null test.
    if (entry == nullptr || getFactory == nullptr || dlsym(handle_, "ModuleExit") == nullptr) {
        dlclose(handle_);
        throw LoadError(path_ + " lacks ModuleEntry, ModuleExit or GetPluginFactory");
    }
    if (!entry(handle_)) {
        dlclose(handle_);
        throw LoadError(path_ + ": ModuleEntry refused");
    }
    factory_ = getFactory();
    if (factory_ == nullptr) {
        // ModuleEntry has succeeded by now, so ModuleExit must balance it before unloading.
        reinterpret_cast<ModuleExitFunction>(dlsym(handle_, "ModuleExit"))();
        dlclose(handle_);
        throw LoadError(path_ + " gives no factory");
    }
}

Vst3Module::~Vst3Module() {
    // The factory's code lives in the module, so its release must come before dlclose.
    factory_->release();
    reinterpret_cast<ModuleExitFunction>(dlsym(handle_, "ModuleExit"))();
    dlclose(handle_);
}

void* Vst3Module::symbol(const char* name) const {
    return dlsym(handle_, name);
}

}  // namespace host::vst3
