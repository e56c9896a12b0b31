#pragma once
// Finds the editor module, TUNDRIX-editor.so, beside the module this is
// linked into, the first time a host asks for a view, and keeps it loaded.
// Linked into the audio modules, which need neither X11 nor cairo for it:
// only the editor module does, and only once loaded.

#include "editor/EditorEntry.h"

namespace tundrix::editor {

constexpr const char* kEditorModuleName = "TUNDRIX-editor.so";

// The editor's entry, or null when the module is missing, does not load or
// speaks another version. Any thread; loads at most once.
const TundrixEditorApi* editorApi();

}  // namespace tundrix::editor
