#pragma once
// A host for the built module: loads it with dlopen, resolves VSTPluginMain
// and drives instances through their effect records, with a scriptable
// callback, time info, MIDI event lists and the plug-in's own descriptor.
//
// A program that defines TUNDRIX_MODULE_PATH gets Instance's default
// constructor and moduleEntryPoint(), both on the module at that path.

#include "tools/host/Descriptor.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"
#include "tools/host/ParameterText.h"
#include "tools/host/ScriptedHost.h"
