/*
 * Turns the host's parameter values into a picture, and pointer events back into edit gestures.
 * values_ holds the normalised values on show: tick refreshes them when the host's change count
 * moves, renders the preview again if a parameter it hears has changed, and follows the meters.
 * Pointer input writes values_ and tells the host in the same call, a drag keeping one gesture
 * open across many moves. Visible changes set dirty_, and draw paints from this state and clears
 * the flag.
 */
#include "editor/EditorView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/SoundList.h"
#include "core/ValueText.h"
#include "editor/Font.h"
#include "editor/Layout.h"
#include "editor/Palette.h"
#include "editor/Preview.h"
#include "instrument/StepClock.h"

namespace tundrix::editor {

// presets/factory.txt, embedded by the build.
extern const char* const kFactorySoundList;

namespace {

// The parameters the preview hears: the sound and the W1 stage that the
// main output passes through.
constexpr Param kHeardInPreview[] = {kLevel, kKick, kTune, kDecay, kClick, kDrive, kThreshold, kCeiling, kRelease};

// A full sweep of the range takes 150 pixels of pointer travel.
constexpr float kDragPerPixel = 1.0f / 150.0f;
constexpr float kWheelStep = 0.01f;
constexpr unsigned long kDoubleClickMs = 400;
constexpr float kReductionRangeDb = 24.0f;
constexpr float kKeyFloorDb = -48.0f;
constexpr float kMeterFallDb = 1.5f;  // per tick
constexpr int kFlashTicks = 4;
constexpr unsigned kLeftButton = 1;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;
// One int names whatever was pressed: a control is its table index, sound k is 1000 + k, step k is
// 2000 + k, the pad is 3000 and empty ground is -1. The groups must not overlap, as press tells
// them apart by comparing from the highest base down.
constexpr int kSoundsControl = 1000;  // press targets past the table
constexpr int kStepsControl = 2000;
constexpr int kTriggerControl = 3000;

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

int controlAt(int x, int y) {
    for (size_t k = 0; k < std::size(kControls); ++k) {
        if (kControls[k].rect.contains(x, y)) return static_cast<int>(k);
    }
    return -1;
}

// Silence has no logarithm, so it gets a finite value far below the floors that the meters clamp
// to.
float toDb(float gain) {
    return gain > 0.0f ? 20.0f * std::log10(gain) : -1000.0f;
}

// A bar of fraction 0..1 of rect's width.
void bar(Canvas& canvas, const Rect& rect, float fraction, uint32_t rgb) {
    const int width = static_cast<int>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(rect.w)));
    canvas.fill({rect.x, rect.y, width, rect.h}, rgb);
}

void drawWave(Canvas& canvas, const Rect& rect, const std::vector<float>& samples, int frames, const char* label) {
    canvas.fill(rect, kPanel);
    canvas.frame(rect, kBorder);
    const Rect inside{rect.x + 1, rect.y + 12, rect.w - 2, rect.h - 14};
    const int middle = inside.y + inside.h / 2;
    canvas.fill({inside.x, middle, inside.w, 1}, kBorder);
    const int count = std::min(frames, static_cast<int>(samples.size()));
    const float half = static_cast<float>(inside.h / 2 - 1);
    for (int column = 0; column < inside.w && count > 0; ++column) {
        // Each column shows the lowest and highest sample of its share: with 1000 samples over 100
        // columns, column 3 covers 30 to 39. The product is taken in 64 bits so that it cannot
        // overflow. With fewer samples than columns, the max keeps at least one sample per column.
        const int from = static_cast<int>(static_cast<int64_t>(column) * count / inside.w);
        const int to = std::max(from + 1, static_cast<int>(static_cast<int64_t>(column + 1) * count / inside.w));
        float low = samples[static_cast<size_t>(from)];
        float high = low;
        for (int n = from + 1; n < to && n < count; ++n) {
            low = std::min(low, samples[static_cast<size_t>(n)]);
            high = std::max(high, samples[static_cast<size_t>(n)]);
        }
        // Screen y grows downwards, so the highest sample gives the top. The + 1 in the height
        // below keeps a flat stretch one pixel thick.
        const int top = middle - static_cast<int>(std::lround(std::clamp(high, -1.0f, 1.0f) * half));
        const int bottom = middle - static_cast<int>(std::lround(std::clamp(low, -1.0f, 1.0f) * half));
        canvas.fill({inside.x + column, top, 1, bottom - top + 1}, kWave);
    }
    canvas.text(rect.x + 4, rect.y + 3, label, kDim);
}

}  // namespace

