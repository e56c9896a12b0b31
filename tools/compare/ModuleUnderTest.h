#pragma once
// A module under test, whatever its plug-in format: a loaded module makes
// instances, and an instance takes what a host asks of it. The sessions and
// the pair speak only these records and calls, so that modules of two
// formats can be compared; each format translates them to its own calls.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compare {

// What the host says of its transport for one block. The optional fields are
// drawn as bits of a 14-bit number; their places keep every seed's sessions.
constexpr int32_t kPositionField = 1 << 9;
constexpr int32_t kTempoField = 1 << 10;
constexpr int32_t kTimeSignatureField = 1 << 13;  // always 4/4
constexpr int32_t kAllTransportFields = kPositionField | kTempoField | kTimeSignatureField;

struct Transport {
    bool playing = false;
    bool changed = true;
    double tempo = 120.0;
    double ppq = 0.0;
    double samplePos = 0.0;
    int32_t fields = 0;  // which of the optional fields the host fills
};

// A short MIDI message at a frame of the next block.
struct MidiEvent {
    int32_t frame = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// What a request returned. The two modules' answers are compared, so every
// format gives the VST 2.4 dispatcher's results (1 for a text taken, 0 for
// one refused, and so on), whatever its own calls return.
using Answer = int64_t;

// sendMidi's answer when the instance's format cannot say what the events
// mean: a VST 3 host cannot tell the plug-in whether a note-on or a
// controller 120 or 123 at the same frame comes first. The session ends
// there, its blocks so far compared.
constexpr Answer kNotExpressible = -2;

class InstanceUnderTest {
public:
    virtual ~InstanceUnderTest() = default;

    // Called once both instances of a pair exist, before any other request.
    virtual void open() = 0;
    virtual int32_t parameterCount() const = 0;
    virtual int32_t outputCount() const = 0;

    // Parameters by index, normalised to 0..1; text as a user types it.
    virtual void setParameter(int32_t index, float value) = 0;
    virtual float parameter(int32_t index) = 0;
    virtual Answer setParameterText(int32_t index, const std::string& text) = 0;
    // Every parameter's plain value, and a write of them all at once (which
    // also resets the instance).
    virtual std::vector<float> plainValues() = 0;
    virtual Answer writePlainValues(const std::vector<float>& values) = 0;

    // The whole state as bytes; empty when the instance gives none.
    virtual std::vector<uint8_t> saveState() = 0;
    virtual Answer restoreState(const std::vector<uint8_t>& bytes) = 0;
    virtual Answer selectProgram(int32_t program) = 0;

    // Set-up: rate and largest block only while inactive.
    virtual Answer setSampleRate(double rate) = 0;
    virtual Answer setBlockSize(int32_t frames) = 0;
    virtual Answer setActive(bool active) = 0;

    // The MIDI of the next block, then the block: outputs holds outputCount()
    // channels, some of them null; time is null when the host withholds it.
    virtual Answer sendMidi(const std::vector<MidiEvent>& events) = 0;
    virtual void process(float* const* outputs, int32_t frames, const Transport* time, double rate) = 0;
    // What the last block told the host of its outputs that their samples
    // belie (a channel flagged silent that is not); empty when nothing.
    virtual std::string falseClaim(float* const* /*outputs*/, int32_t /*frames*/) const { return {}; }
    // Whether the instance plays to this transport as the VST 2.4 module
    // does; a session whose next block it would not ends there, as for
    // kNotExpressible.
    virtual bool followsAsVst2(const Transport*) const { return true; }
};

class ModuleUnderTest {
public:
    virtual ~ModuleUnderTest() = default;
    virtual const std::string& path() const = 0;
    // A new instance; null when the module refuses one.
    virtual std::unique_ptr<InstanceUnderTest> instantiate() const = 0;
};

// The module at path, of whichever format it is; throws std::runtime_error
// with the reason when it cannot be loaded.
std::unique_ptr<ModuleUnderTest> openModule(const std::string& path);

}  // namespace compare
