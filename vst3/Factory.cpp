// The factory's answers, from the class table, and the creation of instances.

#include "vst3/Factory.h"

#include <atomic>
#include <cstring>
#include <new>

#include "vst3/ClassInfo.h"
#include "vst3/Component.h"
#include "vst3/Utf16.h"

namespace mpc::vst3 {

namespace {

// The info methods share one pattern: check the arguments, fill a zeroed local record from
// classDescription(), copy it out whole. A failure midway therefore leaves the host's record
// untouched, and the catch blocks keep exceptions from crossing into the host.
class Factory final : public IPluginFactory3 {
public:
    tresult queryInterface(const char* iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        // The factory interfaces form a single inheritance chain under FUnknown, so one pointer
        // serves all four ids.
        if (FUnknown::iid.matches(iid) || IPluginFactory::iid.matches(iid) || IPluginFactory2::iid.matches(iid) ||
            IPluginFactory3::iid.matches(iid)) {
            // The reference is added for the caller, who must give it back with release.
            addRef();
            *object = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override {
        // Never below one: the module owns the object itself.
        uint32_t count = references.load();
        // A failed exchange reloads count, so the loop tries again with the current value and
        // stops once it reads 1. Two threads releasing at once can thus never take the count below
        // the module's own reference.
        while (count > 1 && !references.compare_exchange_weak(count, count - 1)) {
        }
        // After a successful exchange count still holds the old value: 3 returns 2, and 1 means
        // nothing was taken off.
        return count > 1 ? count - 1 : 1;
    }

    tresult getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        try {
            const ClassDescription& c = classDescription();
            PFactoryInfo out{};
            copyText(c.vendor, out.vendor, sizeof out.vendor);
            copyText(c.url, out.url, sizeof out.url);
            copyText(c.email, out.email, sizeof out.email);
            out.flags = kFactoryUnicode;
            std::memcpy(info, &out, sizeof out);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }
    // With one class, 0 is the only index the class info methods accept.
    int32_t countClasses() override { return 1; }

    tresult getClassInfo(int32_t index, PClassInfo* info) override {
        if (info == nullptr || index != 0) return kInvalidArgument;
        try {
            const ClassDescription& c = classDescription();
            PClassInfo out{};
            // The class id is 16 raw bytes that may include zeros, so it is copied as memory and
            // not as text.
            std::memcpy(out.cid, c.classId.bytes, sizeof out.cid);
            out.cardinality = c.cardinality;
            copyText(c.category, out.category, sizeof out.category);
            copyText(c.name, out.name, sizeof out.name);
            std::memcpy(info, &out, sizeof out);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    tresult getClassInfo2(int32_t index, PClassInfo2* info) override {
        if (info == nullptr || index != 0) return kInvalidArgument;
        try {
            const ClassDescription& c = classDescription();
            PClassInfo2 out{};
            std::memcpy(out.cid, c.classId.bytes, sizeof out.cid);
            out.cardinality = c.cardinality;
            copyText(c.category, out.category, sizeof out.category);
            copyText(c.name, out.name, sizeof out.name);
            out.classFlags = c.classFlags;
            copyText(c.subCategories, out.subCategories, sizeof out.subCategories);
            copyText(c.vendor, out.vendor, sizeof out.vendor);
            copyText(c.version, out.version, sizeof out.version);
            copyText(c.sdkVersion, out.sdkVersion, sizeof out.sdkVersion);
            std::memcpy(info, &out, sizeof out);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    // Only name, vendor, version and sdkVersion are UTF-16 in this record; category and
    // subCategories stay 8-bit and keep using copyText.
    tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) override {
        if (info == nullptr || index != 0) return kInvalidArgument;
        try {
            const ClassDescription& c = classDescription();
            PClassInfoW out{};
            std::memcpy(out.cid, c.classId.bytes, sizeof out.cid);
            out.cardinality = c.cardinality;
            copyText(c.category, out.category, sizeof out.category);
            // The limit counts UTF-16 units, not bytes: sizeof out.name would be 128 and allow
            // writing past the 64 units.
            toUtf16(c.name, out.name, 64);
            out.classFlags = c.classFlags;
            copyText(c.subCategories, out.subCategories, sizeof out.subCategories);
            toUtf16(c.vendor, out.vendor, 64);
            toUtf16(c.version, out.version, 64);
            toUtf16(c.sdkVersion, out.sdkVersion, 64);
            std::memcpy(info, &out, sizeof out);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }

    // The context is neither kept nor referenced, so there is nothing to release later.
    tresult setHostContext(FUnknown*) override { return kResultOk; }

    // The host's pointer is cleared before the other checks, so every refusal after the first
    // leaves it null. The new component starts with one reference and queryInterface adds the
    // host's; the release then leaves the host as sole owner. If the interface is refused, that
    // same release gives up the only reference.
    tresult createInstance(FIDString cid, FIDString iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        *object = nullptr;
        if (cid == nullptr || iid == nullptr) return kInvalidArgument;
        try {
            if (!classDescription().classId.matches(cid)) return kNoInterface;
            Component* component = new Component();
            // The new object's own reference goes once the host holds one.
            const tresult result = component->queryInterface(iid, object);
            component->release();
            return result;
        } catch (...) {
            *object = nullptr;
            // Any exception on this path, not just a failed allocation, is reported as out of
            // memory.
            return kOutOfMemory;
        }
    }

private:
    // Starts at 1 for the module itself, which is the floor release keeps; atomic because calls
    // may come from several threads.
    std::atomic<uint32_t> references{1};
};

}  // namespace

// Built on the first call, which C++ makes thread-safe for a local static. No reference is added
// here, so a caller that hands the factory to the host must add one for it.
IPluginFactory3& moduleFactory() {
    static Factory factory;
    return factory;
}

}  // namespace mpc::vst3