EditorView::EditorView(const TundrixEditorHost& host)
    : host_(host), meters_(static_cast<EditorMeters*>(host.meters)), model_(mpc::createPlugin()) {
    // The defaults only fill in until the tick at the end of this constructor, which reads the
    // host's values and renders the first preview.
    values_.resize(static_cast<size_t>(model_->numParameters()));
    for (size_t i = 0; i < values_.size(); ++i)
        values_[i] = model_->params[i].toNormalized(model_->params[i].defaultValue);
    // The sounds as programs: the defaults, then each sound's own values in
    // the parameters' own words.
    std::vector<mpc::Sound> list;
    std::string error;
    // If the list does not parse, sounds_ stays empty and the editor works without sounds.
    if (mpc::parseSoundList(kFactorySoundList, list, error)) {
        for (const mpc::Sound& sound : list) {
            FactorySound entry{sound.name, {}};
            for (const mpc::Parameter& parameter : model_->params) {
                entry.normalized.push_back(parameter.toNormalized(parameter.defaultValue));
            }
            for (const mpc::SoundSetting& setting : sound.settings) {
                // An empty result from the text conversion counts as success. A setting with an
                // unknown id or a refused text leaves the default in place.
                for (size_t i = 0; i < model_->params.size(); ++i) {
                    float plain = 0.0f;
                    if (model_->params[i].id == setting.id &&
                        mpc::personValueFromText(model_->params[i], setting.value, plain).empty()) {
                        entry.normalized[i] = model_->params[i].toNormalized(plain);
                    }
                }
            }
            sounds_.push_back(entry);
        }
    }
    if (meters_ != nullptr) {
        takeMeter(meters_->reductionBits);
        takeMeter(meters_->keyPeakBits);
        // open counts the views on these meters; the destructor takes this one off again.
        meters_->open.fetch_add(1, std::memory_order_release);
    }
    tick();
}

EditorView::~EditorView() {
    // A view closed in the middle of a drag still ends its gesture, so the host is not left with
    // an open edit.
    if (drag_.begun) host_.endEdit(host_.context, drag_.param);
    if (meters_ != nullptr) meters_->open.fetch_sub(1, std::memory_order_release);
}

bool EditorView::isOn(int32_t index) const {
    return model_->params[static_cast<size_t>(index)].toPlain(value(index)) >= 0.5f;
}

// Rounds to the nearest whole number, so that a small float error from the normalised form does
// not slip to the choice below.
int32_t EditorView::choiceIndex(int32_t index) const {
    return static_cast<int32_t>(lroundf(model_->params[static_cast<size_t>(index)].toPlain(value(index))));
}

// The unit is added before the capitals are made, so "ms" is shown as "MS".
std::string EditorView::valueText(int32_t index) {
    const mpc::Parameter& parameter = model_->params[static_cast<size_t>(index)];
    std::string text = model_->parameterText(index, parameter.toPlain(value(index)));
    if (!parameter.unit.empty()) text += " " + parameter.unit;
    return upper(text);
}

