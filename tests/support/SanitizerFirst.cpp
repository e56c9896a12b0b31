// Preloaded after the address sanitizer's runtime into a host that was not
// built with it, so that a sanitizer build's module can run there. A program
// built with the sanitizer starts the runtime before any library's
// constructor; a preloaded runtime is initialised after every other library
// and starts at the first call it intercepts. In Ardour's programs that is a
// malloc that glibc's newlocale or bindtextdomain makes, for a library's
// constructor, while it holds its lock for writing; the runtime's start
// translates a dlerror message, which takes that lock again for reading and
// releases it. The lock's count is then broken, and the process waits for it
// forever at its next locale or message-catalogue call, or at exit. This
// object is initialised before every other one (linked with -z initfirst)
// and starts the runtime there.
extern "C" void __asan_init();

__attribute__((constructor)) static void startSanitizerFirst() {
    __asan_init();
}
