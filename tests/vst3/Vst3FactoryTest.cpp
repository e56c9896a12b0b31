// What a host reads of the bundle before it plays: the factory and its one
// class in all three forms and in moduleinfo.json, the buses, and the
// parameters against the VST 2.4 module's own list and texts.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "Vst3Scenarios.h"

namespace {

using namespace vst3test;
using namespace host::vst3;

// Reads up to the terminating zero or the given capacity, so a field filled to its last character
// is not overrun. Only the low byte of each UTF-16 unit is kept: ASCII comes through unchanged,
// but characters above 0xFF would turn into other ones, so comparisons through this helper suit
// plain ASCII texts.
std::string narrow(const char16* text, size_t capacity) {
    std::string out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) out += static_cast<char>(text[i]);
    return out;
}

// Writes the sixteen id bytes in memory order, high half first, as 32 upper-case digits without
// separators. That is the form the CID has in moduleinfo.json, so the two can be compared as
// strings.
std::string hexOf(const char* id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Plain char may be signed; without this cast a byte such as 0xBA would be negative and
        // its shifted value would index before the digits.
        const uint8_t byte = static_cast<uint8_t>(id[i]);
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

TEST(Vst3Factory, ClassInfoAgreesInEveryFormAndInModuleInfo) {
    IPluginFactory* factory = bundle().factory();
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Vazuved");
    EXPECT_EQ(factoryInfo.flags & (1 << 4), 1 << 4);  // Unicode
    ASSERT_EQ(factory->countClasses(), 1);

    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "TUNDRIX");
    EXPECT_EQ(hexOf(info.cid), "BAFAD7FB564452A6A5376DCB74755EF0");
    EXPECT_EQ(info.cardinality, kManyInstances);

    // The later factory interface is asked for by its id, and the reference this returns is given
    // back by the release below. The class infos are filled into local structs, so they stay
    // readable after it.
    void* face = nullptr;
    ASSERT_EQ(factory->queryInterface(reinterpret_cast<const char*>(IPluginFactory3::iid.bytes), &face), kResultOk);
    auto* factory3 = static_cast<IPluginFactory3*>(face);
    PClassInfo2 info2{};
    ASSERT_EQ(factory3->getClassInfo2(0, &info2), kResultOk);
    PClassInfoW infoW{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &infoW), kResultOk);
    EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
    factory3->release();
    // Class ids are raw bytes that may contain zeros, so all sixteen are compared as memory and
    // not as strings.
    EXPECT_EQ(std::memcmp(info2.cid, info.cid, 16), 0);
    EXPECT_EQ(std::memcmp(infoW.cid, info.cid, 16), 0);
    EXPECT_STREQ(info2.name, "TUNDRIX");
    EXPECT_EQ(narrow(infoW.name, 64), "TUNDRIX");
    EXPECT_STREQ(info2.subCategories, "Instrument|Drum");
    EXPECT_STREQ(infoW.subCategories, "Instrument|Drum");
    EXPECT_STREQ(info2.vendor, "Vazuved");
    EXPECT_EQ(narrow(infoW.vendor, 64), "Vazuved");
    EXPECT_STREQ(info2.version, "1.0.1");
    EXPECT_EQ(narrow(infoW.version, 64), "1.0.1");
    // No literal is expected for the SDK version: the forms only have to agree with each other,
    // here and in the JSON entry below.
    EXPECT_EQ(narrow(infoW.sdkVersion, 64), info2.sdkVersion);

    std::ifstream file(std::string(TUNDRIX_VST3_BUNDLE) + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(file.good());
    // The parser takes strict JSON by default, so a trailing comma or a comment in the file throws
    // here and fails the test.
    const nlohmann::json moduleInfo = nlohmann::json::parse(file);
    EXPECT_EQ(moduleInfo["Name"], "TUNDRIX");
    EXPECT_EQ(moduleInfo["Version"], "1.0.1");
    EXPECT_EQ(moduleInfo["Factory Info"]["Vendor"], factoryInfo.vendor);
    EXPECT_EQ(moduleInfo["Factory Info"]["Flags"]["Unicode"], true);
    // Asserted, not just expected, because indexing a constant JSON array does not check its
    // bounds.
    ASSERT_EQ(moduleInfo["Classes"].size(), 1u);
    const nlohmann::json& entry = moduleInfo["Classes"][0];
    EXPECT_EQ(entry["CID"], hexOf(info.cid));
    EXPECT_EQ(entry["Category"], info.category);
    EXPECT_EQ(entry["Name"], info.name);
    EXPECT_EQ(entry["Vendor"], info2.vendor);
    EXPECT_EQ(entry["Version"], info2.version);
    EXPECT_EQ(entry["SDKVersion"], info2.sdkVersion);
    // The class info joins the subcategories with a bar, while the JSON lists them as an array, so
    // "Instrument|Drum" has to appear as two entries in the same order.
    EXPECT_EQ(entry["Sub Categories"], nlohmann::json::array({"Instrument", "Drum"}));
    EXPECT_EQ(entry["Cardinality"], info.cardinality);
    EXPECT_EQ(entry["Class Flags"], info2.classFlags);
}