void EditorView::readValues() {
    const uint32_t count = host_.changeCount(host_.context);
    // valuesRead_ forces the first read, since the host's count may well be 0, just as
    // changeCount_ starts.
    if (valuesRead_ && count == changeCount_) return;
    changeCount_ = count;
    valuesRead_ = true;
    for (size_t i = 0; i < values_.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        // The control being dragged shows the drag.
        if (index == drag_.param) continue;
        const float now = host_.value(host_.context, index);
        if (now == values_[i]) continue;
        values_[i] = now;
        dirty_ = true;
        if (std::find(std::begin(kHeardInPreview), std::end(kHeardInPreview), index) != std::end(kHeardInPreview)) {
            previewStale_ = true;
        }
    }
}

void EditorView::tick() {
    readValues();
    // Rendering waits for the tick, so many edits in a row cost one render. Choosing a sound, for
    // example, can change several of the heard parameters at once.
    if (previewStale_) {
        preview_ = renderHit(values_);
        previewStale_ = false;
        dirty_ = true;
    }
    if (meters_ == nullptr) return;
    // The meter gives the share of gain taken away: 0.5 leaves half the gain and reads about 6 dB.
    // A full 1.0 leaves silence, which toDb turns into -1000, and the range limit brings that to
    // 24 dB.
    const float reduction = std::min(1.0f, takeMeter(meters_->reductionBits));
    const float reductionDb = std::min(kReductionRangeDb, -toDb(1.0f - reduction));
    const float keyDb = std::max(kKeyFloorDb, toDb(takeMeter(meters_->keyPeakBits)));
    // Both meters rise at once but fall by at most 1.5 dB a tick: with 12 dB on show and a new
    // reading of 2, the bar goes to 10.5.
    const float shownReduction = std::max(reductionDb, std::max(0.0f, reductionDb_ - kMeterFallDb));
    const float shownKey = std::max(keyDb, std::max(kKeyFloorDb, keyDb_ - kMeterFallDb));
    if (shownReduction != reductionDb_ || shownKey != keyDb_) dirty_ = true;
    reductionDb_ = shownReduction;
    keyDb_ = shownKey;
    const int32_t step = meters_->step.load(std::memory_order_relaxed);
    if (step != step_) dirty_ = true;
    step_ = step;
    const uint32_t hits = meters_->hits.load(std::memory_order_relaxed);
    // The first tick only notes the count, so hits from before the view opened do not flash. A new
    // hit sets flash_ to 4; without another, the following four ticks count it down to 0.
    if (hitsSeen_ && hits != hits_) {
        flash_ = kFlashTicks;
        dirty_ = true;
    } else if (flash_ > 0) {
        --flash_;
        dirty_ = true;
    }
    hits_ = hits;
    hitsSeen_ = true;
}

void EditorView::touch(int32_t index) {
    if (index != lastTouched_) dirty_ = true;
    lastTouched_ = index;
}

// values_ is written here rather than left to the next tick, so later input in the same batch
// builds on it: two wheel clicks handled before a tick add up to two steps.
void EditorView::edit(int32_t index, float normalized) {
    normalized = mpc::clampUnit(normalized);
    host_.beginEdit(host_.context, index);
    values_[static_cast<size_t>(index)] = normalized;
    host_.performEdit(host_.context, index, normalized);
    host_.endEdit(host_.context, index);
    touch(index);
    dirty_ = true;
    if (std::find(std::begin(kHeardInPreview), std::end(kHeardInPreview), index) != std::end(kHeardInPreview)) {
        previewStale_ = true;
    }
}

