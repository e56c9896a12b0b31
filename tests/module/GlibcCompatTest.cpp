// The symbols that bind a shipped module to older glibc, linked the way the
// module links them: over the statically linked C++ runtime and unwinder.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

using FindObject = int (*)(void*, dl_find_object*);
using Pow = double (*)(double, double);

[[gnu::noinline]] void throwThroughFrames(int depth) {
    if (depth == 0) throw std::runtime_error("unwound");
    throwThroughFrames(depth - 1);
    asm volatile("");
}

TEST(GlibcCompat, ExceptionsUnwindThroughTheStaticRuntime) {
    try {
        throwThroughFrames(5);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "unwound");
    }
}

#if !defined(__arm__)
// The C library's own lookup, where it has one (glibc 2.35 on), is the
// reference for the unwind table of each object.
TEST(GlibcCompat, ObjectLookupFindsTheUnwindTableTheCLibraryFinds) {
    const auto libraryLookup = reinterpret_cast<FindObject>(dlsym(RTLD_DEFAULT, "_dl_find_object"));
    if (libraryLookup == nullptr) GTEST_SKIP() << "the C library has no object lookup";
    static int mutableData = 0;
    void* addresses[] = {reinterpret_cast<void*>(&throwThroughFrames), &mutableData, dlsym(RTLD_DEFAULT, "strlen"),
                         dlsym(RTLD_DEFAULT, "sqrt")};
    for (void* address : addresses) {
        ASSERT_NE(address, nullptr);
        dl_find_object ours{};
        dl_find_object library{};
        ASSERT_EQ(_dl_find_object(address, &ours), 0) << address;
        ASSERT_EQ(libraryLookup(address, &library), 0) << address;
        EXPECT_NE(ours.dlfo_eh_frame, nullptr) << address;
        EXPECT_EQ(ours.dlfo_eh_frame, library.dlfo_eh_frame) << address;
        EXPECT_LE(ours.dlfo_map_start, address);
        EXPECT_GT(ours.dlfo_map_end, address);
    }
    dl_find_object unused{};
    EXPECT_EQ(_dl_find_object(reinterpret_cast<void*>(uintptr_t{16}), &unused), -1);
}
#endif

// The module's pow is the first version of glibc's; the newest one, which the
// compiler would bind, must give the same bits.
TEST(GlibcCompat, PowGivesTheBitsOfTheNewestVersion) {
    const auto newest = reinterpret_cast<Pow>(dlsym(RTLD_DEFAULT, "pow"));
    ASSERT_NE(newest, nullptr);
    volatile Pow bound = &pow;
    ASSERT_NE(bound, newest);
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> base(1e-6, 4.0);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = i < 5000 ? 0.1 : base(random);
        const double y = i < 5000 ? 1.0 / (1 + i) : exponent(random);
        const double a = bound(x, y);
        const double b = newest(x, y);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << x << " ^ " << y;
    }
}

}  // namespace
