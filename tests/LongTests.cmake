# The tests that take longest in some suite, with about how many seconds they
# take in the slowest one (ASan+UBSan, or qemu), read by ctest in every test
# folder after the folder's own tests. ctest starts the costliest first, so
# that a suite does not end on one of them running alone; once a build has
# timings of its own, ctest orders by those. A name no longer here is ignored.
foreach(entry
    ClapEquivalence.ReferenceScenariosMatchTheVstModuleBitForBit:70
    Vst3Equivalence.ReferenceScenariosMatchTheVstModuleBitForBit:28
    Vst3Compare:21
    ReferenceRender.EveryBlockSizeGivesTheSameHashes:19
    Lv2HostPosition.EveryHostsWayOfSendingPutsEachHitOnTheGrid:15
    LimiterGlide.ThresholdGlidesPassTheCeilingNoFurtherAndNoLongerThanTheManualSays:14
    ConcurrentState.WhatOneThreadWasHandedSurvivesTheOthersRequests:13
    Lv2Equivalence.OutputsMatchTheVstModuleBitForBit:13
    ClapHostPosition.EveryHostsRoundingPutsEachHitOnTheGrid:12
    Vst2HostPosition.EveryHostsRoundingPutsEachHitOnTheGrid:10
    Vst3HostPosition.EveryHostsRoundingPutsEachHitOnTheGrid:10
    ModuleReload.AThousandLoadsLeaveHeapAndResidentMemoryAsTheyWere:10
    DebianPackage:10
    StateChunkMemory.A64MiBChunkCostsAtMostItsOwnSizeToRestoreOrRefuse:8
    ArdourSession:8
    ArdourLv2Session:8
    ArdourVst3Session:8
    VoiceBankExactness.SumsMatchTheFullFormulasBitForBit:7
    Demo:7
    GuideInstall:7
    ClapCompare:6
    RenderTool.ErrorsAreOneClearLineAndLeaveNothingBehind:5
    Vst3Sounds.EachSoundPlaysAsTheVstModuleWithItsProgramFile:5
    LimiterGlide.RaisingTheThresholdNeverPassesTheCeiling:5)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 test)
  list(GET entry 1 seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endforeach()
