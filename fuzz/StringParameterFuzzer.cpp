// Arbitrary text for an arbitrary parameter index through effString2Parameter:
// no crash, no read past the text, and every cell stays within [0, 1].

#include <cstdint>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "vst/EntryPoint.h"
#include "vst/abi/VstRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const uint8_t how = input.byte();
    // Mostly a real index, sometimes any 32-bit number.
    const int32_t index = how & 1 ? input.value<int32_t>() : static_cast<int32_t>(input.byte() % 34) - 1;

    // The text exactly as long as the rest of the input, so that a read
    // past its terminator is caught.
    std::vector<char> text(input.cursor(), input.cursor() + input.remaining());
    text.push_back('\0');

    mpc::EffectRecord* effect = mpc::createEffect(nullptr, &mpc::createPlugin);
    if (effect == nullptr) return 0;
    const intptr_t answer = effect->dispatcher(effect, mpc::effString2Parameter, index, 0, text.data(), 0.0f);
    if (answer != 0 && answer != 1) fuzz::fail("answer neither 0 nor 1", index, static_cast<float>(answer));
    if (answer == 1 && (index < 0 || index >= effect->numParams)) fuzz::fail("accepted a missing index", index, 0);
    fuzz::requireCellsInRange(*mpc::pluginOf(effect));
    char display[32];
    effect->dispatcher(effect, mpc::effGetParamDisplay, index, 0, display, 0.0f);
    effect->dispatcher(effect, mpc::effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