TEST(Vst3Factory, BusesAreOneEventInputAndTwoStereoOutputs) {
    host::vst3::Vst3Instance instance(bundle());
    IComponent* c = instance.component;
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(c->getBusCount(kAudio, kOutput), 2);
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
    // One row per bus that the counts above allow. The index starts again at 0 for each media type
    // and direction, and the 16 channels of the event bus are note channels, not audio.
    const struct {
        MediaType type;
        BusDirection dir;
        int32_t index;
        int32_t channels;
        const char* name;
        BusType busType;
    } buses[] = {{kAudio, kOutput, 0, 2, "Main", kMain},
                 {kAudio, kOutput, 1, 2, "Key", kAux},
                 {kEvent, kInput, 0, 16, "Notes", kMain}};
    for (const auto& b : buses) {
        BusInfo info{};
        ASSERT_EQ(c->getBusInfo(b.type, b.dir, b.index, info), kResultOk) << b.name;
        EXPECT_EQ(info.mediaType, b.type);
        EXPECT_EQ(info.direction, b.dir);
        EXPECT_EQ(info.channelCount, b.channels);
        EXPECT_EQ(narrow(info.name, 128), b.name);
        EXPECT_EQ(info.busType, b.busType);
        // Only this bit is tested, so a bus may carry further flags.
        EXPECT_EQ(info.flags & kDefaultActive, kDefaultActive);
    }
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(instance.processor->getBusArrangement(kOutput, 1, arrangement), kResultOk);
    EXPECT_EQ(arrangement, kSpeakerStereo);
    EXPECT_EQ(instance.processor->getLatencySamples(), 64u);
    // The slowest model at the largest Decay: 1.3 s * 2 * 1.51 to its end, and the latency.
    instance.start(48000.0, 512);
    // Asked after start, which sets the rate. 1.3 * 2 * 1.51 is 3.926 s, or 188448 frames at 48000
    // Hz, and the latency of 64 makes 188512; the bounds are 187200 and 192000.
    const uint32_t tail = instance.processor->getTailSamples();
    EXPECT_GE(tail, static_cast<uint32_t>(3.9 * 48000));
    EXPECT_LE(tail, static_cast<uint32_t>(4.0 * 48000));
    void* requirements = nullptr;
    ASSERT_EQ(c->queryInterface(reinterpret_cast<const char*>(IProcessContextRequirements::iid.bytes), &requirements),
              kResultOk);
    const uint32_t needs = static_cast<IProcessContextRequirements*>(requirements)->getProcessContextRequirements();
    static_cast<IProcessContextRequirements*>(requirements)->release();
    // The three needs must be among those reported; others may be reported as well.
    EXPECT_EQ(needs & (kNeedTransportState | kNeedTempo | kNeedProjectTimeMusic),
              kNeedTransportState | kNeedTempo | kNeedProjectTimeMusic);
}

