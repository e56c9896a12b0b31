#pragma once
// Which module the command line means: the one it names, or, when it names
// none, the VST 2.4 module of the tree the renderer sits in (a release
// archive's lib/vst/, the system's /usr/lib/vst/, or a build's own folder).
// A plug-in bundle or a CLAP file named in its place is refused with the
// module to give.

#include <string>

namespace render {

// The folder of the running renderer, empty when it cannot be told.
std::string ownFolder();

// TUNDRIX.so beside the renderer: ../lib/vst/TUNDRIX.so, then TUNDRIX.so in
// its own folder; empty when there is none.
std::string moduleBeside();

// Whether a name on the command line is a module's rather than an output's:
// a .so file, a plug-in bundle or a CLAP file.
bool looksLikeModule(const std::string& name);

// The path to load for MODULE (empty: the one beside the renderer). Throws
// UsageError for a bundle or a folder, naming the module to give instead,
// and RenderError for a bare name that is not in the working folder.
std::string chooseModule(const std::string& given);

}  // namespace render
