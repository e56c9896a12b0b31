// Blocks driven from the fuzzer's bytes through the CLAP plug-in record, as
// a host drives them: a rate, then for each block a frame count, a transport
// record of any bytes (or none), output ports and channels as the host gives
// them, and an event list whose events are any bytes behind a header of any
// size, type, space and time, its count sometimes claiming more than it
// holds; now and then a flush or a state reload between blocks. Every output
// sample the plug-in was given stays finite within [-1, 1] and nothing past
// the block is written; every cell stays a finite normalised value.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "clap/Instance.h"
#include "clap/abi/Entry.h"
#include "clap/abi/Events.h"
#include "clap/abi/Extensions.h"
#include "fuzz/FuzzInput.h"

extern "C" const mpc::clap::Entry clap_entry;

namespace {

using namespace mpc::clap;

constexpr uint32_t kMaxFrames = 4096;
constexpr int kMaxEvents = 48;
constexpr int kMaxBlocks = 24;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0, 22050.0, 1234.5678, 1.0};

// The list behind the plug-in's InputEvents. Items are held as 64-bit words so that the bytes are
// aligned for the header they are read as, and the claimed count is kept apart from the real one
// so that the two can disagree.
struct Events {
    std::vector<std::vector<uint64_t>> items;
    uint32_t claimed = 0;
};

uint32_t eventCount(const InputEvents* list) {
    return static_cast<const Events*>(list->ctx)->claimed;
}

// An index past the real items gives null, so an inflated count leads the plug-in to null events
// and not to stray memory.
const EventHeader* eventAt(const InputEvents* list, uint32_t index) {
    const Events& events = *static_cast<const Events*>(list->ctx);
    if (index >= events.items.size()) return nullptr;
    return reinterpret_cast<const EventHeader*>(events.items[index].data());
}

// Refuses each event the plug-in offers, as a host whose output queue is full would.
bool noPush(const OutputEvents*, const EventHeader*) {
    return false;
}

// Types the plug-in reads, more often than the rest.
uint16_t eventType(uint8_t b) {
    // Repeats are weights. 224 is 16 times the 14 entries, so each entry gets 16 byte values and
    // type 5, listed three times, gets 48 of 256. Bytes from 224 up pass through as types outside
    // the table.
    static const uint16_t kTypes[] = {0, 1, 2, 3, 5, 5, 5, 9, 9, 10, 10, 11, 7, 8};
    return b < 224 ? kTypes[b % (sizeof kTypes / sizeof kTypes[0])] : b;
}

// Refills the list in place, since the InputEvents record keeps pointing at the same Events
// object. Earlier items are freed here, so no event pointer from the last call outlives the next
// one.
void readEvents(fuzz::FuzzInput& input, Events& events, uint32_t frames) {
    events.items.clear();
    const int count = input.byte() % kMaxEvents;
    for (int k = 0; k < count; ++k) {
        const uint8_t shape = input.byte();
        // Mostly a whole event of its type's size; sometimes any size.
        const size_t full = 104;
        const size_t size = (shape & 7) == 0 ? input.byte() % 120 : full;
        // 14 words, 112 bytes, whatever size the header will claim.
        std::vector<uint64_t> item((full + 7) / 8 + 1, 0);
        auto* bytes = reinterpret_cast<uint8_t*>(item.data());
        // The body is filled from byte 16 on; the header is built separately and copied over the
        // front afterwards.
        for (size_t i = 16; i < full; ++i) bytes[i] = input.byte();
        EventHeader header{};
        header.size = static_cast<uint32_t>(size);
        const uint16_t time = input.value<uint16_t>();
        // Without the shape bit the time is folded into the block: 5000 in a block of 512 becomes
        // 392. The test for zero frames avoids a modulo by zero. With the bit set the time may lie
        // past the block's end.
        header.time = (shape & 8) != 0 ? time : (frames == 0 ? 0 : time % frames);
        header.spaceId = (shape & 16) != 0 ? input.byte() : 0;
        header.type = eventType(input.byte());
        std::memcpy(bytes, &header, sizeof header);
        events.items.push_back(std::move(item));
    }
    // Two byte values in 256 inflate the count, to the largest unsigned or the largest signed
    // 32-bit number; otherwise it is the true one.
    const uint8_t lie = input.byte();
    events.claimed = static_cast<uint32_t>(events.items.size());
    if (lie == 255) events.claimed = std::numeric_limits<uint32_t>::max();
    if (lie == 254) events.claimed = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}

// Relies on the buffers having been filled with NaN before the call. A sample left unwritten
// within the block therefore fails the finite test, and a number written behind it shows up as no
// longer NaN.
void requireOutputs(const std::vector<std::vector<float>>& channels, const bool given[4], uint32_t frames) {
    for (int c = 0; c < 4; ++c) {
        if (!given[c]) continue;
        for (uint32_t i = 0; i < frames; ++i) {
            const float s = channels[static_cast<size_t>(c)][i];
            if (!std::isfinite(s) || std::fabs(s) > 1.0f) fuzz::fail("output out of range", c, s);
        }
        for (uint32_t i = frames; i < channels[static_cast<size_t>(c)].size(); ++i) {
            if (!std::isnan(channels[static_cast<size_t>(c)][i])) fuzz::fail("written past the block", c, 0.0f);
        }
    }
}

}  // namespace

