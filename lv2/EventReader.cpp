// The properties of a time:Position object.

#include "lv2/EventReader.h"

namespace mpc::lv2 {

namespace {

// Widens a float, double, int or long atom to double. Type ids are known only at run time, hence
// comparisons and not a switch. The value is copied with memcpy because data is a plain byte
// pointer with no alignment promise. On false, out is unchanged.
bool readNumber(const uint8_t* data, const LV2_Atom& atom, const Uris& uris, double& out) {
    if (atom.type == uris.atomFloat && atom.size >= sizeof(float)) {
        float value;
        std::memcpy(&value, data, sizeof value);
        out = value;
    } else if (atom.type == uris.atomDouble && atom.size >= sizeof(double)) {
        std::memcpy(&out, data, sizeof out);
    } else if (atom.type == uris.atomInt && atom.size >= sizeof(int32_t)) {
        int32_t value;
        std::memcpy(&value, data, sizeof value);
        out = value;
    } else if (atom.type == uris.atomLong && atom.size >= sizeof(int64_t)) {
        int64_t value;
        std::memcpy(&value, data, sizeof value);
        out = static_cast<double>(value);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Fields of out whose property is absent keep their earlier values, so the caller decides the
// starting state. If a key occurs twice, the later value wins.
void readPosition(const uint8_t* properties, uint32_t size, const Uris& uris, PositionUpdate& out) {
    constexpr uint32_t kPropertyHeader = sizeof(LV2_Atom_Property_Body);
    while (size >= kPropertyHeader) {
        LV2_Atom_Property_Body property;
        std::memcpy(&property, properties, sizeof property);
        // The loop condition keeps this subtraction from wrapping; adding the header to an
        // untrusted value size instead could overflow.
        if (property.value.size > size - kPropertyHeader) return;
        const uint8_t* data = properties + kPropertyHeader;
        double value = 0.0;
        if (readNumber(data, property.value, uris, value)) {
            const LV2_URID key = property.key;
            if (key == uris.timeFrame) {
                out.hasFrame = true, out.frame = value;
            } else if (key == uris.timeSpeed) {
                out.hasSpeed = true, out.speed = value;
            } else if (key == uris.timeBar) {
                out.hasBar = true, out.bar = value;
            } else if (key == uris.timeBarBeat) {
                out.hasBarBeat = true, out.barBeat = value;
            } else if (key == uris.timeBeat) {
                out.hasBeat = true, out.beat = value;
            } else if (key == uris.timeBeatsPerBar) {
                out.hasBeatsPerBar = true, out.beatsPerBar = value;
            } else if (key == uris.timeBeatUnit) {
                out.hasBeatUnit = true, out.beatUnit = value;
            } else if (key == uris.timeBeatsPerMinute) {
                out.hasBeatsPerMinute = true, out.beatsPerMinute = value;
            }
        }
        // Properties start on 8-byte boundaries. With the 16-byte header, a 4-byte float takes 16
        // + 4 + 7 = 27, rounded down to 24.
        const uint32_t step = (kPropertyHeader + property.value.size + 7u) & ~7u;
        // The last property may lack its padding: with 20 bytes left and a step of 24, subtracting
        // would wrap size around.
        if (step >= size) return;
        properties += step;
        size -= step;
    }
}

}  // namespace mpc::lv2
