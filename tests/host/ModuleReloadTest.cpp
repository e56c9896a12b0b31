// Loading and unloading the module many times in one process, as a plug-in
// scanner does: nothing stays behind. A program of its own, so that no other
// test keeps the module loaded.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "tools/host/Module.h"
#include "vst/abi/VstRecords.h"

namespace {

using namespace mpc;

intptr_t quietHost(EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t residentBytes() {
    size_t pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%zu %zu", &pages, &resident) != 2) resident = 0;
    if (statm != nullptr) std::fclose(statm);
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Load, make an instance, close it, unload.
void loadOnce() {
    host::Module module(TUNDRIX_MODULE_PATH);
    EffectRecord* effect = module.entry()(&quietHost);
    ASSERT_NE(effect, nullptr);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

TEST(ModuleReload, AThousandLoadsLeaveHeapAndResidentMemoryAsTheyWere) {
    // The loader's own bookkeeping settles over the first few loads.
    for (int n = 0; n < 20; ++n) loadOnce();
    ASSERT_EQ(dlopen(TUNDRIX_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the module stayed loaded after its last close, so nothing below would be unloaded";
    const size_t heap = heapInUse();
    const size_t resident = residentBytes();
    for (int n = 0; n < 1000; ++n) loadOnce();
    // A leak of the runtime's 72 KiB pool would add some 70 MB here.
    EXPECT_LE(heapInUse(), heap + 4096);
#ifndef TUNDRIX_EMULATED
    // Under an emulator the resident memory is the emulator's, which keeps
    // the code it translated for every load.
    EXPECT_LE(residentBytes(), resident + 4 * 1024 * 1024);
#else
    (void)resident;
#endif
}

}  // namespace