// Every parameter as the VST 2.4 module lists it: ids are indices, titles,
// units, steps and defaults; texts and conversions agree with its own. Each
// can be automated, Trigger too, so that hosts list it.
TEST(Vst3Factory, ParametersMatchTheVstModulesList) {
    host::ScriptedHost scripted;
    host::Instance vst;
    const host::Descriptor description = vst.describe();
    host::vst3::Vst3Instance instance(bundle());
    IEditController* controller = instance.controller;
    // Two parameters follow the module's own list. The first of them, at the index equal to the
    // list's size, is examined at the end of this test.
    ASSERT_EQ(controller->getParameterCount(), static_cast<int32_t>(description.params.size()) + 2);
    for (const host::ParameterInfo& p : description.params) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(p.index, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(p.index));
        EXPECT_EQ(narrow(info.title, 128), p.name);
        EXPECT_FALSE(narrow(info.shortTitle, 128).empty());
        EXPECT_EQ(narrow(info.units, 128), p.unit);
        // The step count is one less than the number of states: four choices give 3, a switch
        // gives 1, and a continuous parameter gives 0.
        const int32_t steps = p.isChoice() ? static_cast<int32_t>(p.choices.size()) - 1 : (p.isBool() ? 1 : 0);
        EXPECT_EQ(info.stepCount, steps) << p.id;
        EXPECT_EQ((info.flags & kIsList) != 0, p.isChoice()) << p.id;
        // Of these four flags only the automation one may be set; the list flag is left out of the
        // mask because it was checked above.
        EXPECT_EQ(info.flags & (kCanAutomate | kIsHidden | kIsReadOnly | kIsProgramChange), kCanAutomate) << p.id;
        // The module still holds its default here, since each parameter is first changed in the
        // loop below. The double is narrowed to float because the module keeps floats.
        EXPECT_EQ(static_cast<float>(info.defaultNormalizedValue), vst.getParameter(p.index)) << p.id;

        for (const float normalized : {0.0f, 0.3f, 0.71f, 1.0f}) {
            // Must come before the text comparison, because parameterDisplay takes no value and
            // shows what the module currently holds.
            vst.setParameter(p.index, normalized);
            // The controller's view answers what the host set.
            ASSERT_EQ(controller->setParamNormalized(info.id, normalized), kResultOk);
            // Exact equality holds because a float widens to double without loss. It also means
            // that a stepped parameter returns 0.3 as given, not moved to its nearest step.
            EXPECT_EQ(controller->getParamNormalized(info.id), normalized) << p.id;
            char16 text[128] = {};
            ASSERT_EQ(controller->getParamStringByValue(info.id, normalized, text), kResultOk);
            EXPECT_EQ(narrow(text, 128), vst.parameterDisplay(p.index)) << p.id << " at " << normalized;
            // The text names the value it shows.
            ParamValue back = -1.0;
            ASSERT_EQ(controller->getParamValueByString(info.id, text, back), kResultOk) << narrow(text, 128);
            // Both sides parse the same text, which replaces the module's value; the next round
            // sets it anew.
            vst.setParameterText(p.index, narrow(text, 128));
            EXPECT_EQ(static_cast<float>(back), vst.getParameter(p.index)) << p.id;
            // Plain values are the framework's: shown as the module shows them,
            // and back to the same normalised value (a step's own for steps).
            const ParamValue plain = controller->normalizedParamToPlain(info.id, normalized);
            const ParamValue again = controller->plainParamToNormalized(info.id, plain);
            if (p.kind == "float") {
                char shown[64];
                std::snprintf(shown, sizeof shown, "%.*f", p.decimals, plain);
                std::string expected = shown;
                // Printing a tiny negative value can give "-0.0", which the module shows as "0.0".
                // The sign is dropped only if nothing but zeros and the point follow it, so "-0.5"
                // keeps its sign.
                if (expected[0] == '-' && expected.find_first_not_of("0.", 1) == std::string::npos)
                    expected.erase(0, 1);
                EXPECT_EQ(expected, narrow(text, 128)) << p.id;
                EXPECT_NEAR(again, normalized, 1e-5) << p.id;
            } else {
                // A value between two steps does not come back as itself but as the value of the
                // step it fell on, which is what parsing the step's text gave.
                EXPECT_EQ(again, back) << p.id;
            }
        }
    }
    // The control the controllers are mapped to: after the others, hidden,
    // and one the host writes, so that hosts keep it and deliver the mapping.
    ParameterInfo silence{};
    ASSERT_EQ(controller->getParameterInfo(static_cast<int32_t>(description.params.size()), silence), kResultOk);
    EXPECT_EQ(silence.flags & (kIsHidden | kCanAutomate | kIsReadOnly), kIsHidden | kCanAutomate);
    ParamID mapped = 0;
    ASSERT_EQ(instance.midiMapping->getMidiControllerAssignment(0, 0, 120, mapped), kResultTrue);
    EXPECT_EQ(mapped, silence.id);
    // Ids below the list's size belong to the listed parameters, so this one must lie beyond them,
    // though it need not equal its index.
    EXPECT_GE(silence.id, static_cast<ParamID>(description.params.size()));
}

}  // namespace
