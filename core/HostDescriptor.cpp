// The 'MPcs' request: a JSON description of the plug-in for hosts of the mpc
// family, and bulk reading and writing of plain parameter values.

#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/Plugin.h"
#include "core/VendorRequests.h"

namespace mpc {

namespace {

// "%.9g" as the C locale writes it, whatever locale the host has set: a
// decimal comma would make the text invalid JSON.
void appendNumber(std::string& out, double value) {
    // Nine significant digits bring any finite float back exactly when parsed. The longest such
    // text, like -1.23456789e-308, has 16 characters, so the buffer cannot run out.
    char buffer[32];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    out.append(buffer, written.ptr);
}

void appendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void appendJsonString(std::string& out, const char* text, size_t length) {
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because where char is signed a UTF-8 byte above 0x7F would be negative and be
        // taken for a control character.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\' || byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
            out += escape;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
}

// Passes the stored length, so a zero byte inside the string is escaped and does not end it.
void appendJsonString(std::string& out, const std::string& text) {
    appendJsonString(out, text.data(), text.size());
}

// A null pointer is written as an empty string, so the key before it still has a value.
void appendJsonString(std::string& out, const char* text) {
    appendJsonString(out, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
}

// Float leaves the switch and shares the final return, so a value outside the enum also reads as
// "float".
const char* kindName(ParameterKind kind) {
    switch (kind) {
        case ParameterKind::Int:
            return "int";
        case ParameterKind::Bool:
            return "bool";
        case ParameterKind::Choice:
            return "choice";
        case ParameterKind::Float:
            break;
    }
    return "float";
}

// One line of JSON without white space outside strings.
void buildDescriptor(const Plugin& plugin, std::string& out) {
    // The buffer is the one this thread was given last time, so the old text has to go first.
    out.clear();
    out += "{\"sdkTools\":1,\"name\":";
    appendJsonString(out, plugin.name);
    out += ",\"vendor\":";
    appendJsonString(out, plugin.vendor);
    char idText[32];
    std::snprintf(idText, sizeof idText, ",\"uniqueId\":%u",
                  static_cast<unsigned>(static_cast<uint32_t>(plugin.uniqueId)));
    out += idText;
    out += ",\"version\":";
    appendNumber(out, plugin.version);
    out += ",\"isInstrument\":";
    appendBool(out, plugin.isInstrument);
    out += ",\"mpe\":";
    appendBool(out, plugin.mpeEnabledParam >= 0);
    out += ",\"numInputs\":";
    appendNumber(out, plugin.numInputs);
    out += ",\"numOutputs\":";
    appendNumber(out, plugin.numOutputs);
    out += ",\"params\":[";
    // The array position is the index that the bulk requests count by, so this order ties the
    // description to their values.
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        const Parameter& p = plugin.params[static_cast<size_t>(i)];
        out += i == 0 ? "{" : ",{";
        out += "\"index\":";
        appendNumber(out, i);
        out += ",\"id\":";
        appendJsonString(out, p.id);
        out += ",\"name\":";
        appendJsonString(out, p.name);
        out += ",\"unit\":";
        appendJsonString(out, p.unit);
        out += ",\"kind\":";
        appendJsonString(out, kindName(p.kind));
        out += ",\"min\":";
        appendNumber(out, p.min);
        out += ",\"max\":";
        appendNumber(out, p.max);
        out += ",\"default\":";
        appendNumber(out, p.defaultValue);
        out += ",\"skew\":";
        appendNumber(out, p.skew);
        out += ",\"log\":";
        appendBool(out, p.log);
        out += ",\"decimals\":";
        appendNumber(out, p.decimals);
        out += ",\"choices\":[";
        for (size_t c = 0; c < p.choices.size(); ++c) {
            if (c != 0) out += ',';
            appendJsonString(out, p.choices[c]);
        }
        out += "]}";
    }
    out += "],\"programs\":[";
    for (size_t k = 0; k < plugin.programs.size(); ++k) {
        out += k == 0 ? "{" : ",{";
        out += "\"name\":";
        appendJsonString(out, plugin.programs[k].name);
        out += ",\"values\":[";
        for (size_t v = 0; v < plugin.programs[k].values.size(); ++v) {
            if (v != 0) out += ',';
            appendNumber(out, plugin.programs[k].values[v]);
        }
        out += "]}";
    }
    out += "]}";
}

}  // namespace

// The layout of data depends on the request: room for one pointer, a count followed by floats, or
// room for floats alone. Zero means that nothing was done. The host lock is held throughout, as
// the per-thread buffer requires.
intptr_t Plugin::sdkToolsRequest(intptr_t request, void* data) {
    if (data == nullptr) return 0;
    const std::lock_guard<std::mutex> hold(hostLock);
    auto* bytes = static_cast<uint8_t*>(data);
    switch (request) {
        case kDescribe: {
            std::string& descriptor = descriptorJson.forThisThread();
            buildDescriptor(*this, descriptor);
            const char* text = descriptor.c_str();
            // Hands out the address, not the text. It stays good until this thread's next describe
            // request or the end of the plug-in. Copying with memcpy puts no alignment demand on
            // data.
            std::memcpy(bytes, &text, sizeof text);
            return static_cast<intptr_t>(descriptor.size());
        }
        case kSetPlainValues: {
            int32_t count;
            std::memcpy(&count, bytes, sizeof count);
            // A count that does not match exactly is refused before any value is stored, so a host
            // with a different parameter list cannot apply part of its values.
            if (count != numParameters()) return 0;
            for (int32_t i = 0; i < count; ++i) {
                float plain;
                // Values follow the four-byte count: value 3 starts at byte 16.
                std::memcpy(&plain, bytes + sizeof count + sizeof(float) * static_cast<size_t>(i), sizeof plain);
                setParameterPlain(i, plain);
            }
            // Must follow the last store. startBlock takes the request at the next block and
            // resets there, when all the new values are in place.
            requestReset();
            return count;
        }
        case kGetPlainValues:
            // No count precedes the values here, so value 3 starts at byte 12. The host must
            // provide room for numParameters() floats.
            for (int32_t i = 0; i < numParameters(); ++i) {
                const float plain = getParameterPlain(i);
                std::memcpy(bytes + sizeof(float) * static_cast<size_t>(i), &plain, sizeof plain);
            }
            return numParameters();
        default:
            return 0;
    }
}

}  // namespace mpc
