#pragma once
// The bundle's Turtle, written from the plug-in's own declarations: its
// identity, its parameter table and its factory programs.

#include <string>
#include <vector>

#include "core/Plugin.h"

namespace mpc::lv2 {

struct AudioPortName {
    std::string symbol;
    std::string name;
};

// A stereo pair of outputs, taken in order: the first group is the main
// output, any later one a side-chain of it.
struct OutputGroup {
    std::string symbol;
    std::string label;
};

struct BundleNames {
    std::string uri;          // the plug-in's URI
    std::string binary;       // the library's file name within the bundle
    std::string description;  // the description's file name
    std::string presets;      // the presets' file name
    std::string license;      // the licence's URI
    std::string ui;           // the UI library's file name, empty without one
    std::vector<AudioPortName> outputs;
    std::vector<AudioPortName> inputs;
    std::vector<OutputGroup> outputGroups;
};

// The output ports and their stereo groups named after the plug-in's buses:
// bus "Main" gives ports main_left "Main Left" and main_right "Main Right"
// in group main_out "Main Output" (a bus of one channel: port main "Main").
void nameOutputs(const Plugin& plugin, BundleNames& names);

// The pedalboard platform's limits on the plug-in's short names.
constexpr size_t kMaxBrandLength = 11;
constexpr size_t kMaxLabelLength = 16;

// The manifest names the plug-in and one preset per program given.
std::string manifestTurtle(const BundleNames& names, const std::vector<Program>& presets);
// Empty when the names and the plug-in do not fit together (a port count, a
// symbol clash, a name too long for the platforms); error tells which.
std::string descriptionTurtle(const Plugin& plugin, const BundleNames& names, std::string& error);
// One preset per program, its plain values on the control ports; empty when
// there are none.
std::string presetsTurtle(const Plugin& plugin, const BundleNames& names, const std::vector<Program>& presets);

}  // namespace mpc::lv2
