/*
 * Turns the text of the factory sounds into programs in two steps. parseSoundList checks only the
 * form of the text and keeps ids and values as strings; soundPrograms then looks the ids up in a
 * plug-in and reads the values as plain numbers, in the parameter order that setProgram expects.
 * Each setting carries its line number into the second step, so that a bad id or value can still
 * be reported by line. Both steps clear their result first and stop at the first error, which may
 * leave a partial result behind.
 */
#include "core/SoundList.h"

#include <cctype>
#include <sstream>

#include "core/Plugin.h"
#include "core/ValueText.h"

namespace mpc {

namespace {

std::string trimmed(const std::string& text) {
    // The carriage return counts as space because getline removes only the newline, so text with
    // CRLF line ends reads the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Names become file names: letters, digits, spaces and hyphens only.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > kMaxSoundName || name.front() == ' ' || name.back() == ' ') return false;
    // Taken as unsigned char, since isalnum is undefined for the negative values a plain char may
    // hold.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != ' ' && c != '-') return false;
    }
    return true;
}

}  // namespace

bool parseSoundList(const std::string& text, std::vector<Sound>& sounds, std::string& error) {
    sounds.clear();
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    auto fail = [&](const std::string& reason) {
        error = std::to_string(number) + ": " + reason;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++number;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // A lone "[" fails here because its last character is not "]", so the line has at
            // least two characters below and size() - 2 cannot wrap. "[]" yields an empty name,
            // which validName refuses.
            if (line.back() != ']') return fail("a sound's name ends with ']'");
            const std::string name = trimmed(line.substr(1, line.size() - 2));
            if (!validName(name)) {
                return fail("\"" + name + "\" is not a sound name (1 to " + std::to_string(kMaxSoundName) +
                            " letters, digits, spaces or hyphens)");
            }
            for (const Sound& sound : sounds) {
                if (sound.name == name) return fail("\"" + name + "\" is already the name of a sound");
            }
            sounds.push_back({name, {}, number});
            continue;
        }
        // Only the first "=" splits the line: "a = b = c" gives the id "a" and the value "b = c".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return fail("expected [name] or id = value");
        if (sounds.empty()) return fail("a setting before the first [name]");
        const std::string id = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (id.empty() || value.empty()) return fail("expected id = value");
        for (const SoundSetting& setting : sounds.back().settings) {
            if (setting.id == id) return fail(id + " is set twice in \"" + sounds.back().name + "\"");
        }
        sounds.back().settings.push_back({id, value, number});
    }
    if (sounds.empty()) {
        error = "no sounds";
        return false;
    }
    return true;
}

bool soundPrograms(const Plugin& plugin, const std::vector<Sound>& sounds, std::vector<Program>& programs,
                   std::string& error) {
    programs.clear();
    for (const Sound& sound : sounds) {
        Program program{sound.name, {}};
        for (const Parameter& parameter : plugin.params) program.values.push_back(parameter.defaultValue);
        for (const SoundSetting& setting : sound.settings) {
            size_t index = 0;
            while (index < plugin.params.size() && plugin.params[index].id != setting.id) ++index;
            if (index == plugin.params.size()) {
                error = std::to_string(setting.line) + ": no parameter " + setting.id;
                return false;
            }
            // values holds one entry per parameter in the same order, so index serves both. The
            // value replaces the default in place.
            const std::string problem = personValueFromText(plugin.params[index], setting.value, program.values[index]);
            if (!problem.empty()) {
                error = std::to_string(setting.line) + ": " + setting.id + " " + problem;
                return false;
            }
        }
        programs.push_back(program);
    }
    return true;
}

}  // namespace mpc
