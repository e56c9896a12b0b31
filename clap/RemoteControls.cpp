/*
 * One constant table ties parameter ids to named pages, and both the pages and the module paths
 * are read from it. A page is built by turning its text ids into indexes in the plug-in's
 * parameter list, which serve as the host's parameter ids; moduleOf searches the same table from
 * the parameter's side.
 */
#include "clap/RemoteControls.h"

#include <cstring>

namespace mpc::clap {

namespace {

struct Page {
    const char* section;
    const char* name;
    // Slots left out of an initializer are null: "Output" names six ids, so its last two slots are
    // empty.
    const char* ids[kRemoteControlsCount];
};

constexpr Page kPages[] = {
    {"Sound", "Sound", {"kick", "tune", "decay", "click", "drive", "level"}},
    {"Output", "W1 and Key", {"threshold", "ceiling", "release", "ghost", "keylevel", "keykind"}},
    {"Pattern", "Pattern", {"clock", "pattern", "swing", "audition"}},
    {"Steps", "Steps 1-8", {"step1", "step2", "step3", "step4", "step5", "step6", "step7", "step8"}},
    {"Steps", "Steps 9-16", {"step9", "step10", "step11", "step12", "step13", "step14", "step15", "step16"}},
};

Id idOf(const Plugin& plugin, const char* parameterId) {
    for (int32_t i = 0; i < plugin.numParameters(); ++i) {
        if (plugin.params[static_cast<size_t>(i)].id == parameterId) return static_cast<Id>(i);
    }
    return kInvalidId;
}

}  // namespace

uint32_t remoteControlPageCount() {
    return sizeof kPages / sizeof kPages[0];
}

bool remoteControlPage(const Plugin& plugin, uint32_t index, RemoteControlsPage& page) {
    if (index >= remoteControlPageCount()) return false;
    const Page& from = kPages[index];
    page = RemoteControlsPage{};
    std::strncpy(page.sectionName, from.section, sizeof page.sectionName - 1);
    page.pageId = index;
    std::strncpy(page.pageName, from.name, sizeof page.pageName - 1);
    for (int k = 0; k < kRemoteControlsCount; ++k) {
        // An empty slot and an id the plug-in lacks both end as kInvalidId.
        page.paramIds[k] = from.ids[k] == nullptr ? kInvalidId : idOf(plugin, from.ids[k]);
    }
    page.isForPreset = false;
    return true;
}

const char* moduleOf(const Parameter& parameter) {
    for (const Page& page : kPages) {
        for (const char* id : page.ids) {
            // The first page listing the id wins; step1 and step9 sit on different pages but both
            // give "Steps".
            if (id != nullptr && parameter.id == id) return page.section;
        }
    }
    return "";
}

}  // namespace mpc::clap
