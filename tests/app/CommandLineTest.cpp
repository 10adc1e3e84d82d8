// The desktop program's command line: what each form of it asks for.
#include "app/CommandLine.h"
#include "platform/io/PictureKinds.h"

#include <gtest/gtest.h>

namespace tessellon::app {
namespace {

using Action = CommandLine::Action;

struct LineCase {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> picture;
    std::optional<std::string> directory;
    std::string message; // Error only
};

TEST(CommandLineTest, ParsesEveryFormIntoItsRequest) {
    const LineCase cases[] = {
        {{}, Action::Run, std::nullopt, std::nullopt, ""},
        {{"dome.bmp"}, Action::Run, "dome.bmp", std::nullopt, ""},
        {{"--help"}, Action::Help, std::nullopt, std::nullopt, ""},
        {{"-h"}, Action::Help, std::nullopt, std::nullopt, ""},
        {{"--version"}, Action::Version, std::nullopt, std::nullopt, ""},
        {{"-v"}, Action::Version, std::nullopt, std::nullopt, ""},
        // Help wins over the version and over anything wrong around it.
        {{"--version", "--bogus", "--help"}, Action::Help, std::nullopt, std::nullopt, ""},
        {{"a.bmp", "b.bmp", "-v"}, Action::Version, std::nullopt, std::nullopt, ""},
        // After "--" every argument is a picture, even one that looks like an option.
        {{"--", "--help"}, Action::Run, "--help", std::nullopt, ""},
        {{"--", "-v"}, Action::Run, "-v", std::nullopt, ""},
        {{"-"}, Action::Run, "-", std::nullopt, ""},
        {{"--directory", "/tmp/x", "dome.bmp"}, Action::Run, "dome.bmp", "/tmp/x", ""},
        {{"dome.bmp", "--directory=/tmp/y"}, Action::Run, "dome.bmp", "/tmp/y", ""},
        // The launcher's --directory comes first; the caller's own wins.
        {{"--directory", "/cfg", "--directory", "/mine"}, Action::Run, std::nullopt, "/mine", ""},
        {{"--bogus"}, Action::Error, std::nullopt, std::nullopt, "unknown option '--bogus'"},
        {{"-platform"}, Action::Error, std::nullopt, std::nullopt, "unknown option '-platform'"},
        {{"--directory"}, Action::Error, std::nullopt, std::nullopt, "--directory needs a folder"},
        {{"--directory="}, Action::Error, std::nullopt, std::nullopt, "--directory needs a folder"},
        {{"a.bmp", "b.bmp"}, Action::Error, std::nullopt, std::nullopt, "one picture at a time: 'a.bmp' and 'b.bmp'"},
        {{""}, Action::Error, std::nullopt, std::nullopt, "an empty picture name"},
    };
    for (const LineCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += "'" + arg + "' ";
        }
        SCOPED_TRACE(shown);
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Error) {
            EXPECT_EQ(line.message, c.message);
            continue;
        }
        if (c.action == Action::Run) {
            EXPECT_EQ(line.picture, c.picture);
            EXPECT_EQ(line.directory, c.directory);
        }
        // What is answered before the toolkit starts agrees with the full parse.
        EXPECT_EQ(textRequest(c.args), c.action);
    }
}

// The help names every kind of picture the program opens, PNG included.
TEST(CommandLineTest, TheHelpNamesEveryPictureKindItOpens) {
    const std::string help = usageText();
    for (const platform::PictureFileKind& kind : platform::pictureFileKinds()) {
        for (const std::string_view extension : kind.extensions) {
            EXPECT_NE(help.find("." + std::string(extension)), std::string::npos) << extension;
        }
    }
    EXPECT_NE(help.find(".bmp, .png, .jpg, .jpeg, .ico, .emf or .wmf."), std::string::npos) << help;
}

} // namespace
} // namespace tessellon::app
