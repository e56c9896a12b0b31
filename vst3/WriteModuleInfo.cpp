// Run at build time: writes the bundle's Contents/Resources/moduleinfo.json
// from the factory's own class table, so that the two cannot drift.
//   tundrix-vst3-moduleinfo OUTPUT.json

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "vst3/ClassInfo.h"

namespace {

// Two digits per byte in stored order, high half first, without separators: 0xE8 adds "E8", and
// the 16 bytes make 32 digits.
std::string hexOf(const mpc::vst3::Uid& id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : id.bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

nlohmann::ordered_json subCategories(const std::string& joined) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    size_t start = 0;
    for (;;) {
        const size_t bar = joined.find('|', start);
        // "A|B" gives ["A", "B"]. For the last piece bar is npos, and substr cuts the oversized
        // count at the end of the string.
        list.push_back(joined.substr(start, bar - start));
        if (bar == std::string::npos) return list;
        start = bar + 1;
    }
}

}  // namespace

// Returns 2 for wrong arguments and 1 when writing fails, so a build step can stop on either.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.json\n", argv[0]);
        return 2;
    }
    const mpc::vst3::ClassDescription& c = mpc::vst3::classDescription();
    // ordered_json keeps the keys in the order they are added here; plain json would sort them.
    nlohmann::ordered_json info;
    info["Name"] = c.name;
    info["Version"] = c.version;
    info["Factory Info"] = {
        {"Vendor", c.vendor},
        {"URL", c.url},
        {"E-Mail", c.email},
        {"Flags", {{"Unicode", true}, {"Classes Discardable", false}, {"Component Non Discardable", false}}}};
    info["Compatibility"] = nlohmann::ordered_json::array();
    nlohmann::ordered_json entry;
    entry["CID"] = hexOf(c.classId);
    entry["Category"] = c.category;
    entry["Name"] = c.name;
    entry["Vendor"] = c.vendor;
    entry["Version"] = c.version;
    entry["SDKVersion"] = c.sdkVersion;
    entry["Sub Categories"] = subCategories(c.subCategories);
    entry["Class Flags"] = c.classFlags;
    entry["Cardinality"] = c.cardinality;
    entry["Snapshots"] = nlohmann::ordered_json::array();
    // array() keeps a list around the single entry, so Classes is an array even for one class.
    info["Classes"] = nlohmann::ordered_json::array({entry});

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << info.dump(2) << '\n';
    // Closing flushes, and a disk error may show up only then, so the stream is tested afterwards.
    // A failed open ends in the same test.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
