// Linked into the shipped modules only: binds the few symbols that would tie
// a module to a newer glibc than the one it supports. The maths library's
// pow, the C++ runtime's single-thread flag and the unwinder's thread and
// object lookups are defined here, hidden, on top of what every supported
// glibc has. The functions behind them compute the same results.

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// The first symbol version of each architecture's glibc: every release has it.
#if defined(__x86_64__)
#define TUNDRIX_GLIBC_FIRST "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define TUNDRIX_GLIBC_FIRST "GLIBC_2.17"
#elif defined(__arm__)
#define TUNDRIX_GLIBC_FIRST "GLIBC_2.4"
#else
#error "no glibc symbol versions known for this architecture"
#endif

extern "C" {

// pow@GLIBC_2.29 is the same code as the first version without its error
// wrapper, which changes nothing for finite results.
double tundrix_glibc_pow(double x, double y);
__asm__(".symver tundrix_glibc_pow, pow@" TUNDRIX_GLIBC_FIRST);

// Named through the assembler, since the compiler's built-in pow would not
// take the hidden visibility.
__attribute__((visibility("hidden"))) double tundrix_pow(double x, double y) __asm__("pow");
double tundrix_pow(double x, double y) {
    return tundrix_glibc_pow(x, y);
}

// Read by the C++ runtime to skip atomic reference counts; zero always takes
// the atomic path, which is right whether or not the host runs threads.
__attribute__((visibility("hidden"))) char __libc_single_threaded = 0;

// Before glibc 2.34 these live in libpthread, which a host may not load;
// weak, they are null then, and the process has a single thread.
int tundrix_glibc_pthread_once(int* control, void (*init)()) __attribute__((weak));
__asm__(".symver tundrix_glibc_pthread_once, pthread_once@" TUNDRIX_GLIBC_FIRST);
int tundrix_glibc_pthread_key_create(unsigned* key, void (*destroy)(void*)) __attribute__((weak));
__asm__(".symver tundrix_glibc_pthread_key_create, __pthread_key_create@" TUNDRIX_GLIBC_FIRST);

__attribute__((visibility("hidden"))) int pthread_once(int* control, void (*init)()) {
    if (tundrix_glibc_pthread_once != nullptr) return tundrix_glibc_pthread_once(control, init);
    if (*control == 0) {
        *control = 1;
        init();
    }
    return 0;
}

__attribute__((visibility("hidden"))) int __pthread_key_create(unsigned* key, void (*destroy)(void*)) {
    if (tundrix_glibc_pthread_key_create != nullptr) return tundrix_glibc_pthread_key_create(key, destroy);
    return EAGAIN;
}

// The loader's calls, at their first versions: libc has them from 2.34 on,
// libdl before, which every host that loads plug-ins has loaded. Weak, they
// are null where neither is there, and no editor opens.
void* tundrix_glibc_dlopen(const char* file, int mode) __attribute__((weak));
__asm__(".symver tundrix_glibc_dlopen, dlopen@" TUNDRIX_GLIBC_FIRST);
void* tundrix_glibc_dlsym(void* handle, const char* name) __attribute__((weak));
__asm__(".symver tundrix_glibc_dlsym, dlsym@" TUNDRIX_GLIBC_FIRST);
int tundrix_glibc_dlclose(void* handle) __attribute__((weak));
__asm__(".symver tundrix_glibc_dlclose, dlclose@" TUNDRIX_GLIBC_FIRST);
int tundrix_glibc_dladdr(const void* address, Dl_info* info) __attribute__((weak));
__asm__(".symver tundrix_glibc_dladdr, dladdr@" TUNDRIX_GLIBC_FIRST);

__attribute__((visibility("hidden"))) void* dlopen(const char* file, int mode) noexcept {
    return tundrix_glibc_dlopen != nullptr ? tundrix_glibc_dlopen(file, mode) : nullptr;
}

__attribute__((visibility("hidden"))) void* dlsym(void* __restrict handle, const char* __restrict name) noexcept {
    return tundrix_glibc_dlsym != nullptr ? tundrix_glibc_dlsym(handle, name) : nullptr;
}

__attribute__((visibility("hidden"))) int dlclose(void* handle) noexcept {
    return tundrix_glibc_dlclose != nullptr ? tundrix_glibc_dlclose(handle) : -1;
}

__attribute__((visibility("hidden"))) int dladdr(const void* address, Dl_info* info) noexcept {
    return tundrix_glibc_dladdr != nullptr ? tundrix_glibc_dladdr(address, info) : 0;
}

}  // extern "C"

// 32-bit ARM's unwinder finds its tables through __gnu_Unwind_Find_exidx.
#if !defined(__arm__)

namespace {

struct ObjectSearch {
    uintptr_t address;
    dl_find_object* result;
    bool found;
};

int searchObject(dl_phdr_info* info, size_t, void* data) {
    auto& search = *static_cast<ObjectSearch*>(data);
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
    bool contains = false;
    void* ehFrame = nullptr;
    for (size_t i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const uintptr_t segment = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            if (segment < start) start = segment;
            if (segment + header.p_memsz > end) end = segment + header.p_memsz;
            if (search.address >= segment && search.address < segment + header.p_memsz) contains = true;
        } else if (header.p_type == PT_GNU_EH_FRAME) {
            ehFrame = reinterpret_cast<void*>(segment);
        }
    }
    if (!contains) return 0;
    *search.result = dl_find_object{};
    search.result->dlfo_map_start = reinterpret_cast<void*>(start);
    search.result->dlfo_map_end = reinterpret_cast<void*>(end);
    search.result->dlfo_eh_frame = ehFrame;
    search.found = true;
    return 1;
}

}  // namespace

// The unwinder built against glibc 2.35 asks for the unwind table of the
// object holding a code address; older glibc answers through
// dl_iterate_phdr. The unwinder reads only the table's address, so the link
// map is left null.
extern "C" __attribute__((visibility("hidden"))) int _dl_find_object(void* address, dl_find_object* result) {
    ObjectSearch search{reinterpret_cast<uintptr_t>(address), result, false};
    dl_iterate_phdr(searchObject, &search);
    return search.found ? 0 : -1;
}

#endif
