#pragma once
// The renderer's side of a host: TUNDRIX loaded and checked, and the block
// loop that streams its outputs to a file with the module's latency removed.

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/ModuleHost.h"
#include "tools/render/AudioFileWriter.h"

namespace render {

// The module, with the descriptor of a first instance; throws RenderError when
// the module is missing, cannot be loaded or is not TUNDRIX.
struct Tundrix {
    explicit Tundrix(const std::string& path);
    // A fresh instance, its parameters at their defaults.
    std::unique_ptr<host::Instance> instance();

    std::unique_ptr<host::Module> module;
    host::ScriptedHost host;
    host::Descriptor descriptor;
};

struct StreamPlan {
    int sampleRate = 48000;
    int32_t blockSize = 512;
    std::vector<int> channels;  // the outputs the file holds, in order
    int64_t frames = 0;         // at least this many frames are written
    // Past frames, rendering goes on until a block of silence, at most this
    // long. No block of the plug-in's crosses frames, so that a transport
    // that stops there stops at that very frame.
    int64_t tailLimit = 0;
    // Runs before each block with the plug-in's first frame and the block's length.
    std::function<void(host::Instance&, int64_t first, int32_t count)> beforeBlock;
    bool progress = false;
};

// The signal that ended the render (SIGHUP, SIGINT, SIGQUIT, SIGPIPE or
// SIGTERM), or 0: the block loop stops, the partial file goes.
extern volatile std::sig_atomic_t interrupted;
void stopOnSignals();
// Ends the program as that signal would, after its message.
[[noreturn]] void endBySignal(int signal);

// Streams the instance's outputs into the writer; returns the frames written.
int64_t stream(host::Instance& instance, AudioFileWriter& writer, const StreamPlan& plan);

}  // namespace render
