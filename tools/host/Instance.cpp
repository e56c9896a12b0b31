/*
 * Drives one plug-in instance through the function pointers in its effect record. The constructor
 * calls the module's entry point and sizes outputs from the record; start, the MIDI, text and
 * chunk methods go through call, while processBlock and render fill outputs. Apart from the
 * constructor and close, nothing here tests effect for null, so a caller must check it after
 * construction and stop using the instance after close.
 */
#include "tools/host/Instance.h"

#include <algorithm>
#include <cstring>

#include "core/VendorRequests.h"
#include "tools/host/EventList.h"

namespace host {

Instance::Instance(const Module& module, mpc::HostCallback callback) : effect(module.entry()(callback)) {
    if (effect != nullptr) outputs.resize(static_cast<size_t>(effect->numOutputs));
}

Instance::~Instance() {
    close();
}

intptr_t Instance::call(int32_t opcode, int32_t index, intptr_t value, void* ptr, float option) {
    return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

void Instance::processBlock(int32_t numFrames) {
    // The pointers are gathered anew for each block because assign may move a channel's samples
    // when the block grows.
    pointers_.clear();
    for (auto& channel : outputs) {
        channel.assign(static_cast<size_t>(numFrames), 1.0f);
        pointers_.push_back(channel.data());
    }
    // No input buffers are passed, so the plug-in must not read any.
    effect->processReplacing(effect, nullptr, pointers_.data(), numFrames);
}

void Instance::start(float sampleRate, int32_t blockSize) {
    // Rate and block size go first, so that the plug-in knows both when it is switched on.
    call(mpc::effSetSampleRate, 0, 0, nullptr, sampleRate);
    call(mpc::effSetBlockSize, 0, blockSize);
    call(mpc::effMainsChanged, 0, 1);
}

intptr_t Instance::sendMidi(const std::vector<mpc::VstMidiEvent>& events) {
    // The list and its events are destroyed on return, so their addresses are good only during the
    // call.
    EventList list(events);
    return call(mpc::effProcessEvents, 0, 0, list.list());
}

std::vector<std::vector<float>> Instance::render(int64_t totalFrames, int32_t blockSize, const BlockHook& beforeBlock) {
    std::vector<std::vector<float>> whole(outputs.size());
    // blockSize must be above zero or the loop does not advance. The last block may be short: 1000
    // frames in blocks of 512 run as 512 from frame 0 and 488 from frame 512.
    for (int64_t first = 0; first < totalFrames; first += blockSize) {
        // The hook runs before the block is processed, so events or parameters it sends reach the
        // plug-in ahead of that block.
        if (beforeBlock) beforeBlock(first);
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockSize, totalFrames - first));
        processBlock(frames);
        for (size_t c = 0; c < outputs.size(); ++c)
            whole[c].insert(whole[c].end(), outputs[c].begin(), outputs[c].end());
    }
    return whole;
}

void Instance::close() {
    if (effect == nullptr) return;
    call(mpc::effClose);
    // With effect null a second close does nothing, which lets the destructor follow an explicit
    // close.
    effect = nullptr;
}

intptr_t Instance::setParameterText(int32_t index, const std::string& text) {
    // The dispatcher takes a non-const pointer, so the text goes in a writable copy with its own
    // terminating zero.
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    return call(mpc::effString2Parameter, index, 0, writable.data());
}

std::string Instance::parameterDisplay(int32_t index) {
    char text[256] = {};
    call(mpc::effGetParamDisplay, index, 0, text);
    // The search for the end stops at 255 characters, so a text without a terminator is still
    // bounded.
    return std::string(text, strnlen(text, sizeof text - 1));
}

std::string Instance::descriptorText() {
    const char* text = nullptr;
    // The plug-in stores the text's address in the pointer and answers with its length; the text
    // is then copied by length.
    const intptr_t length = call(mpc::effVendorSpecific, mpc::kSdkToolsRequest, mpc::kDescribe, &text);
    if (length <= 0 || text == nullptr) return {};
    return std::string(text, static_cast<size_t>(length));
}

Descriptor Instance::describe() {
    const std::string text = descriptorText();
    if (text.empty()) throw std::runtime_error("the plug-in gives no descriptor");
    return Descriptor::parse(text.data(), text.size());
}

std::vector<float> Instance::plainValues() {
    std::vector<float> values(static_cast<size_t>(std::max(effect->numParams, 0)));
    if (values.empty()) return values;
    const intptr_t count = call(mpc::effVendorSpecific, mpc::kSdkToolsRequest, mpc::kGetPlainValues, values.data());
    // Any count other than numParams drops the whole result, so a caller gets every value or none.
    if (count != effect->numParams) values.clear();
    return values;
}

intptr_t Instance::setChunk(const void* data, size_t size, bool isProgram) {
    return call(mpc::effSetChunk, isProgram ? 1 : 0, static_cast<intptr_t>(size), const_cast<void*>(data));
}

std::vector<uint8_t> Instance::getChunk(bool isProgram) {
    void* address = nullptr;
    const intptr_t size = call(mpc::effGetChunk, isProgram ? 1 : 0, 0, &address);
    if (size <= 0 || address == nullptr) return {};
    // The bytes are copied here, so the result does not depend on how long the plug-in keeps its
    // chunk.
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace host
