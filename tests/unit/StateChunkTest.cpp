// Saving and restoring the state chunk.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "instrument/TUNDRIX.h"
#include "tests/unit/ServicesTestPlugin.h"

namespace {

using namespace servicestest;

// at() throws past the end, so a chunk that is too short fails the test instead of being read
// beyond its bytes. Each byte is widened to unsigned before its shift, which keeps a high byte of
// 0x80 or more out of a signed int's sign bit.
uint32_t readLe32(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes.at(offset)) | (static_cast<uint32_t>(bytes.at(offset + 1)) << 8) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 16) | (static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}

// Copies the bits, so comparisons are exact: 0 and -0 differ, and a NaN equals another with the
// same bits.
uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Builds chunks by hand, little-endian, with the entry count filled in at the end.
class ChunkBuilder {
public:
    // The version is fixed at construction because entry() needs it to decide whether a normalised
    // value follows the plain one.
    explicit ChunkBuilder(uint32_t version = 2) : version_(version) {}

    ChunkBuilder& entry(const std::string& id, float plain, float normalized = 0.0f) {
        // The length is a single byte, so an id may have at most 255 bytes here. One of 256 would
        // be written with length 0 and its characters would then be read as values.
        entries_.push_back(static_cast<uint8_t>(id.size()));
        entries_.insert(entries_.end(), id.begin(), id.end());
        putU32(entries_, floatBits(plain));
        if (version_ >= 2) putU32(entries_, floatBits(normalized));
        ++count_;
        return *this;
    }
    // Places raw bytes after the entries, with no size of their own, so a test can write trailers
    // that are too short or too long. Replaces an earlier trailer or extra block.
    ChunkBuilder& trailer(std::vector<uint8_t> bytes) {
        trailer_ = std::move(bytes);
        return *this;
    }
    // Writes a well-formed extra block, its size and then its bytes: {0xaa, 0xbb} becomes 2, 0, 0,
    // 0, 0xaa, 0xbb. An empty block still leaves the four zero bytes of its size.
    ChunkBuilder& extra(const std::vector<uint8_t>& block) {
        trailer_.clear();
        putU32(trailer_, static_cast<uint32_t>(block.size()));
        trailer_.insert(trailer_.end(), block.begin(), block.end());
        return *this;
    }
    ChunkBuilder& countOverride(uint32_t count) {
        countOverride_ = count;
        // A flag of its own, so that 0 can be forced as a count too.
        hasCountOverride_ = true;
        return *this;
    }

    // Reads the parts without changing them, so the count may be set before or after the entries
    // are added.
    std::vector<uint8_t> build() const {
        std::vector<uint8_t> bytes = {'M', 'P', 'C', 'P'};
        putU32(bytes, version_);
        putU32(bytes, hasCountOverride_ ? countOverride_ : count_);
        bytes.insert(bytes.end(), entries_.begin(), entries_.end());
        bytes.insert(bytes.end(), trailer_.begin(), trailer_.end());
        return bytes;
    }

    static void putU32(std::vector<uint8_t>& out, uint32_t value) {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
    }

private:
    uint32_t version_;
    uint32_t count_ = 0;
    uint32_t countOverride_ = 0;
    bool hasCountOverride_ = false;
    std::vector<uint8_t> entries_;
    std::vector<uint8_t> trailer_;
};

// Answers 1 when the chunk was taken and 0 when it was refused.
int32_t restore(mpc::Plugin& plugin, const std::vector<uint8_t>& bytes) {
    return plugin.setChunk(bytes.data(), static_cast<intptr_t>(bytes.size()));
}

// Moves every cell away from its default to a value of its own.
void scatterValues(mpc::Plugin& plugin) {
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        // Steps of 0.291 from 0.137, wrapped below 1: index 0 gets 0.137, index 1 gets 0.428, and
        // index 3 wraps from 1.010 to about 0.010.
        plugin.setParameterNormalized(i, std::fmod(0.137f + 0.291f * static_cast<float>(i), 1.0f));
    }
}

