#pragma once
// The factory sounds' text file: a sound opens with its name in brackets,
// and each line after it sets one parameter by id to a value in the
// parameter's own words, as a host shows it:
//
//   [Deep Sub]
//   kick = 808 Deep
//   tune = -2
//
// A '#' starts a comment line. Every sound starts from the plug-in's
// defaults; what it does not name keeps its default.

#include <string>
#include <vector>

#include "core/Program.h"

namespace mpc {

class Plugin;

struct SoundSetting {
    std::string id;
    std::string value;
    int line = 0;
};

struct Sound {
    std::string name;
    std::vector<SoundSetting> settings;
    int line = 0;
};

// The longest name a host shows of a program.
constexpr size_t kMaxSoundName = 24;

// Parses the text; on failure returns false with "LINE: reason".
bool parseSoundList(const std::string& text, std::vector<Sound>& sounds, std::string& error);

// Each sound as a program of the plug-in: its defaults, then the sound's own
// values read as a person writes them. On failure returns false with
// "LINE: reason".
bool soundPrograms(const Plugin& plugin, const std::vector<Sound>& sounds, std::vector<Program>& programs,
                   std::string& error);

}  // namespace mpc
