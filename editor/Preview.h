#pragma once
// The waveform the editor shows: one hit as the main output plays it, by
// the instrument's own code on the editor's thread.

#include <vector>

namespace tundrix::editor {

constexpr double kPreviewRate = 48000.0;
constexpr int kPreviewFrames = 24000;  // 500 ms

// One full-velocity hit with the given normalised values (one per
// parameter), Ghost and Auto Clock off, at kPreviewRate in blocks of 512,
// the main output's first frames after the plug-in's latency: what a host
// that plays a note at the first sample hears.
std::vector<float> renderHit(const std::vector<float>& normalized, int frames = kPreviewFrames);

}  // namespace tundrix::editor