void EditorView::dragTo(float normalized) {
    normalized = mpc::clampUnit(normalized);
    const mpc::Parameter& parameter = model_->params[static_cast<size_t>(drag_.param)];
    // Choices move in whole steps.
    if (parameter.kind == mpc::ParameterKind::Choice && parameter.max > parameter.min) {
        // With a range of 0 to 4, a drag to 0.3 becomes 1.2 steps, rounds to 1 and gives 0.25.
        const float steps = parameter.max - parameter.min;
        normalized = std::round(normalized * steps) / steps;
    }
    // The gesture opens only at the first value that differs, so a press that changes nothing
    // sends the host nothing. begun records this for release and the destructor.
    if (normalized == value(drag_.param)) return;
    if (!drag_.begun) host_.beginEdit(host_.context, drag_.param);
    drag_.begun = true;
    values_[static_cast<size_t>(drag_.param)] = normalized;
    host_.performEdit(host_.context, drag_.param, normalized);
    dirty_ = true;
    if (std::find(std::begin(kHeardInPreview), std::end(kHeardInPreview), drag_.param) != std::end(kHeardInPreview)) {
        previewStale_ = true;
    }
}

void EditorView::wheel(int control, int direction) {
    const Control& target = kControls[control];
    const mpc::Parameter& parameter = model_->params[static_cast<size_t>(target.param)];
    float step = kWheelStep;
    // Parameters that are not floats move one whole unit a click: a range of 0 to 4 gives steps of
    // 0.25. edit clamps the result, so the wheel stops at the ends, where a click on a choice
    // wraps round.
    if (parameter.kind != mpc::ParameterKind::Float && parameter.max > parameter.min) {
        step = 1.0f / (parameter.max - parameter.min);
    }
    edit(target.param, value(target.param) + static_cast<float>(direction) * step);
}

void EditorView::chooseSound(size_t k) {
    const FactorySound& sound = sounds_[k];
    for (size_t i = 0; i < sound.normalized.size() && i < values_.size(); ++i) {
        // Choosing a sound never fires the Trigger.
        if (static_cast<int32_t>(i) == kAudition) continue;
        // Only values that differ are sent, each as a gesture of its own.
        if (sound.normalized[i] != values_[i]) edit(static_cast<int32_t>(i), sound.normalized[i]);
    }
}

void EditorView::press(int x, int y, unsigned button, unsigned long time) {
    const int control = controlAt(x, y);
    if (button == kWheelUp || button == kWheelDown) {
        if (control >= 0) wheel(control, button == kWheelUp ? 1 : -1);
        return;
    }
    // Other buttons do nothing, and neither does a second left press while a drag is held.
    if (button != kLeftButton || drag_.control >= 0) return;
    // The first area that contains the point wins: controls, then steps, then sounds, then the
    // pad.
    int target = control;
    for (int k = 0; k < kNumSteps && target < 0; ++k) {
        if (stepCell(k).contains(x, y)) target = kStepsControl + k;
    }
    for (size_t k = 0; k < sounds_.size() && target < 0; ++k) {
        if (soundRow(static_cast<int>(k)).contains(x, y)) target = kSoundsControl + static_cast<int>(k);
    }
    if (target < 0 && kTriggerPad.contains(x, y)) target = kTriggerControl;
    // Both presses must hit the same target: 1000 and 1350 ms make a double click, 1000 and 1500
    // do not. Presses on empty ground are remembered too, so one in between breaks the pair.
    const bool doubleClick = hadPress_ && target == lastPressControl_ && time - lastPressTime_ <= kDoubleClickMs;
    hadPress_ = true;
    lastPressControl_ = target;
    lastPressTime_ = time;
    if (target < 0) return;

    if (target >= kTriggerControl) {
        // Each press flips the value rather than pulsing it, so presses in a row send 1, 0, 1.
        edit(kAudition, isOn(kAudition) ? 0.0f : 1.0f);
    } else if (target >= kStepsControl) {
        // The steps are the pattern only in Custom 16.
        if (choiceIndex(kPattern) == kCustom16) {
            const int32_t index = kStep1 + (target - kStepsControl);
            edit(index, isOn(index) ? 0.0f : 1.0f);
        }
    } else if (target >= kSoundsControl) {
        chooseSound(static_cast<size_t>(target - kSoundsControl));
    } else if (kControls[control].kind == ControlKind::Toggle) {
        edit(kControls[control].param, isOn(kControls[control].param) ? 0.0f : 1.0f);
    } else if (doubleClick) {
        const mpc::Parameter& parameter = model_->params[static_cast<size_t>(kControls[control].param)];
        edit(kControls[control].param, parameter.toNormalized(parameter.defaultValue));
        // Forgetting the press keeps a quick third one from counting as another double click. No
        // drag starts here, so the release that follows leaves the default alone.
        hadPress_ = false;
    } else {
        // The host hears nothing yet: this press may still turn out to be a plain click.
        drag_ = Drag{control, kControls[control].param, value(kControls[control].param), y, false, false};
        touch(drag_.param);
    }
}