// Walks the saved bytes field by field. A change that saving and restoring share would still pass
// a round trip, but it fails here, where the layout itself is written down.
TEST(StateChunk, LayoutIsLittleEndianWithIdsCutTo255Bytes) {
    ServicesTestPlugin plugin;
    scatterValues(plugin);
    plugin.extraToSave = {0xde, 0xad, 0xbe};
    // Taken as a copy, since getChunk returns a reference to a buffer that the second call below
    // fills again.
    const std::vector<uint8_t> chunk = plugin.getChunk();

    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "MPCP");
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + 4, chunk.begin() + 12),
              (std::vector<uint8_t>{2, 0, 0, 0, kNumTestParams, 0, 0, 0}));
    // Four bytes each of magic, version and count come before the first entry.
    size_t offset = 12;
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        const std::string& id = plugin.params[static_cast<size_t>(i)].id;
        // The 300-byte id is stored with length 255 and its first 255 bytes; the others fit whole.
        const size_t idLength = std::min<size_t>(id.size(), 255);
        ASSERT_EQ(chunk.at(offset), idLength) << i;
        EXPECT_EQ(std::string(chunk.begin() + static_cast<std::ptrdiff_t>(offset + 1),
                              chunk.begin() + static_cast<std::ptrdiff_t>(offset + 1 + idLength)),
                  id.substr(0, idLength));
        // An entry is its length byte, the id, then four bytes each of plain and normalised value.
        // An entry with the id "mix" therefore takes 1 + 3 + 8 = 12 bytes.
        offset += 1 + idLength;
        EXPECT_EQ(readLe32(chunk, offset), floatBits(plugin.getParameterPlain(i))) << i;
        EXPECT_EQ(readLe32(chunk, offset + 4), floatBits(plugin.getParameterNormalized(i))) << i;
        offset += 8;
    }
    // After the last entry comes the extra block's size, then its three bytes up to the end of the
    // chunk.
    EXPECT_EQ(readLe32(chunk, offset), 3u);
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin() + static_cast<std::ptrdiff_t>(offset + 4), chunk.end()),
              (std::vector<uint8_t>{0xde, 0xad, 0xbe}));

    // The buffer is rebuilt, not appended to, and stays the plug-in's own.
    const std::vector<uint8_t>& again = plugin.getChunk();
    EXPECT_EQ(&again, &plugin.chunkBuffer.forThisThread());
    EXPECT_EQ(again, chunk);
}

TEST(StateChunk, RoundTripIntoAFreshInstanceIsExact) {
    ServicesTestPlugin source;
    scatterValues(source);
    source.extraToSave = {9, 8, 7, 6, 5};
    const std::vector<uint8_t> chunk = source.getChunk();

    ServicesTestPlugin target;
    // Makes sure there is something to restore; with equal starting values the check after the
    // restore would prove nothing.
    ASSERT_NE(parameterBits(target), parameterBits(source));
    EXPECT_EQ(restore(target, chunk), 1);
    EXPECT_EQ(parameterBits(target), parameterBits(source));
    EXPECT_EQ(target.extraLoads, 1);
    EXPECT_EQ(target.loadedExtra, source.extraToSave);
    EXPECT_TRUE(target.resetRequested());
    // A restore reports one change per parameter, in index order and with the plain value, which
    // is how a plug-in that caches values learns of them.
    ASSERT_EQ(target.changes.size(), static_cast<size_t>(kNumTestParams));
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        EXPECT_EQ(target.changes[static_cast<size_t>(i)], (ChangeCall{i, source.getParameterPlain(i)}));
    }
}

// Entries come out of parameter order, and two of the five match nothing: an unknown id, and "mi",
// which only begins "mix". Both are skipped without refusing the chunk. The pairs agree with their
// ranges, as voices at 10 in 1 to 16 is 9 / 15 = 0.6.
TEST(StateChunk, EntriesAreMatchedByIdInAnyOrder) {
    ServicesTestPlugin plugin;
    const auto before = parameterBits(plugin);
    const auto chunk = ChunkBuilder()
                           .entry("mix", 75.0f, 0.75f)
                           .entry("nosuchparameter", 3.0f, 0.3f)
                           .entry("voices", 10.0f, 0.6f)
                           .entry("gain", 12.0f, 1.0f)
                           .entry("mi", 1.0f, 0.01f)
                           .extra({})
                           .build();
    EXPECT_EQ(restore(plugin, chunk), 1);
    EXPECT_EQ(plugin.getParameterPlain(kMix), 75.0f);
    EXPECT_EQ(plugin.getParameterPlain(kVoices), 10.0f);
    EXPECT_EQ(plugin.getParameterPlain(kGain), 12.0f);
    const auto after = parameterBits(plugin);
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        // Parameters the chunk does not mention keep their value to the bit.
        if (i == kMix || i == kVoices || i == kGain) continue;
        EXPECT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << i;
    }
    // Three changes for five entries: the skipped ones are not reported.
    EXPECT_EQ(plugin.changes.size(), 3u);
    // The extra size is zero, so loadExtraState is not called at all.
    EXPECT_EQ(plugin.extraLoads, 0);
}

