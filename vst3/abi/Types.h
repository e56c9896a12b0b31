#pragma once
// The VST 3 base of every interface, as its binary interface is on Linux:
// scalar types, result codes, 16-byte interface ids, UTF-16 strings, FUnknown
// (queryInterface, addRef, release in its first three slots), IPluginBase and
// IBStream. Written from the published ABI; the layouts are checked below.
//
// The interfaces are classes of pure virtual functions without a virtual
// destructor, so that their tables hold exactly the slots the format has,
// in declaration order.

#include <cstdint>
#include <cstring>

namespace mpc::vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using FIDString = const char*;
using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64_t;
using TQuarterNotes = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using CtrlNumber = int16_t;

// Linux values; kResultOk and kResultTrue are the same.
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;

// An interface or class id: on Linux the four 32-bit words of its written
// form, each stored most significant byte first.
struct Uid {
    uint8_t bytes[16];

    static constexpr Uid of(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t words[4] = {a, b, c, d};
        Uid id{};
        for (int w = 0; w < 4; ++w) {
            for (int k = 0; k < 4; ++k) id.bytes[4 * w + k] = static_cast<uint8_t>(words[w] >> (24 - 8 * k));
        }
        return id;
    }
    // The 16 bytes at a host's pointer, read without assuming their alignment.
    bool matches(const char* other) const { return other != nullptr && std::memcmp(bytes, other, 16) == 0; }
};

class FUnknown {
public:
    virtual tresult queryInterface(const char* iid, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    static constexpr Uid iid = Uid::of(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

protected:
    ~FUnknown() = default;
};

class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
    static constexpr Uid iid = Uid::of(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

protected:
    ~IPluginBase() = default;
};

// seek modes: kIBSeekSet 0, kIBSeekCur 1, kIBSeekEnd 2.
class IBStream : public FUnknown {
public:
    virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* pos) = 0;
    static constexpr Uid iid = Uid::of(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

protected:
    ~IBStream() = default;
};

constexpr int32_t kIBSeekSet = 0;
constexpr int32_t kIBSeekCur = 1;
constexpr int32_t kIBSeekEnd = 2;

static_assert(sizeof(char16) == 2 && sizeof(String128) == 256, "String128 is 128 UTF-16 code units");
static_assert(sizeof(Uid) == 16, "ids are 16 bytes");
static_assert(sizeof(FUnknown) == sizeof(void*), "an interface is one table pointer");

}  // namespace mpc::vst3