void EditorView::motion(int, int y) {
    if (drag_.control < 0) return;
    if (y != drag_.startY) drag_.moved = true;
    // The value is worked out from the press point, not the last move, so rounding does not pile
    // up. From 0.5, a pointer 30 pixels higher asks for 0.5 + 30/150 = 0.7.
    if (drag_.moved) dragTo(drag_.startValue + static_cast<float>(drag_.startY - y) * kDragPerPixel);
}

void EditorView::release(int, int, unsigned button) {
    if (button != kLeftButton || drag_.control < 0) return;
    const Drag done = drag_;
    // Cleared before the host is called; readValues follows this parameter again from here on.
    drag_ = Drag{};
    if (done.begun) {
        host_.endEdit(host_.context, done.param);
    } else if (kControls[done.control].kind == ControlKind::Choice) {
        // A click without a drag takes the next choice, round to the first.
        const mpc::Parameter& parameter = model_->params[static_cast<size_t>(done.param)];
        // A range of 0 to 4 has 5 choices, so the one after 4 is 5 % 5 = 0.
        const int32_t count = static_cast<int32_t>(parameter.max - parameter.min) + 1;
        const int32_t next = (choiceIndex(done.param) + 1) % count;
        edit(done.param, parameter.toNormalized(parameter.min + static_cast<float>(next)));
    }
}