TEST(StateChunk, AnyFormatVersionIsRead) {
    struct Case {
        uint32_t version;
        std::vector<uint8_t> trailer;
    };
    // Versions 0 and 1 have entries with a plain value alone; from 2 upwards, even at the largest
    // number, entries are read in the layout of version 2. The six-byte trailer holds a size of 2
    // and two bytes, the only case with something to load.
    const std::vector<Case> cases = {{0, {}}, {1, {}}, {1, {0, 0, 0, 0}}, {1, {2, 0, 0, 0, 0x11, 0x22}},
                                     {2, {}}, {3, {}}, {0xffffffffu, {}}};
    for (const Case& c : cases) {
        ServicesTestPlugin plugin;
        const auto chunk =
            ChunkBuilder(c.version).entry("mix", 20.0f, 0.20001f).entry("zone", 1.0f, 1.0f).trailer(c.trailer).build();
        EXPECT_EQ(restore(plugin, chunk), 1) << c.version;
        // Below version 2 there are no normalised values, so the plain ones are used.
        EXPECT_EQ(plugin.getParameterNormalized(kMix), c.version >= 2 ? 0.20001f : 0.2f) << c.version;
        EXPECT_EQ(plugin.getParameterPlain(kZone), 1.0f) << c.version;
        EXPECT_EQ(plugin.extraLoads, c.trailer.size() > 4 ? 1 : 0) << c.version;
        EXPECT_TRUE(plugin.resetRequested());
    }
}

// The normalised value is converted to plain and compared with the stored plain one. At plain 10,
// 0.10001 gives 10.001, which is 0.001 off and within 0.0011, while 0.10002 gives 10.002 and is
// dropped for 10 / 100. A plain value out of range is clamped, so 500 ends at 1. A plain NaN
// leaves the parameter at its default of 0.5.
TEST(StateChunk, NormalisedValueIsUsedOnlyWhenInRangeAndConsistent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float plain;
        float normalized;
        float expectedCell;
    };
    // "mix" runs linearly from 0 to 100; the tolerance at plain 10 is 0.0011.
    const std::vector<Case> cases = {
        {"consistent", 10.0f, 0.10001f, 0.10001f},
        {"just outside the tolerance", 10.0f, 0.10002f, 0.1f},
        {"half a unit away", 10.0f, 0.105f, 0.1f},
        {"above one", 30.0f, 1.5f, 0.3f},
        {"below zero", 30.0f, -0.5f, 0.3f},
        {"normalised NaN", 30.0f, nan, 0.3f},
        {"plain out of range", 500.0f, 0.7f, 1.0f},
        {"plain NaN keeps the value", nan, 0.4f, 0.5f},
        // toPlain exactly the single-precision tolerance away is still consistent; one step
        // further is not, and the plain value gives 15.222 / 100 = 0x1.37bf1ep-3 instead.
        {"on the tolerance above", 15.222f, 0x1.37c7ap-3f, 0x1.37c7ap-3f},
        {"one step past it above", 15.222f, 0x1.37c7a2p-3f, 0x1.37bf1ep-3f},
        {"on the tolerance below", 15.222f, 0x1.37b69ep-3f, 0x1.37b69ep-3f},
        {"one step past it below", 15.222f, 0x1.37b69cp-3f, 0x1.37bf1ep-3f},
        {"on the tolerance at plain 0", 0.0f, 0x1.0c6f7ap-20f, 0x1.0c6f7ap-20f},
        {"one step past it at plain 0", 0.0f, 0x1.0c6f7cp-20f, 0.0f},
    };
    // A new plug-in for each case, so that 0.5 is the value a skipped entry leaves behind.
    for (const Case& c : cases) {
        ServicesTestPlugin plugin;
        EXPECT_EQ(restore(plugin, ChunkBuilder().entry("mix", c.plain, c.normalized).build()), 1) << c.what;
        EXPECT_EQ(plugin.getParameterNormalized(kMix), c.expectedCell) << c.what;
        EXPECT_FALSE(std::isnan(plugin.getParameterNormalized(kMix))) << c.what;
    }
}

