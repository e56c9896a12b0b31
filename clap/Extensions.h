#pragma once
// The function tables the host calls: the plug-in record's and those of the
// extensions, each entry finding its instance and checking what the host
// passed before the instance sees it. No exception leaves them.

#include "clap/abi/Entry.h"

namespace mpc::clap {

class Instance;

// The record of a new instance, its data pointing at the instance.
PluginRecord pluginRecordFor(Instance* instance);
// The instance of a record pluginRecordFor made; null for any other record.
Instance* instanceOfRecord(const PluginRecord* record);

}  // namespace mpc::clap