// Takes one instance through its whole life per input: create, init, activate, process blocks,
// stop, deactivate, save, destroy. A refusal along the way aborts, because the calls made are ones
// the plug-in has to accept whatever the bytes say.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static, so the entry is initialised once per process and not once per input.
    static const bool started = clap_entry.init("fuzz");
    (void)started;
    const auto* factory = static_cast<const PluginFactory*>(clap_entry.getFactory("clap.plugin-factory"));
    fuzz::FuzzInput input(data, size);
    HostRecord host{};
    host.clapVersion = {1, 2, 0};
    host.name = "fuzz";
    // Offers no host extensions, so the plug-in has to manage without them.
    host.getExtension = [](const HostRecord*, const char*) -> const void* { return nullptr; };
    const PluginRecord* plugin = factory->createPlugin(factory, &host, factory->getPluginDescriptor(factory, 0)->id);
    if (plugin == nullptr || !plugin->init(plugin)) std::abort();
    const auto* params = static_cast<const PluginParams*>(plugin->getExtension(plugin, "clap.params"));
    const auto* state = static_cast<const PluginState*>(plugin->getExtension(plugin, "clap.state"));

    const double rate = kRates[input.byte() % (sizeof kRates / sizeof kRates[0])];
    if (!plugin->activate(plugin, rate, 1, kMaxFrames) || !plugin->startProcessing(plugin)) std::abort();
    std::vector<std::vector<float>> channels(4);
    Events events;
    const InputEvents in{&events, eventCount, eventAt};
    const OutputEvents out{nullptr, noPush};
    const int blocks = 1 + input.byte() % kMaxBlocks;
    for (int b = 0; b < blocks && input.remaining() > 0; ++b) {
        // Zero to 4096 inclusive: an empty block is a case too, and the largest is exactly what
        // activate announced.
        const uint32_t frames = input.value<uint16_t>() % (kMaxFrames + 1);
        // One byte picks ports, channels per port and transport. For example 22 gives 22 % 3 = 1
        // port, (22 >> 2) % 3 = 2 channels and, through bit 16, a transport, so only the first
        // pair is given.
        const uint8_t layout = input.byte();
        const uint32_t ports = layout % 3;
        const uint32_t perPort = (layout >> 2) % 3;
        float* pointers[4] = {};
        bool given[4] = {};
        for (int c = 0; c < 4; ++c) {
            // Eight samples beyond the block serve as a guard zone. Refilling on every round keeps
            // the last block's output from passing as this one's.
            channels[static_cast<size_t>(c)].assign(frames + 8, std::numeric_limits<float>::quiet_NaN());
            // Channels run port by port, two to a port; those not given keep a null pointer.
            given[c] = static_cast<uint32_t>(c / 2) < ports && static_cast<uint32_t>(c % 2) < perPort;
            if (given[c]) pointers[c] = channels[static_cast<size_t>(c)].data();
        }
        // Both records are always built, but audioOutputsCount tells the plug-in how many it may
        // look at.
        AudioBuffer buffers[2] = {{pointers, nullptr, perPort, 0, 0}, {pointers + 2, nullptr, perPort, 0, 0}};
        TransportEvent transport{};
        const bool withTransport = (layout & 16) != 0;
        if (withTransport) {
            auto* bytes = reinterpret_cast<uint8_t*>(&transport);
            for (size_t i = 0; i < sizeof transport; ++i) bytes[i] = input.byte();
        }
        readEvents(input, events, frames);
        Process process{};
        // In CLAP, -1 means that the host has no steady sample counter.
        process.steadyTime = -1;
        process.framesCount = frames;
        process.transport = withTransport ? &transport : nullptr;
        process.audioOutputs = buffers;
        process.audioOutputsCount = ports;
        process.inEvents = &in;
        process.outEvents = &out;
        // Continue is the only status accepted, even for an empty block or one without outputs.
        if (plugin->process(plugin, &process) != kProcessContinue) fuzz::fail("process refused", b, 0.0f);
        requireOutputs(channels, given, frames);

        // One value in eight flushes parameters and another resets, both while the plug-in is
        // still active and processing; the rest go straight to the next block.
        const uint8_t between = input.byte();
        if (between % 8 == 1) {
            // With zero frames the folded event times all become 0, as a flush has no block to
            // place them in.
            readEvents(input, events, 0);
            params->flush(plugin, &in, &out);
        } else if (between % 8 == 2) {
            plugin->reset(plugin);
        }
    }
    // CLAP wants processing stopped before deactivation, and deactivation before destroy.
    plugin->stopProcessing(plugin);
    plugin->deactivate(plugin);
    // The state the blocks left loads back.
    std::vector<uint8_t> saved;
    // Takes in every write whole and reports its full length, so the save never meets a short
    // write.
    const OutputStream ostream{&saved, [](const OutputStream* s, const void* buffer, uint64_t n) -> int64_t {
                                   auto& bytes = *static_cast<std::vector<uint8_t>*>(s->ctx);
                                   bytes.insert(bytes.end(), static_cast<const uint8_t*>(buffer),
                                                static_cast<const uint8_t*>(buffer) + n);
                                   return static_cast<int64_t>(n);
                               }};
    if (!state->save(plugin, &ostream)) std::abort();
    // Reads the cells through the instance behind the record, so it has to come before destroy.
    fuzz::requireCellsInRange(Instance::of(plugin)->plugin());
    plugin->destroy(plugin);
    return 0;
}
