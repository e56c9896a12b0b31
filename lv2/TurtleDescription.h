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

struct BundleNames {
    std::string uri;          // the plug-in's URI
    std::string binary;       // the library's file name within the bundle
    std::string description;  // the description's file name
    std::string presets;      // the presets' file name
    std::vector<AudioPortName> outputs;
    std::vector<AudioPortName> inputs;
};

// The manifest names the plug-in and one preset per program given.
std::string manifestTurtle(const BundleNames& names, const std::vector<Program>& presets);
// Empty when the names and the plug-in do not fit together (a port count or a
// symbol clash); error tells which.
std::string descriptionTurtle(const Plugin& plugin, const BundleNames& names, std::string& error);
// One preset per program, its plain values on the control ports; empty when
// there are none.
std::string presetsTurtle(const Plugin& plugin, const BundleNames& names, const std::vector<Program>& presets);

}  // namespace mpc::lv2
