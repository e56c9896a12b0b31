#pragma once
// One random host session played through a module pair: set-up, then blocks
// with what a host may do between them (parameter changes by value and by
// text, transport moves, states saved and restored, bulk writes, restarts,
// long silences), each compared as it happens. Session K of seed S is the
// same on every machine and in every run.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/compare/ModulePair.h"
#include "tools/compare/ModuleUnderTest.h"
#include "tools/compare/Random.h"

namespace compare {

// The seed of session number session of a run with the given seed.
uint64_t sessionSeed(uint64_t seed, uint64_t session);

struct SessionResult {
    bool same = true;
    int64_t block = -1;  // where the first difference came
    int64_t frames = 0;  // rendered by each module
    std::string what;
};

class Session {
public:
    // verbose prints what the session does, block by block.
    Session(uint64_t seed, ModulePair& pair, bool verbose) : random(seed), pair(pair), verbose(verbose) {}

    SessionResult run();

private:
    SessionResult fail(SessionResult& result);
    void note(const char* format, double a = 0.0, double b = 0.0);
    bool setUp();
    double randomTempo();
    std::string randomText();
    float randomNormalized();
    bool changeParameter(bool mayTrigger = true);
    bool betweenBlocks();
    std::vector<MidiEvent> randomMidi(int32_t frames);
    bool renderBlock();

    Random random;
    ModulePair& pair;
    bool verbose;
    double rate = 44100.0;
    int32_t maxBlock = 512;
    bool hostGivesTime = true;
    Transport transport;
    int64_t block = -1;
    int64_t renderedFrames = 0;
    int32_t silentBlocks = 0;
    uint32_t nullChannels = 0;
    int32_t silenceKind = 0;
    bool wakeUp = false;
    int64_t frameBudget = 0;
    int64_t blockBudget = 0;
    bool savedStates = false;
};

}  // namespace compare
