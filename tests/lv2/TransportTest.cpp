// The adapter's reading of time:Position and MIDI atoms, and the transport it
// builds from them, without a host.

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>

#include <map>
#include <string>
#include <vector>

#include "core/HostTransport.h"
#include "lv2/EventReader.h"

namespace {

using mpc::HostTransport;
using mpc::lv2::PositionUpdate;

// Checks two halves of the adapter separately. The HostTransport tests fill a PositionUpdate by
// hand, apply it to a transport, advance that by frames and read the result back through a
// ProcessContext. The Atoms tests forge a sequence of events into a buffer and let readSequence
// walk it, with readPosition turning the properties of a position into a PositionUpdate. At this
// rate and 120 BPM a quarter note lasts 24000 frames, which the expected positions rest on.
constexpr double kRate = 48000.0;

// The transport's own beats per bar go into the conversion, because an update may give a bar
// without saying how long a bar is.
void apply(HostTransport& transport, const PositionUpdate& update) {
    transport.apply(hostPositionOf(update, transport.beatsPerBar()), kRate);
}

mpc::ProcessContext contextOf(const HostTransport& transport) {
    mpc::ProcessContext context{};
    transport.fill(context, kRate);
    return context;
}

TEST(HostTransport, PositionsBecomeQuarterNotes) {
    auto update = [](auto set) {
        PositionUpdate u;
        u.hasSpeed = true, u.speed = 1.0;
        set(u);
        return u;
    };
    const struct {
        const char* what;
        PositionUpdate update;
        double ppq;
        double tempo;
    } cases[] = {
        {"bar and beat in 3/8", update([](PositionUpdate& u) {
             // Two bars of 3 and 1.5 beats are 7.5 eighths, so 7.5 * 4 / 8 = 3.75 quarter notes;
             // 180 eighths a minute are 90 quarters.
             u.hasBar = u.hasBarBeat = u.hasBeatsPerBar = u.hasBeatUnit = u.hasBeatsPerMinute = true;
             u.bar = 2, u.barBeat = 1.5, u.beatsPerBar = 3, u.beatUnit = 8, u.beatsPerMinute = 180;
         }),
         3.75, 90.0},
        {"running beat before bar and beat", update([](PositionUpdate& u) {
             // The running beat wins over bar 100: 6 half notes are 12 quarters. With no tempo
             // sent, 120 holds.
             u.hasBeat = u.hasBar = u.hasBarBeat = u.hasBeatUnit = true;
             u.beat = 6.0, u.bar = 100, u.barBeat = 0, u.beatUnit = 2;
         }),
         12.0, 120.0},
        {"a bar before the first", update([](PositionUpdate& u) {
             // -1 * 4 + 3.5 = -0.5: a position before the song's start stays negative. Without a
             // beat unit the beats count as quarters.
             u.hasBar = u.hasBarBeat = u.hasBeatsPerBar = true;
             u.bar = -1, u.barBeat = 3.5, u.beatsPerBar = 4;
         }),
         -0.5, 120.0},
    };
    for (const auto& c : cases) {
        HostTransport transport;
        apply(transport, c.update);
        const mpc::ProcessContext context = contextOf(transport);
        EXPECT_TRUE(context.hasTransport && context.playing && context.ppqValid) << c.what;
        EXPECT_EQ(context.ppqPosition, c.ppq) << c.what;
        EXPECT_EQ(context.tempo, c.tempo) << c.what;
    }
}

TEST(HostTransport, NothingIsKnownBeforeTheFirstPosition) {
    const mpc::ProcessContext context = contextOf(HostTransport());
    EXPECT_FALSE(context.hasTransport || context.playing || context.tempoValid || context.ppqValid);
    EXPECT_EQ(context.tempo, 120.0);
}

TEST(HostTransport, FramesAdvanceThePositionAtTheSpeedOfTheirTime) {
    HostTransport transport;
    PositionUpdate start;
    start.hasSpeed = start.hasBeat = start.hasBeatsPerMinute = start.hasFrame = true;
    start.speed = 1.0, start.beat = 1.0, start.beatsPerMinute = 120.0, start.frame = 1000.0;
    apply(transport, start);
    // One second at 120 BPM is 2 quarter notes, so beat 1 becomes 3.
    transport.advance(48000);
    EXPECT_EQ(contextOf(transport).ppqPosition, 3.0);

    // A speed alone keeps the position and changes how it moves on.
    PositionUpdate half;
    half.hasSpeed = true, half.speed = 0.5;
    apply(transport, half);
    EXPECT_EQ(contextOf(transport).ppqPosition, 3.0);
    // The context's tempo is the host's times the speed, 120 * 0.5 = 60, so the next second moves
    // the position by one quarter note, from 3 to 4.
    EXPECT_EQ(contextOf(transport).tempo, 60.0);
    transport.advance(48000);
    EXPECT_EQ(contextOf(transport).ppqPosition, 4.0);

    PositionUpdate stop;
    stop.hasSpeed = true, stop.speed = 0.0;
    apply(transport, stop);
    transport.advance(48000);
    const mpc::ProcessContext stopped = contextOf(transport);
    EXPECT_FALSE(stopped.playing);
    EXPECT_EQ(stopped.ppqPosition, 4.0);
    // At speed 0 the tempo is not scaled down to 0 but given as the host's 120, which shows that
    // the half speed before did not change the stored tempo.
    EXPECT_EQ(stopped.tempo, 120.0);
}

// The constructor opens the sequence, a test adds its events in order, and read() closes it and
// collects what the reader reports. The URID map keeps a pointer to the fixture and the forge one
// into buffer, so neither may move or be resized while they are in use.
class Atoms : public ::testing::Test {
protected:
    Atoms() : buffer(512) {
        mapData = {this, [](LV2_URID_Map_Handle h, const char* uri) {
                       auto& ids = static_cast<Atoms*>(h)->ids;
                       return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
                   }};
        uris = mpc::lv2::Uris::map(mapData, "urn:test#state");
        lv2_atom_forge_init(&forge, &mapData);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(buffer.data()), buffer.size() * 8);
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    }

