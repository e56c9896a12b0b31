#include "vst3/ClassInfo.h"

#include <memory>

#include "core/Plugin.h"
#include "core/VersionText.h"
#include "vst3/abi/FactoryInterfaces.h"

namespace mpc::vst3 {

namespace {

// Derived once and never to change: the name-based (SHA-1, version 5) UUID of
// the URL "urn:vazuved:tundrix/vst3/audio-module", whose 32 hex digits are
// written here as four words, BAFAD7FB-5644-52A6-A537-6DCB74755EF0.
constexpr Uid kClassId = Uid::of(0xBAFAD7FB, 0x564452A6, 0xA5376DCB, 0x74755EF0);

ClassDescription describe() {
    const std::unique_ptr<Plugin> plugin(createPlugin());
    ClassDescription description{};
    description.classId = kClassId;
    description.name = plugin->name;
    description.vendor = plugin->vendor;
    description.version = versionText(plugin->version);
    description.category = "Audio Module Class";
    description.subCategories = plugin->isInstrument ? "Instrument|Drum" : "Fx";
    description.sdkVersion = "VST 3.7.0";
    description.cardinality = kManyInstances;
    description.classFlags = 0;
    description.url = "";
    description.email = "";
    return description;
}

}  // namespace

const ClassDescription& classDescription() {
    static const ClassDescription description = describe();
    return description;
}

}  // namespace mpc::vst3
