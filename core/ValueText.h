#pragma once
// A parameter's value from text, by one rule with two readings.
//
// The host reading is what effString2Parameter has always answered: "On",
// "on", "Off" and "off" for a switch; a choice's exact name; otherwise a
// leading number in C notation with anything after it ignored, NaN refused
// and values beyond float range narrowed to its limits. The caller clamps.
//
// The person reading is for what people type (command lines, sound lists):
// surrounding spaces are ignored; a switch takes On or Off in any case, or 1
// or 0; a choice takes its name in any case or its position from 0; a number
// may carry the parameter's own unit after it ("62%", "-3 dB", "40 ms"), in
// any case, and nothing else. A value outside the parameter's range, a
// fraction for a whole-number parameter, infinities and NaN are refused.

#include <string>

#include "core/Parameter.h"

namespace mpc {

// False when the text gives no value; plain is then unchanged.
bool hostValueFromText(const Parameter& parameter, const char* text, float& plain);

// Empty when the text is taken, with plain set; otherwise why not, as
// "does not take \"3 ms\": it takes -40 to 6 dB".
std::string personValueFromText(const Parameter& parameter, const std::string& text, float& plain);

// What the person reading takes, in words: "-40 to 6 dB", "On or Off",
// "one of \"Kick\", \"Pulse\" (or 0 to 1)".
std::string acceptedText(const Parameter& parameter);

// Whether two texts match with ASCII letters compared regardless of case,
// the same under any locale.
bool sameIgnoringCase(const std::string& a, const std::string& b);

// The text that gives plain back through the host reading: the choice's
// name, On or Off, or the number with every digit a float needs.
std::string hostText(const Parameter& parameter, float plain);

}  // namespace mpc