// Repaints the whole picture from back to front. It asks the host for nothing: what it shows is
// what tick and the pointer input left behind.
void EditorView::draw(Canvas& canvas) {
    canvas.fill({0, 0, kWidth, kHeight}, kBackground);
    canvas.text(8, 7, "TUNDRIX", kAccent, 2);
    canvas.text(100, 12, "KICK DRUM", kDim);
    canvas.text(8, 186, "PATTERN", kDim);
    canvas.text(8, 284, "W1 LIMITER", kDim);

    for (const Control& control : kControls) {
        const Rect& r = control.rect;
        // The ghost control has a lit colour of its own, which takes the place of the accent.
        const bool ghostLit = control.param == kGhost && isOn(kGhost);
        const bool lit = control.kind == ControlKind::Toggle && isOn(control.param);
        canvas.fill(r, ghostLit ? kGhostLit : (lit ? kAccent : kPanel));
        canvas.frame(r, control.param == lastTouched_ ? kText : kBorder);
        const uint32_t ink = lit ? kBackground : kText;
        canvas.text(r.x + 4, r.y + 4, upper(model_->params[static_cast<size_t>(control.param)].name),
                    lit ? kBackground : kDim);
        canvas.text(r.x + 4, r.y + 15, valueText(control.param), ink);
        if (control.kind != ControlKind::Toggle) {
            const Rect track{r.x + 4, r.y + r.h - 7, r.w - 8, 3};
            canvas.fill(track, kStepOff);
            bar(canvas, track, value(control.param), kAccent);
        }
    }

    // Both panels draw the same samples from the start, each up to its own frame count.
    drawWave(canvas, kWaveLong, preview_, kPreviewFrames, "500 MS");
    drawWave(canvas, kWaveShort, preview_, kWaveShortFrames, "100 MS");

    const int32_t pattern = choiceIndex(kPattern);
    const bool custom = pattern == kCustom16;
    for (int k = 0; k < kNumSteps; ++k) {
        const Rect cell = stepCell(k);
        const bool hit = patternHit(pattern, k, isOn(kStep1 + k));
        // Hits in a fixed pattern get another colour than those in Custom 16, the one pattern in
        // which press lets a step be switched.
        uint32_t fill = hit ? (custom ? kAccent : kStepFixed) : kStepOff;
        if (k == step_ && flash_ > 0) fill = kFlash;
        canvas.fill(cell, fill);
        canvas.frame(cell, kBorder);
        const std::string number = std::to_string(k + 1);
        canvas.text(cell.x + (cell.w - textWidth(number)) / 2, cell.y + 11, number, hit ? kBackground : kDim);
        canvas.fill(stepMarker(k), k == step_ ? kMarker : kBackground);
    }

    canvas.fill(kReductionMeter, kPanel);
    canvas.frame(kReductionMeter, kBorder);
    bar(canvas, {kReductionMeter.x + 4, kReductionMeter.y + 16, kReductionMeter.w - 8, 12},
        reductionDb_ / kReductionRangeDb, kReduction);
    // reductionDb_ stays within 0 to 24, so the longest text, "GAIN REDUCTION 24.0 DB", has 22
    // characters and fits.
    char reading[32];
    // Plus zero: no reduction reads 0.0, never -0.0.
    std::snprintf(reading, sizeof reading, "GAIN REDUCTION %.1f DB", static_cast<double>(reductionDb_) + 0.0);
    canvas.text(kReductionMeter.x + 4, kReductionMeter.y + 5, reading, kDim);

    canvas.fill(kKeyMeter, kPanel);
    canvas.frame(kKeyMeter, kBorder);
    // The floor of -48 dB gives an empty bar, -12 dB gives 1 - 0.25 = 0.75, and anything above 0
    // dB is held at full width by bar.
    bar(canvas, {kKeyMeter.x + 4, kKeyMeter.y + 16, kKeyMeter.w - 8, 12}, 1.0f - keyDb_ / kKeyFloorDb, kKeyColour);
    canvas.text(kKeyMeter.x + 4, kKeyMeter.y + 5, "KEY OUTPUT", kDim);

    canvas.fill(kSoundList, kPanel);
    canvas.frame(kSoundList, kBorder);
    canvas.text(kSoundList.x, kSoundList.y - 12, "FACTORY SOUNDS", kDim);
    for (size_t k = 0; k < sounds_.size(); ++k) {
        const Rect row = soundRow(static_cast<int>(k));
        // A sound is marked when every value but the Trigger's equals its own exactly, so any edit
        // to another parameter takes the mark off. Sounds with equal values are all marked.
        bool current = true;
        for (size_t i = 0; i < values_.size() && current; ++i) {
            current = static_cast<int32_t>(i) == kAudition || sounds_[k].normalized[i] == values_[i];
        }
        if (current) canvas.fill(row, kAccent);
        canvas.text(row.x + 4, row.y + 4, upper(sounds_[k].name), current ? kBackground : kText);
    }

    // A hit lights the cell of the current step; when there is no current step, step_ is below 0
    // and the pad lights instead.
    const bool padLit = flash_ > 0 && step_ < 0;
    canvas.fill(kTriggerPad, padLit ? kFlash : kPanel);
    canvas.frame(kTriggerPad, kAccent);
    canvas.text(kTriggerPad.x + (kTriggerPad.w - textWidth("TRIGGER", 2)) / 2, kTriggerPad.y + 34, "TRIGGER",
                padLit ? kBackground : kAccent, 2);

    canvas.fill(kStatusLine, kBackground);
    if (lastTouched_ >= 0) {
        canvas.text(kStatusLine.x, kStatusLine.y + 6,
                    upper(model_->params[static_cast<size_t>(lastTouched_)].name) + "  " + valueText(lastTouched_),
                    kText);
    }
    canvas.finish();
    dirty_ = false;
}

}  // namespace tundrix::editor
