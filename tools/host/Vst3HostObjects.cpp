/*
 * Carries out the host's half of the calls a plug-in makes while state is moved and blocks are
 * processed. The host fills parameter queues and event lists before a block and the plug-in reads
 * them by index; an index out of range gets an error or null. State passes through a byte stream
 * whose single position is shared by reads, writes and seeks. Only the restart record takes a
 * lock; the other objects expect one thread at a time.
 */
#include "tools/host/Vst3HostObjects.h"

#include <cstring>

namespace host::vst3 {

// The caller's buffer must hold 128 units: at most 127 characters are copied, which leaves room
// for the closing zero.
tresult HostApplication::getName(char16* name) {
    if (name == nullptr) return kInvalidArgument;
    const char* text = "TUNDRIX test host";
    size_t i = 0;
    for (; text[i] != 0 && i < 127; ++i) name[i] = static_cast<char16>(text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult HostApplication::createInstance(char*, char*, void** object) {
    if (object != nullptr) *object = nullptr;
    return kNotImplemented;
}

tresult ComponentHandler::restartComponent(int32_t flags) {
    // A plug-in may call from a thread of its own while restarts() copies the list, so both take
    // the lock.
    const std::lock_guard<std::mutex> hold(lock);
    seen.push_back({flags, std::this_thread::get_id()});
    return kResultOk;
}

std::vector<ComponentHandler::Restart> ComponentHandler::restarts() {
    const std::lock_guard<std::mutex> hold(lock);
    return seen;
}

tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    // Checked first so that failAfter - position below cannot wrap round.
    if (position >= failAfter) return kResultFalse;
    size_t n = static_cast<size_t>(numBytes < largestRead ? numBytes : largestRead);
    // At or past the end the read still succeeds, with a count of 0. With 10 bytes, position 8 and
    // 4 asked for, n becomes 2.
    n = position >= bytes.size() ? 0 : (n > bytes.size() - position ? bytes.size() - position : n);
    if (n > failAfter - position) n = failAfter - position;
    if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32_t>(n);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    const size_t n = static_cast<size_t>(numBytes);
    // After a seek past the end, resize fills the gap with zeros.
    if (position + n > bytes.size()) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, buffer, n);
    position += n;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
    // Any mode but set and current counts from the end: -4 from the end of 10 bytes lands at 6.
    const int64_t base =
        mode == kIBSeekSet ? 0
                           : (mode == kIBSeekCur ? static_cast<int64_t>(position) : static_cast<int64_t>(bytes.size()));
    const int64_t target = base + pos;
    if (target < 0) return kInvalidArgument;
    position = static_cast<size_t>(target);
    if (result != nullptr) *result = target;
    return kResultOk;
}

tresult MemoryStream::tell(int64_t* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64_t>(position);
    return kResultOk;
}

tresult ParamValueQueue::getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) {
    // The count before the append is the new point's index; points keep call order and are not
    // sorted by offset.
    index = getPointCount();
    points.push_back({sampleOffset, value});
    return kResultOk;
}

IParamValueQueue* ParameterChanges::getParameterData(int32_t index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32_t& index) {
    for (size_t q = 0; q < queues.size(); ++q) {
        if (queues[q].id == id) {
            index = static_cast<int32_t>(q);
            return &queues[q];
        }
    }
    index = getParameterCount();
    // A deque leaves its earlier queues in place as it grows, so pointers already handed out stay
    // good until clear().
    queues.emplace_back(id);
    return &queues.back();
}

void ParameterChanges::add(ParamID id, int32_t offset, ParamValue value) {
    int32_t index = 0;
    int32_t point = 0;
    addParameterData(id, index)->addPoint(offset, value, point);
}

tresult EventList::getEvent(int32_t index, Event& e) {
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e) {
    events.push_back(e);
    return kResultOk;
}

void EventList::addNoteOn(int32_t offset, int16_t pitch, float velocity, int16_t channel) {
    Event e{};
    e.sampleOffset = offset;
    e.type = kNoteOnEvent;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // -1 stands for no note id, which leaves channel and pitch to identify the note.
    e.noteOn.noteId = -1;
    events.push_back(e);
}

void EventList::addNoteOff(int32_t offset, int16_t pitch) {
    // Zeroing the event puts the note off on channel 0 with release velocity 0.
    Event e{};
    e.sampleOffset = offset;
    e.type = kNoteOffEvent;
    e.noteOff.pitch = pitch;
    e.noteOff.noteId = -1;
    events.push_back(e);
}

}  // namespace host::vst3