    struct Seen {
        std::vector<int64_t> midiFrames;
        std::vector<std::vector<uint8_t>> midi;
        std::vector<int64_t> positionFrames;
        std::vector<PositionUpdate> positions;
    };

    // To be called once, after the last event, since it pops the sequence's frame off the forge.
    Seen read() {
        lv2_atom_forge_pop(&forge, &sequence);
        Seen seen;
        mpc::lv2::readSequence(
            buffer.data(), uris,
            [&](int64_t frame, const uint8_t* bytes, uint32_t size) {
                seen.midiFrames.push_back(frame);
                // Copied, because bytes points at the event in the sequence and not at storage of
                // its own.
                seen.midi.emplace_back(bytes, bytes + size);
            },
            [&](int64_t frame, const uint8_t* properties, uint32_t size) {
                PositionUpdate update;
                mpc::lv2::readPosition(properties, size, uris, update);
                seen.positionFrames.push_back(frame);
                seen.positions.push_back(update);
                return true;
            });
        return seen;
    }

    void midi(int64_t frame, std::vector<uint8_t> bytes) {
        lv2_atom_forge_frame_time(&forge, frame);
        lv2_atom_forge_atom(&forge, static_cast<uint32_t>(bytes.size()), uris.midiEvent);
        // The write pads the body to 8 bytes, so a message of 3 bytes takes 24 in all: 8 of time
        // stamp, 8 of atom header and 8 of body.
        lv2_atom_forge_write(&forge, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map mapData;
    mpc::lv2::Uris uris;
    // 64-bit elements give the atoms the 8-byte alignment they need; 512 of them are 4096 bytes.
    std::vector<uint64_t> buffer;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequence;
};

TEST_F(Atoms, NumbersOfEveryTypeAndBlankObjectsAreRead) {
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&forge, 7);
    lv2_atom_forge_object(&forge, &object, 0, uris.timePosition);
    lv2_atom_forge_key(&forge, uris.timeSpeed);
    lv2_atom_forge_float(&forge, 1.0f);
    lv2_atom_forge_key(&forge, uris.timeBeat);
    lv2_atom_forge_double(&forge, 2.25);
    lv2_atom_forge_key(&forge, uris.timeBeatUnit);
    lv2_atom_forge_int(&forge, 8);
    lv2_atom_forge_key(&forge, uris.timeFrame);
    // Too large for 32 bits, yet exact in the double that the update keeps it in.
    lv2_atom_forge_long(&forge, 5000000000LL);
    lv2_atom_forge_pop(&forge, &object);
    midi(9, {0x90, 36, 100});
    // An older host's blank object, and an object of another kind.
    lv2_atom_forge_frame_time(&forge, 9);
    lv2_atom_forge_object(&forge, &object, 0, uris.timePosition);
    // The forge writes a plain object, so its type is changed in place afterwards; the properties
    // that follow are laid out the same way.
    reinterpret_cast<LV2_Atom*>(lv2_atom_forge_deref(&forge, object.ref))->type = uris.atomBlank;
    lv2_atom_forge_key(&forge, uris.timeBeatsPerMinute);
    lv2_atom_forge_float(&forge, 99.0f);
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_frame_time(&forge, 10);
    // Carries a speed but is no time:Position, so it must not appear among the positions, and the
    // MIDI event after it must still be read.
    lv2_atom_forge_object(&forge, &object, 0, uris.atomChunk);
    lv2_atom_forge_key(&forge, uris.timeSpeed);
    lv2_atom_forge_float(&forge, 0.0f);
    lv2_atom_forge_pop(&forge, &object);
    midi(12, {0xF8});

    const Seen seen = read();
    ASSERT_EQ(seen.positions.size(), 2u);
    EXPECT_EQ(seen.positionFrames, (std::vector<int64_t>{7, 9}));
    const PositionUpdate& p = seen.positions[0];
    EXPECT_TRUE(p.hasSpeed && p.hasBeat && p.hasBeatUnit && p.hasFrame);
    EXPECT_FALSE(p.hasBar || p.hasBarBeat || p.hasBeatsPerBar || p.hasBeatsPerMinute);
    EXPECT_EQ(p.speed, 1.0);
    EXPECT_EQ(p.beat, 2.25);
    EXPECT_EQ(p.beatUnit, 8.0);
    EXPECT_EQ(p.frame, 5000000000.0);
    EXPECT_TRUE(seen.positions[1].hasBeatsPerMinute);
    EXPECT_EQ(seen.positions[1].beatsPerMinute, 99.0);
    EXPECT_EQ(seen.midiFrames, (std::vector<int64_t>{9, 12}));
    EXPECT_EQ(seen.midi, (std::vector<std::vector<uint8_t>>{{0x90, 36, 100}, {0xF8}}));
}

TEST_F(Atoms, ASequenceThatClaimsMoreThanItsEventsEndsTheWalk) {
    midi(0, {0x90, 36, 100});
    midi(1, {0x80, 36, 0});
    lv2_atom_forge_pop(&forge, &sequence);
    LV2_Atom* header = reinterpret_cast<LV2_Atom*>(buffer.data());
    // The second event's body claims bytes beyond the sequence.
    const uint32_t second = sizeof(LV2_Atom) + sizeof(LV2_Atom_Sequence_Body) + 24;
    // The second event starts at byte 8 + 8 + 24 = 40, and its atom header follows the 8-byte time
    // stamp, at 48. The whole sequence is 64 bytes long, while a body of 4000 would end at 4056:
    // beyond the sequence but still inside the buffer, so only the sequence's own size can tell
    // the reader to stop.
    reinterpret_cast<LV2_Atom*>(reinterpret_cast<uint8_t*>(buffer.data()) + second + 8)->size = 4000;
    int events = 0;
    mpc::lv2::readSequence(
        header, uris, [&](int64_t, const uint8_t*, uint32_t) { ++events; },
        [](int64_t, const uint8_t*, uint32_t) { return true; });
    EXPECT_EQ(events, 1);
}

}  // namespace
