// The factory sounds' text file: what it holds, and each mistake named with
// its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SoundList.h"

namespace {

using mpc::parseSoundList;
using mpc::Sound;

// The text is deliberately untidy: a comment, a blank line, padding inside the brackets and around
// id and value, and a carriage return before one line end. None of that may reach a name, id or
// value.
TEST(SoundList, ReadsNamesAndSettingsWithTheirLines) {
    const std::string text =
        "# comment\n"
        "\n"
        "[ Deep Boom ]\n"
        "  kick =  808 Deep \r\n"
        "pattern=Custom 16\n"
        "[Side-chain 2]\n";
    std::vector<Sound> sounds;
    std::string error;
    ASSERT_TRUE(parseSoundList(text, sounds, error)) << error;
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].name, "Deep Boom");
    // Lines count from 1, and the comment and the blank line count too.
    EXPECT_EQ(sounds[0].line, 3);
    ASSERT_EQ(sounds[0].settings.size(), 2u);
    EXPECT_EQ(sounds[0].settings[0].id, "kick");
    EXPECT_EQ(sounds[0].settings[0].value, "808 Deep");
    EXPECT_EQ(sounds[0].settings[0].line, 4);
    EXPECT_EQ(sounds[0].settings[1].id, "pattern");
    EXPECT_EQ(sounds[0].settings[1].value, "Custom 16");
    EXPECT_EQ(sounds[1].name, "Side-chain 2");
    // A sound without settings is kept as an empty one, not refused.
    EXPECT_TRUE(sounds[1].settings.empty());
}

// Messages are compared word for word. A repeated name or id is reported at its second appearance,
// and a file without sounds has no line to name.
TEST(SoundList, NamesEachMistakeWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"kick = 808 Deep\n", "1: a setting before the first [name]"},
        {"[A]\n[Deep\n", "2: a sound's name ends with ']'"},
        {"[A/B]\n", "1: \"A/B\" is not a sound name (1 to 24 letters, digits, spaces or hyphens)"},
        {"[]\n", "1: \"\" is not a sound name (1 to 24 letters, digits, spaces or hyphens)"},
        {"[abcdefghijklmnopqrstuvwxy]\n",
         "1: \"abcdefghijklmnopqrstuvwxy\" is not a sound name (1 to 24 letters, digits, spaces or hyphens)"},
        {"[A]\n\n[A]\n", "3: \"A\" is already the name of a sound"},
        {"[A]\nkick\n", "2: expected [name] or id = value"},
        {"[A]\nkick =\n", "2: expected id = value"},
        {"[A]\n= 3\n", "2: expected id = value"},
        {"[A]\nkick = 1\nkick = 2\n", "3: kick is set twice in \"A\""},
        {"# nothing\n", "no sounds"},
    };
    // Fresh outputs for each case, so no message or sound carries over from the one before.
    for (const auto& c : cases) {
        std::vector<Sound> sounds;
        std::string error;
        EXPECT_FALSE(parseSoundList(c.text, sounds, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(SoundList, ANameOfTwentyFourCharactersIsTaken) {
    std::vector<Sound> sounds;
    std::string error;
    // The longest name allowed; the 25 letters up to y are refused in the test above.
    EXPECT_TRUE(parseSoundList("[abcdefghijklmnopqrstuvwx]\n", sounds, error)) << error;
}

}  // namespace
