#pragma once
// The host's ProcessContext of a block into the framework's transport fields,
// as the VST 2.4 bridge fills them from its host's time info; a part of the
// block that starts later is given the position the transport has reached
// there.

#include <cstdint>

#include "core/ProcessContext.h"
#include "vst3/ProcessorInterfaces.h"

namespace mpc::vst3 {

class HostTransport {
public:
    // The host's record for this block, read whole; null when it gave none.
    void begin(const ProcessContext* host);
    // The transport fields of context for the part of the block from offset on.
    void fill(mpc::ProcessContext& context, int32_t offset, double sampleRate) const;

private:
    bool given = false;
    ProcessContext record{};
};

}  // namespace mpc::vst3
