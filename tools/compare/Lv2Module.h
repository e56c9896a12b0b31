#pragma once
// An LV2 bundle under test: its module loaded once as a host loads it (the
// binary its manifest names), the control ports' ranges read from its
// description, and each instance driven through the descriptor, its ports
// and its state interface, as an LV2 host drives it.

#include <lv2/core/lv2.h>

#include <string>
#include <vector>

#include "tools/compare/ModuleUnderTest.h"

namespace compare::lv2 {

// A control input's range, as its description gives it.
struct ControlRange {
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
    bool stepped = false;  // an integer, a toggle or an enumeration
};

class Lv2Module : public ModuleUnderTest {
public:
    // Throws std::runtime_error when the bundle cannot be loaded.
    explicit Lv2Module(const std::string& bundle);
    ~Lv2Module() override;
    Lv2Module(const Lv2Module&) = delete;
    Lv2Module& operator=(const Lv2Module&) = delete;

    const std::string& path() const override { return bundle_; }
    std::unique_ptr<InstanceUnderTest> instantiate() const override;

private:
    std::string bundle_;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    std::vector<ControlRange> ranges;
};

}  // namespace compare::lv2
