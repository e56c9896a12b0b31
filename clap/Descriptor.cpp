/*
 * Fills the CLAP descriptor by creating a plug-in, copying its texts and letting it go again. The
 * texts and the descriptor that points into them live in one static object, built on the first
 * call of pluginDescriptor. If building it throws, the exception reaches the caller and the next
 * call tries again.
 */
#include "clap/Descriptor.h"

#include <memory>
#include <string>

#include "core/Plugin.h"
#include "core/VersionText.h"

namespace mpc::clap {

namespace {

// The main category first.
const char* const kInstrumentFeatures[] = {"instrument", "drum", "synthesizer", "stereo", nullptr};
const char* const kEffectFeatures[] = {"audio-effect", "stereo", nullptr};

// Must not be copied or moved: the descriptor holds raw pointers into this object's own strings.
struct DescriptorText {
    std::string name, vendor, version, description;
    Descriptor descriptor;

    DescriptorText() {
        const std::unique_ptr<Plugin> plugin(createPlugin());
        name = plugin->name;
        vendor = plugin->vendor;
        version = versionText(plugin->version);
        description = plugin->description;
        // Comes after the strings are set, since assigning to one later could invalidate its c_str
        // pointer.
        descriptor = Descriptor{kVersion,
                                MPC_CLAP_PLUGIN_ID,
                                name.c_str(),
                                vendor.c_str(),
                                "",
                                "",
                                "",
                                version.c_str(),
                                description.c_str(),
                                plugin->isInstrument ? kInstrumentFeatures : kEffectFeatures};
    }
};

}  // namespace

const Descriptor& pluginDescriptor() {
    static const DescriptorText text;
    return text.descriptor;
}

}  // namespace mpc::clap
