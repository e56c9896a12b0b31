// A CLAP state into the LV2 bundle and back: the same chunk bytes both ways.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include "tests/lv2/LilvHost.h"
#include "tools/host/ClapHost.h"

namespace {

using host::clap::ClapInstance;
using host::clap::ClapModule;

// Hands saved bytes from a CLAP instance to an LV2 one and back, and compares them whole. A CLAP
// state is first restored and saved again by LV2; then an LV2 plugin with a moved control does the
// saving, and a second CLAP instance loads and saves that.
TEST(ClapLv2State, ChunkGoesBothWays) {
    ClapModule module(TUNDRIX_CLAP_PATH);
    ClapInstance clap(module);
    clap.events.addParam(0, 5, -7.25);
    clap.events.addParam(0, 4, 4.0);
    clap.events.addParam(0, 20, 1.0);
    clap.flush();
    std::vector<uint8_t> state;
    ASSERT_TRUE(clap.saveState(state));

    const uint32_t chunk = lv2host::World::shared().urids().map(LV2_ATOM__Chunk);
    lv2host::Plugin lv2(48000.0);
    ASSERT_EQ(lv2.restoreChunk(state, chunk), LV2_STATE_SUCCESS);
    std::vector<uint8_t> saved;
    uint32_t type = 0;
    ASSERT_EQ(lv2.saveChunk(saved, type), LV2_STATE_SUCCESS);
    EXPECT_EQ(saved, state);

    lv2host::Plugin changed(48000.0);
    changed.control("swing") = 70.0f;
    changed.activate();
    // LV2 plugins read their control ports while running, so the new swing value needs a run
    // before the save.
    changed.run(16);
    ASSERT_EQ(changed.saveChunk(saved, type), LV2_STATE_SUCCESS);
    ClapInstance fromLv2(module);
    ASSERT_TRUE(fromLv2.loadState(saved, 17));
    std::vector<uint8_t> back;
    ASSERT_TRUE(fromLv2.saveState(back, 23));
    EXPECT_EQ(back, saved);
    EXPECT_NEAR(fromLv2.value(14), 70.0, 1e-4);
}

}  // namespace
