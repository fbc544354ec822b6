/*
 * Checks DesktopEntry's three layers of encoding: Exec quoting (execLine and execArguments), value
 * escaping (escapeValue and unescapeValue), and reading and writing the [Desktop Entry] group
 * (parse and format). Each layer is tested in both directions, so every encoder's output must
 * decode back to its input. The last test stacks all three layers: an argument is quoted into an
 * Exec line, escaped into a value, formatted into a file and parsed back.
 */
#include "desktop/DesktopEntry.h"

#include <gtest/gtest.h>

namespace brimlow {
namespace {

using Arguments = std::vector<std::string>;

// Each case pairs a raw argument with its Exec form. Plain paths pass bare; a space, double quote,
// backslash, dollar, backtick, apostrophe or empty argument gets double quotes, and inside them a
// backslash escapes the double quote, backslash, dollar and backtick. A % is doubled whether or
// not the argument is quoted, so "/opt/100%/brimlow" becomes "/opt/100%%/brimlow".
TEST(DesktopEntryTest, ExecLineQuotesWhatTheFormatReserves) {
    const struct {
        std::string argument;
        std::string quoted;
    } cases[] = {
        {"/usr/bin/brimlow", "/usr/bin/brimlow"},
        {"/opt/My Apps/brimlow", "\"/opt/My Apps/brimlow\""},
        {"/opt/100%/brimlow", "/opt/100%%/brimlow"},
        {"/opt/a b%c/brimlow", "\"/opt/a b%%c/brimlow\""},
        {"/opt/say \"hi\"/brimlow", "\"/opt/say \\\"hi\\\"/brimlow\""},
        {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
        {"/opt/$HOME/`id`", "\"/opt/\\$HOME/\\`id\\`\""},
        {"/opt/it's", "\"/opt/it's\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopEntry::execLine({c.argument}), c.quoted) << c.argument;
        // The reverse direction makes the table a round trip: execArguments must give back exactly
        // the one argument that execLine quoted.
        EXPECT_EQ(DesktopEntry::execArguments(c.quoted), Arguments{c.argument}) << c.quoted;
    }
    // With several arguments, each is quoted on its own and they are joined by single spaces; only
    // "/a b" needs quotes here.
    EXPECT_EQ(DesktopEntry::execLine({"/a b", "--x", "50%"}), "\"/a b\" --x 50%%");
}

TEST(DesktopEntryTest, ExecArgumentsUndoQuotingAndDropFieldCodes) {
    // Runs of spaces and tabs separate arguments, whitespace inside quotes is kept, and the field
    // code %u yields no argument.
    EXPECT_EQ(DesktopEntry::execArguments("prog  %u \"a  b\"\t--flag"),
              (Arguments{"prog", "a  b", "--flag"}));
    EXPECT_EQ(DesktopEntry::execArguments("prog \"unterminated"), std::nullopt);
    // A % at the end with nothing after it is refused as a whole, just like the unterminated quote
    // above.
    EXPECT_EQ(DesktopEntry::execArguments("prog 100%"), std::nullopt);
    // An empty line is a valid command with no arguments, not a failure.
    EXPECT_EQ(DesktopEntry::execArguments(""), Arguments{});
}

TEST(DesktopEntryTest, ValuesEscapeBackslashesAndControlCharacters) {
    // A backslash inside a quoted Exec argument is written as four in the file.
    const std::string exec = DesktopEntry::execLine({"/a\\b"});
    // escapeValue doubles each backslash and passes the surrounding double quotes through
    // unchanged.
    EXPECT_EQ(DesktopEntry::escapeValue(exec), "\"/a\\\\\\\\b\"");
    // Only the leading space becomes \s here; the tab and newline become \t and \n.
    EXPECT_EQ(DesktopEntry::escapeValue(" lead\ttab\nline"), "\\slead\\ttab\\nline");
    // The round trip covers quotes, backslashes and a dollar, as well as a leading space and a
    // trailing CR LF.
    for (const std::string& value : {std::string("\"/x \\\"y\\\" \\$z\""), std::string(" a\\b\r\n")}) {
        EXPECT_EQ(DesktopEntry::unescapeValue(DesktopEntry::escapeValue(value)), value);
    }
}

TEST(DesktopEntryTest, ParseReadsOnlyTheDesktopEntryGroup) {
    // The text mixes CR LF and LF endings. It also holds a comment, a blank line, spaces around
    // "=", a repeated key, a line without "=" and a second group whose keys must not be read.
    const auto entry = DesktopEntry::parse("# comment\r\n"
                                           "\n"
                                           "[Desktop Entry]\r\n"
                                           "Name = Brimlow\n"
                                           "Exec=\"/a b\"\n"
                                           "Hidden=true\n"
                                           "Name=Second\n"
                                           "not a key line\n"
                                           "Comment=\\sspaced\\\\\n"
                                           "[Desktop Action quit]\n"
                                           "Exec=other\n"
                                           "X-GNOME-Autostart-enabled=false\n");
    ASSERT_TRUE(entry);
    // The spaces around "=" are trimmed, and the first Name is kept over the later "Second".
    EXPECT_EQ(entry->value("Name"), "Brimlow");
    EXPECT_EQ(entry->value("Exec"), "\"/a b\"");
    EXPECT_EQ(entry->value("Comment"), " spaced\\");
    EXPECT_TRUE(entry->boolean("Hidden", false));
    // This key appears only under [Desktop Action quit], so the default true is returned.
    EXPECT_TRUE(entry->boolean("X-GNOME-Autostart-enabled", true));
    // "Brimlow" is not a boolean, and with a default of false the result is false.
    EXPECT_FALSE(entry->boolean("Name", false));
    // Without a [Desktop Entry] group, or with no text at all, parse returns no entry.
    EXPECT_FALSE(DesktopEntry::parse("[Other]\nExec=x\n"));
    EXPECT_FALSE(DesktopEntry::parse(""));
}

TEST(DesktopEntryTest, FormatParsesBack) {
    // The argument holds every character that Exec quoting treats specially, so it passes through
    // quoting, value escaping and format before it is parsed back.
    const DesktopEntry entry({{"Name", "Brimlow"}, {"Exec", DesktopEntry::execLine({"/a b\\c\"d$e`f%g"})}});
    const auto parsed = DesktopEntry::parse(entry.format());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value("Name"), "Brimlow");
    EXPECT_EQ(DesktopEntry::execArguments(*parsed->value("Exec")), Arguments{"/a b\\c\"d$e`f%g"});
}

} // namespace
} // namespace brimlow