// A refusal must come before the first value is written: a chunk damaged near its end may not
// leave the entries ahead of the damage applied.
TEST(StateChunk, DamagedChunksAreRefusedWhole) {
    ServicesTestPlugin source;
    scatterValues(source);
    source.extraToSave = {1, 2, 3};
    const std::vector<uint8_t> chunk = source.getChunk();
    // Counted back from the end: three extra bytes, with the four bytes of their size before them.
    const size_t extraSizeAt = chunk.size() - 3 - 4;

    // Starts from a fresh plug-in and checks that a refusal leaves no trace: same values, no
    // change reported, no extra state loaded and no reset requested.
    auto expectRefused = [](const void* data, intptr_t size, const std::string& what) {
        ServicesTestPlugin plugin;
        const auto before = parameterBits(plugin);
        EXPECT_EQ(plugin.setChunk(data, size), 0) << what;
        EXPECT_EQ(parameterBits(plugin), before) << what;
        EXPECT_TRUE(plugin.changes.empty()) << what;
        EXPECT_EQ(plugin.extraLoads, 0) << what;
        EXPECT_FALSE(plugin.resetRequested()) << what;
    };

    expectRefused(nullptr, 100, "null data");
    expectRefused(chunk.data(), -1, "negative size");
    expectRefused(chunk.data(), std::numeric_limits<intptr_t>::min(), "most negative size");
    for (size_t byte = 0; byte < 4; ++byte) {
        std::vector<uint8_t> foreign = chunk;
        // Flips the case of one magic letter, such as M to m, so each of the four is shown to
        // matter.
        foreign[byte] ^= 0x20;
        expectRefused(foreign.data(), static_cast<intptr_t>(foreign.size()), "magic byte " + std::to_string(byte));
    }
    // Every cut: inside the header or an entry, or through an extra block that no longer fits.
    for (size_t length = 0; length < chunk.size(); ++length) {
        // These cuts keep the entries whole and leave zero to three bytes of the size field, which
        // counts as having no extra block. One byte more completes the size, which then promises
        // three bytes that are not there, and the chunk is refused again.
        const bool acceptable = length >= extraSizeAt && length < extraSizeAt + 4;
        if (acceptable) continue;
        expectRefused(chunk.data(), static_cast<intptr_t>(length), "cut at " + std::to_string(length));
    }
    std::vector<uint8_t> oversized = chunk;
    oversized[extraSizeAt] = 4;
    expectRefused(oversized.data(), static_cast<intptr_t>(oversized.size()), "extra size one too large");
    // The size is now 0xff000004, so a check that adds it to an offset in 32 bits could wrap
    // around.
    oversized[extraSizeAt + 3] = 0xff;
    expectRefused(oversized.data(), static_cast<intptr_t>(oversized.size()), "huge extra size");

    // The entries themselves are sound; reading the third one the header promises would run past
    // the end.
    const auto promisesThree = ChunkBuilder().entry("mix", 10.0f, 0.1f).entry("gain", 0.0f).countOverride(3).build();
    expectRefused(promisesThree.data(), static_cast<intptr_t>(promisesThree.size()), "count 3, two entries");
    const auto promisesMany = ChunkBuilder().entry("mix", 10.0f, 0.1f).countOverride(0xffffffffu).extra({}).build();
    expectRefused(promisesMany.data(), static_cast<intptr_t>(promisesMany.size()), "count 2^32-1");
    const auto plainOnly = ChunkBuilder(1).entry("mix", 10.0f).countOverride(1).build();
    std::vector<uint8_t> asVersion2 = plainOnly;
    // Byte 4 is the lowest of the version. The entry has 1 + 3 + 4 = 8 bytes after the header,
    // while version 2 needs 12 for the same id.
    asVersion2[4] = 2;
    expectRefused(asVersion2.data(), static_cast<intptr_t>(asVersion2.size()), "version 2 entry without normalised");
}

