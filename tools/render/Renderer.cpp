/*
 * Loads a plug-in module, confirms by its own description that it is the expected one, and pulls
 * audio from an instance block by block into a file writer. Each pass lets the plan's callback set
 * up the block, processes it, drops the frames that belong to the plug-in's latency and holds back
 * silence until sound follows. Signals reach the loop through one shared flag: the handler stores
 * the number, the loop polls it between blocks and throws, and the stack unwinds before the caller
 * ends the process by that same signal.
 */
#include "tools/render/Renderer.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/render/Progress.h"
#include "tools/render/RenderError.h"

namespace render {

volatile std::sig_atomic_t interrupted = 0;

namespace {

void onSignal(int signal) {
    interrupted = signal;
}

constexpr int kStoppingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};

constexpr const char* kPluginName = "TUNDRIX";

}  // namespace

void stopOnSignals() {
    // Zeroed flags leave SA_RESTART out, so a read or write blocked on a pipe can fail with EINTR
    // when a signal comes instead of resuming its wait.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kStoppingSignals) sigaction(signal, &action, nullptr);
}

void endBySignal(int signal) {
    // The shell then sees the signal, and its status is 128 + the signal;
    // SIGQUIT leaves no core file, having cleaned up already.
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The default action has to be back before raise, or onSignal would merely store the number
    // again; unblocking covers a signal mask inherited from the parent.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

std::string signalName(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "signal " + std::to_string(signal);
    }
}

Interrupted::Interrupted(int which) : RenderError("interrupted by " + signalName(which)), signal(which) {}

Tundrix::Tundrix(const std::string& path) {
    try {
        module = std::make_unique<host::Module>(path);
    } catch (const host::LoadError& error) {
        throw RenderError(error.what());
    }
    host.recordsRequests = false;
    const std::unique_ptr<host::Instance> first = instance();
    try {
        descriptor = first->describe();
    } catch (const std::runtime_error&) {
        throw RenderError(path + " is not TUNDRIX: it does not describe itself");
    }
    if (descriptor.name != kPluginName) {
        throw RenderError(path + " is not TUNDRIX: it calls itself \"" + descriptor.name + "\"");
    }
}

std::unique_ptr<host::Instance> Tundrix::instance() {
    auto made = std::make_unique<host::Instance>(*module);
    if (made->effect == nullptr || made->effect->magic != mpc::kEffectMagic) {
        // Cleared before the throw destroys the instance, so that its destructor does not meet a
        // record whose magic does not match.
        made->effect = nullptr;
        throw RenderError(module->path() + " is not TUNDRIX: it makes no effect record");
    }
    return made;
}

namespace {

int64_t streamBlocks(host::Instance& instance, AudioFileWriter& writer, const StreamPlan& plan) {
    const auto latency = static_cast<int64_t>(std::max(instance.effect->initialDelay, 0));
    const size_t width = plan.channels.size();
    std::vector<float> interleaved(static_cast<size_t>(plan.blockSize) * width);
    const std::vector<float> zeros(interleaved.size(), 0.0f);
    Progress progress(plan.progress, plan.frames, plan.sampleRate);

    // Silence is held back until sound follows it, so that a render that ends
    // on silence ends at its last sound (or at plan.frames, whichever is later).
    int64_t pendingSilence = 0;
    const auto writeSilence = [&](int64_t frames) {
        while (frames > 0) {
            const int64_t n = std::min<int64_t>(frames, plan.blockSize);
            writer.write(zeros.data(), n);
            frames -= n;
        }
    };
    const int64_t limit = plan.frames + plan.tailLimit;
    int64_t rendered = 0;  // output frames, after the latency
    for (int64_t first = 0; rendered < limit;) {
        if (interrupted) throw Interrupted(interrupted);
        // The last block before plan.frames ends there.
        int32_t length = plan.blockSize;
        if (first < plan.frames) length = static_cast<int32_t>(std::min<int64_t>(length, plan.frames - first));
        if (plan.beforeBlock) plan.beforeBlock(instance, first, length);
        instance.processBlock(length);
        // Plug-in frames still inside the latency. With a latency of 64 and blocks of 512, the
        // first block skips 64 and yields 448 frames, and later ones skip none. A block wholly
        // inside the latency yields a count of 0.
        const int64_t skip = std::max<int64_t>(0, std::min<int64_t>(latency - first, length));
        const int64_t count = std::min<int64_t>(length - skip, limit - rendered);
        int64_t lastSound = -1;
        for (int64_t i = 0; i < count; ++i) {
            for (size_t c = 0; c < width; ++c) {
                const float sample =
                    instance.outputs[static_cast<size_t>(plan.channels[c])][static_cast<size_t>(skip + i)];
                interleaved[static_cast<size_t>(i) * width + c] = sample;
                if (sample != 0.0f) lastSound = i;
            }
        }
        // Sound is any sample not exactly zero, however quiet. If frame 99 is the last such of
        // 448, 100 frames are written and 348 wait as pending silence.
        if (lastSound >= 0) {
            writeSilence(pendingSilence);
            writer.write(interleaved.data(), lastSound + 1);
            pendingSilence = count - lastSound - 1;
        } else {
            pendingSilence += count;
        }
        rendered += count;
        progress.update(rendered);
        // A whole silent block past the planned length: every voice has ended.
        if (rendered >= plan.frames && count > 0 && lastSound < 0 && first >= latency && plan.tailLimit > 0) break;
        // Counts the plug-in's frames, latency included, so it runs ahead of rendered, which
        // counts output frames.
        first += length;
    }
    // Pending silence past plan.frames is dropped here; a file still shorter than plan.frames is
    // filled up to it.
    writeSilence(std::max<int64_t>(0, plan.frames - writer.framesWritten()));
    return writer.framesWritten();
}

}  // namespace

int64_t stream(host::Instance& instance, AudioFileWriter& writer, const StreamPlan& plan) {
    try {
        return streamBlocks(instance, writer, plan);
    } catch (const Interrupted&) {
        // Interrupted is itself a RenderError, so it needs its own handler ahead of the general
        // one.
        throw;
    } catch (const RenderError&) {
        // A write cut short by a signal (a reader of standard output gone:
        // SIGPIPE) is the signal's doing.
        if (interrupted) throw Interrupted(interrupted);
        throw;
    }
}

}  // namespace render
