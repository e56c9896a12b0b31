#pragma once
// The editor's colours, 0xRRGGBB.

#include <cstdint>

namespace tundrix::editor {

constexpr uint32_t kBackground = 0x1E2126;
constexpr uint32_t kPanel = 0x2A2E35;
constexpr uint32_t kBorder = 0x474D57;
constexpr uint32_t kText = 0xD8DCE2;
constexpr uint32_t kDim = 0x8A919C;
constexpr uint32_t kAccent = 0xE8A33D;     // a value, a step on in Custom 16
constexpr uint32_t kWave = 0x4FB3D9;       // the waveform
constexpr uint32_t kStepOff = 0x3A3F47;    // a step without a hit, a bar's track
constexpr uint32_t kStepFixed = 0x9C7434;  // a hit of a fixed pattern
constexpr uint32_t kMarker = 0xFFFFFF;     // the step the clock is in
constexpr uint32_t kFlash = 0xFFF2C0;      // a hit as it starts
constexpr uint32_t kReduction = 0xD9534F;  // the W1 meter
constexpr uint32_t kKeyColour = 0x5CB85C;  // the key meter
constexpr uint32_t kGhostLit = 0x9B59B6;   // Ghost while it mutes the main pair

}  // namespace tundrix::editor