// Fewer than four bytes cannot hold a size and are ignored, as are bytes left over after the
// block. Together with the cuts above this sets the limit: a trailer is an error only when it has
// a full size field that claims more than follows.
TEST(StateChunk, ShortOrEmptyTrailersAreNotErrors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> trailer;
        std::vector<uint8_t> loaded;
    };
    const std::vector<Case> cases = {
        {"no trailer", {}, {}},
        {"three stray bytes", {7, 7, 7}, {}},
        {"zero extra size", {0, 0, 0, 0}, {}},
        {"zero extra size and surplus", {0, 0, 0, 0, 5, 5}, {}},
        {"block that fits exactly", {2, 0, 0, 0, 0xaa, 0xbb}, {0xaa, 0xbb}},
        {"block with surplus after it", {2, 0, 0, 0, 0xaa, 0xbb, 0xcc}, {0xaa, 0xbb}},
    };
    for (const Case& c : cases) {
        ServicesTestPlugin plugin;
        EXPECT_EQ(restore(plugin, ChunkBuilder().entry("mix", 10.0f, 0.1f).trailer(c.trailer).build()), 1) << c.what;
        EXPECT_EQ(plugin.getParameterPlain(kMix), 10.0f) << c.what;
        // With nothing to load the hook is not called, rather than called with an empty block.
        EXPECT_EQ(plugin.extraLoads, c.loaded.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(plugin.loadedExtra, c.loaded) << c.what;
        EXPECT_TRUE(plugin.resetRequested()) << c.what;
    }
}

// The chunk is placed one, two and three bytes into the storage, because a host may pass any
// address. Multi-byte fields therefore have to be read bytewise or copied out.
TEST(StateChunk, ReadsHostBytesAtAnyAlignment) {
    ServicesTestPlugin source;
    scatterValues(source);
    source.extraToSave = {4, 5};
    const std::vector<uint8_t> chunk = source.getChunk();
    for (size_t shift = 1; shift < 4; ++shift) {
        std::vector<uint8_t> storage(chunk.size() + shift);
        std::memcpy(storage.data() + shift, chunk.data(), chunk.size());
        ServicesTestPlugin target;
        EXPECT_EQ(target.setChunk(storage.data() + shift, static_cast<intptr_t>(chunk.size())), 1);
        EXPECT_EQ(parameterBits(target), parameterBits(source)) << shift;
        EXPECT_EQ(target.loadedExtra, source.extraToSave);
    }
}

TEST(StateChunk, KeepGroupsSurviveARestore) {
    ServicesTestPlugin source;
    scatterValues(source);
    source.setParameterPlain(kKeepMpe, 0.0f);
    const std::vector<uint8_t> chunk = source.getChunk();

    ServicesTestPlugin target;
    // Keep Tone stays off in the target, so only group 1 is held. kVoices, in both groups, is kept
    // because one active group is enough, while kMode, in group 2 alone, follows the chunk. The
    // switch itself is in no group and takes the chunk's 0.
    target.setParameterPlain(kKeepMpe, 1.0f);
    const auto before = parameterBits(target);
    EXPECT_EQ(restore(target, chunk), 1);
    const auto after = parameterBits(target);
    const auto wanted = parameterBits(source);
    for (int32_t i = 0; i < kNumTestParams; ++i) {
        // The mask is taken before the chunk switches keep group 1 off at index 1.
        const bool kept = i == kVoices || (i >= kMpeOn && i <= kBend);
        EXPECT_EQ(after[static_cast<size_t>(i)], kept ? before[static_cast<size_t>(i)] : wanted[static_cast<size_t>(i)])
            << i;
    }
}

// Three ids made of the same letter: one of 254 bytes, and two of 257 that differ only after byte
// 255. Cut to 255 bytes for a chunk, the last two look the same.
class LongIdPlugin : public mpc::Plugin {
public:
    LongIdPlugin() {
        for (const std::string& id :
             {std::string(254, 'x'), std::string(255, 'x') + "-a", std::string(255, 'x') + "-b"}) {
            addParameter(makeParameter(mpc::ParameterKind::Float, id, id, "", 0.0f, 1.0f, 0.5f));
        }
    }
    void process(const mpc::ProcessContext&) override {}
};

