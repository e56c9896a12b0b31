#pragma once
// A group of a plug-in's output channels as hosts show it: its name, the
// channels it takes in order, and whether it is the main output or a side
// output beside it. The plug-in declares its buses once (Plugin::addOutputBus);
// every adapter names and groups its outputs from them.

#include <cstdint>

namespace mpc {

struct AudioBus {
    const char* name;  // one word a host shows, such as "Main"
    int32_t firstChannel;
    int32_t channels;  // 1 or 2
    bool main;
};

}  // namespace mpc
