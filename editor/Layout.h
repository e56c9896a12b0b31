#pragma once
// Where everything sits in the editor's fixed-size window: one table of
// controls, each naming the parameter it shows, and the few other areas.

#include "editor/Canvas.h"
#include "instrument/TUNDRIX.h"

namespace tundrix::editor {

constexpr int kWidth = 720;
constexpr int kHeight = 420;

enum class ControlKind {
    Slider,  // drag up and down, wheel, double-click to default
    Choice,  // click for the next choice, wheel, double-click to default
    Toggle,  // click switches
};

struct Control {
    Param param;
    ControlKind kind;
    Rect rect;
};

constexpr Control kControls[] = {
    {kKick, ControlKind::Choice, {8, 28, 128, 34}},      {kTune, ControlKind::Slider, {144, 28, 72, 34}},
    {kDecay, ControlKind::Slider, {224, 28, 72, 34}},    {kClick, ControlKind::Slider, {304, 28, 72, 34}},
    {kDrive, ControlKind::Slider, {384, 28, 72, 34}},    {kLevel, ControlKind::Slider, {464, 28, 76, 34}},
    {kClock, ControlKind::Toggle, {8, 198, 72, 34}},     {kPattern, ControlKind::Choice, {88, 198, 112, 34}},
    {kSwing, ControlKind::Slider, {208, 198, 72, 34}},   {kGhost, ControlKind::Toggle, {288, 198, 72, 34}},
    {kThreshold, ControlKind::Slider, {8, 296, 76, 34}}, {kCeiling, ControlKind::Slider, {92, 296, 76, 34}},
    {kRelease, ControlKind::Slider, {176, 296, 76, 34}}, {kKeyLevel, ControlKind::Slider, {8, 344, 76, 34}},
    {kKeyKind, ControlKind::Choice, {92, 344, 76, 34}},
};

// The waveform of one hit: its first 500 ms and its first 100 ms.
constexpr Rect kWaveLong = {8, 70, 352, 110};
constexpr Rect kWaveShort = {368, 70, 172, 110};
constexpr int kWaveShortFrames = 4800;

// The 16 steps: cell k at kStepsLeft + k * kStepPitch, the current step
// marked by a bar below it.
constexpr int kStepsLeft = 8;
constexpr int kStepsTop = 242;
constexpr int kStepPitch = 33;
constexpr int kStepSize = 30;
constexpr Rect stepCell(int k) {
    return {kStepsLeft + k * kStepPitch, kStepsTop, kStepSize, kStepSize};
}
constexpr Rect stepMarker(int k) {
    return {kStepsLeft + k * kStepPitch, kStepsTop + kStepSize + 2, kStepSize, 3};
}

constexpr Rect kReductionMeter = {260, 296, 280, 34};
constexpr Rect kKeyMeter = {176, 344, 364, 34};

// The factory sounds, one row each, and the Trigger pad.
constexpr Rect kSoundList = {548, 28, 164, 14 * 16 + 4};
constexpr int kSoundRowHeight = 16;
constexpr Rect soundRow(int k) {
    return {kSoundList.x + 2, kSoundList.y + 2 + k * kSoundRowHeight, kSoundList.w - 4, kSoundRowHeight};
}
constexpr Rect kTriggerPad = {548, 296, 164, 82};

// The line at the bottom: the last control touched, its name and value.
constexpr Rect kStatusLine = {8, 392, 704, 20};

}  // namespace tundrix::editor