// An entry with a full 255-byte id may be a cut one, so it also matches a longer id that begins
// with it. Both long ids qualify here and the one added first wins; the 254-byte id does not.
TEST(StateChunk, A255ByteIdMatchesTheFirstLongerIdItBegins) {
    {
        LongIdPlugin plugin;
        EXPECT_EQ(restore(plugin, ChunkBuilder().entry(std::string(255, 'x'), 0.25f, 0.25f).build()), 1);
        EXPECT_EQ(plugin.getParameterNormalized(0), 0.5f);
        EXPECT_EQ(plugin.getParameterNormalized(1), 0.25f);
        EXPECT_EQ(plugin.getParameterNormalized(2), 0.5f);
    }
    {
        LongIdPlugin plugin;
        // One byte below the limit the id cannot have been cut, so it goes to the exact match and
        // leaves the two longer ids alone.
        EXPECT_EQ(restore(plugin, ChunkBuilder().entry(std::string(254, 'x'), 0.75f, 0.75f).build()), 1);
        EXPECT_EQ(plugin.getParameterNormalized(0), 0.75f);
        EXPECT_EQ(plugin.getParameterNormalized(1), 0.5f);
    }
    {
        LongIdPlugin plugin;  // a shorter id is matched exactly, never as a prefix
        EXPECT_EQ(restore(plugin, ChunkBuilder().entry(std::string(253, 'x'), 0.75f, 0.75f).build()), 1);
        // The entry matches nothing, yet the restore still answers 1, and the values equal those
        // of a new instance.
        EXPECT_EQ(parameterBits(plugin), parameterBits(LongIdPlugin()));
    }
    ServicesTestPlugin source;  // its 300-byte id survives a save and a restore
    source.setParameterNormalized(kLongId, 0.125f);
    ServicesTestPlugin target;
    EXPECT_EQ(restore(target, source.getChunk()), 1);
    // The saved id holds 255 of the 300 bytes, and the target finds its parameter by that
    // beginning.
    EXPECT_EQ(target.getParameterNormalized(kLongId), 0.125f);
}

TEST(StateChunk, TundrixChunkIs487BytesAndRoundTripsExactly) {
    tundrix::TUNDRIX source;
    scatterValues(source);
    const std::vector<uint8_t> chunk = source.getChunk();
    // The header takes 12 bytes, the 32 entries 32 * 9 = 288 without their ids, and the extra size
    // 4, which leaves 183 for the ids. Renaming, adding or removing a parameter can change the
    // sum, and with it which saved chunks still match.
    ASSERT_EQ(chunk.size(), 487u) << "the ids and values of the instrument's 32 parameters as this test lists them";
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "MPCP");
    EXPECT_EQ(readLe32(chunk, 4), 2u);
    EXPECT_EQ(readLe32(chunk, 8), 32u) << "the instrument's parameter count as this test lists it";
    // The last four bytes are the extra size; zero means the instrument saves no extra state.
    EXPECT_EQ(readLe32(chunk, 483), 0u);

    tundrix::TUNDRIX target;
    EXPECT_EQ(restore(target, chunk), 1);
    EXPECT_EQ(parameterBits(target), parameterBits(source));
    EXPECT_TRUE(target.resetRequested());
}

TEST(StateChunk, TundrixIgnoresTruncatedAndForeignChunks) {
    tundrix::TUNDRIX source;
    scatterValues(source);
    const std::vector<uint8_t> chunk = source.getChunk();
    std::vector<uint8_t> foreign = chunk;
    std::memcpy(foreign.data(), "CcnK", 4);

    // The cut at 480 falls inside the last entry, whose final byte is at 482. The foreign chunk
    // keeps its length and contents and differs in the magic alone, here the one that VST 2 preset
    // and bank files begin with. Eleven bytes are one short of a header.
    for (const auto& bytes : {std::vector<uint8_t>(chunk.begin(), chunk.begin() + 480), foreign,
                              std::vector<uint8_t>(chunk.begin(), chunk.begin() + 11)}) {
        tundrix::TUNDRIX target;
        const auto before = parameterBits(target);
        EXPECT_EQ(restore(target, bytes), 0) << bytes.size();
        EXPECT_EQ(parameterBits(target), before);
        // A refused chunk must not interrupt what the instrument is playing with a reset.
        EXPECT_FALSE(target.resetRequested());
    }
}

}  // namespace
