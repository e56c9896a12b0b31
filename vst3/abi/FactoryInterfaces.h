/*
 * Carries a host from a loaded module to a plug-in object: an exported function yields a factory,
 * the host counts its classes, reads a record for each index and passes the record's cid to
 * createInstance. The three factory interfaces form one inheritance chain in which each later one
 * appends slots, so a host that knows only the first keeps working. Hosts reach the later ones
 * through queryInterface.
 */
#pragma once
// The VST 3 plug-in factory: its records and IPluginFactory, IPluginFactory2
// and IPluginFactory3, and the module's three entry points.

#include <cstddef>

#include "vst3/abi/Types.h"

namespace mpc::vst3 {

struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};
constexpr int32_t kFactoryUnicode = 1 << 4;

// cardinality
constexpr int32_t kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
};

// The first four fields repeat PClassInfo at the same offsets; the additions start at byte 116,
// that record's size.
struct PClassInfo2 {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only name, vendor, version and sdkVersion widen to UTF-16; category and subCategories stay 8-bit
// text, so filling the record needs two kinds of copy.
struct PClassInfoW {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    // cid and iid are typed as strings but point at 16 raw id bytes without a terminator, which is
    // how Uid::matches reads them. The object comes back with one reference for the caller.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;
    static constexpr Uid iid = Uid::of(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
    static constexpr Uid iid = Uid::of(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
    static constexpr Uid iid = Uid::of(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

protected:
    ~IPluginFactory3() = default;
};

// The module's exports.
using GetFactoryFunction = IPluginFactory* (*)();
using ModuleEntryFunction = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunction = bool (*)();

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52,
              "PClassInfo layout");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2 layout");
// name takes 64 * 2 = 128 bytes, so classFlags lands at 52 + 128 = 180 instead of 116 as in
// PClassInfo2.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW layout");

}  // namespace mpc::vst3
