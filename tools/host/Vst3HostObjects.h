#pragma once
// What a VST 3 host hands a plug-in: its application context, the handler
// the controller tells of its changes, a memory stream for state, a block's
// parameter changes and event list. Each is owned
// by the host side; its reference count only counts.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/host/Vst3Interfaces.h"

namespace host::vst3 {

// The three FUnknown slots of an object that the host owns itself.
template <typename Face>
class HostOwned : public Face {
public:
    tresult queryInterface(const char* iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        if (FUnknown::iid.matches(iid) || Face::iid.matches(iid)) {
            *object = static_cast<Face*>(this);
            this->addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override { return --references; }
    // References the plug-in still holds beyond the host's own.
    int32_t held() const { return static_cast<int32_t>(references.load()) - 1; }

private:
    std::atomic<uint32_t> references{1};
};

class HostApplication final : public HostOwned<IHostApplication> {
public:
    tresult getName(char16* name) override;
    tresult createInstance(char*, char*, void** object) override;
};

// Records each restartComponent with the thread it came on; edits are taken.
class ComponentHandler final : public HostOwned<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32_t flags) override;

    struct Restart {
        int32_t flags;
        std::thread::id thread;
    };
    std::vector<Restart> restarts();

private:
    std::mutex lock;
    std::vector<Restart> seen;
};

// A stream over bytes in memory; reads may be limited to a few bytes at a
// time, as some hosts' streams are.
class MemoryStream final : public HostOwned<IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> contents) : bytes(std::move(contents)) {}
    tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
    tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
    tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
    tresult tell(int64_t* pos) override;

    std::vector<uint8_t> bytes;
    size_t position = 0;
    int32_t largestRead = 0x7FFFFFFF;
    // Fails every read after this many bytes, as a broken file would.
    size_t failAfter = SIZE_MAX;
};

class ParamValueQueue final : public HostOwned<IParamValueQueue> {
public:
    explicit ParamValueQueue(ParamID id) : id(id) {}
    ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return static_cast<int32_t>(points.size()); }
    tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) override;

    struct Point {
        int32_t offset;
        ParamValue value;
    };
    ParamID id;
    std::vector<Point> points;
};

class ParameterChanges final : public HostOwned<IParameterChanges> {
public:
    int32_t getParameterCount() override { return static_cast<int32_t>(queues.size()); }
    IParamValueQueue* getParameterData(int32_t index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override;
    // Adds one point, to the parameter's queue or a new one.
    void add(ParamID id, int32_t offset, ParamValue value);
    void clear() { queues.clear(); }

    std::deque<ParamValueQueue> queues;
};

class EventList final : public HostOwned<IEventList> {
public:
    int32_t getEventCount() override { return static_cast<int32_t>(events.size()); }
    tresult getEvent(int32_t index, Event& e) override;
    tresult addEvent(Event& e) override;
    void addNoteOn(int32_t offset, int16_t pitch, float velocity, int16_t channel = 0);
    void addNoteOff(int32_t offset, int16_t pitch);
    void clear() { events.clear(); }

    std::vector<Event> events;
};

}  // namespace host::vst3
