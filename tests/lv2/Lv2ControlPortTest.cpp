// The control ports of an instance without a host: a change of any one port,
// wherever it lies in the ports, reaches its parameter and no other, whether
// the host keeps the ports in one array or each apart.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lv2/Instance.h"

namespace {

// More parameters than one step of the whole-array comparison takes, and a
// count that leaves some over.
constexpr uint32_t kParameters = 37;

class ManyParameters : public mpc::Plugin {
public:
    ManyParameters() {
        numOutputs = 1;
        for (uint32_t k = 0; k < kParameters; ++k) addParameter(mpc::Parameter());
    }
    void process(const mpc::ProcessContext&) override {}
};

TEST(Lv2ControlPorts, AChangeOfAnyOnePortReachesItsParameterAlone) {
    for (const bool oneArray : {true, false}) {
        std::map<std::string, LV2_URID> ids;
        LV2_URID_Map map = {&ids, [](LV2_URID_Map_Handle h, const char* uri) {
                                auto& known = *static_cast<std::map<std::string, LV2_URID>*>(h);
                                return known.emplace(uri, static_cast<LV2_URID>(known.size() + 1)).first->second;
                            }};
        auto owned = std::make_unique<ManyParameters>();
        ManyParameters& plugin = *owned;
        mpc::lv2::Instance instance(std::move(owned), 48000.0, map, "urn:test#state");
        const mpc::lv2::PortLayout layout{kParameters, 1, 0};

        // Apart, each port in a buffer of its own, out of order.
        std::vector<float> ports(oneArray ? kParameters : 2 * kParameters, 0.0f);
        const auto port = [&](uint32_t k) -> float& { return ports[oneArray ? k : 2 * (kParameters - 1 - k)]; };
        for (uint32_t k = 0; k < kParameters; ++k) instance.connect(k, &port(k));
        std::vector<float> out(16);
        instance.connect(layout.firstOutput(), out.data());
        instance.activate();
        instance.run(16);
        instance.run(16);

        for (uint32_t k = 0; k < kParameters; ++k) {
            port(k) = 0.5f;
            instance.run(16);
            for (uint32_t j = 0; j < kParameters; ++j) {
                EXPECT_EQ(plugin.getParameterPlain(static_cast<int32_t>(j)), j <= k ? 0.5f : 0.0f)
                    << (oneArray ? "one array" : "apart") << ": port " << k << " changed, parameter " << j;
            }
        }
    }
}

}  // namespace
