// The module carries its own C++ runtime. Its exception-handling emergency
// pool is allocated by a static constructor when the module is loaded and
// nothing frees it, so a host that loads and unloads the module again and
// again (a plug-in scanner) would lose it every time. It is given back when
// the module is unloaded, after the last of the module's code has run.
// Linked only into a module with the runtime built in: in a program with a
// shared runtime it would free that runtime's pool.

namespace __gnu_cxx {
void __freeres();
}

namespace {

__attribute__((destructor)) void releaseRuntime() {
    __gnu_cxx::__freeres();
}

}  // namespace
