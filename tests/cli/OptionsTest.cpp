#include "cli/Options.h"

#include <gtest/gtest.h>

using namespace tessellon::cli;

TEST(CommandLine, ReadsOptionsInAnyOrder) {
    const auto parsed = parseArguments({"--seed=4294967295",
                                        "a.bmp",
                                        "--no-tile",
                                        "b.bmp",
                                        "--prefix",
                                        "out/x",
                                        "--start",
                                        "-1",
                                        "--overwrite",
                                        "--width-dots",
                                        "--quiet",
                                        "--settings",
                                        "s.oxl",
                                        "--pattern",
                                        "p.bmp",
                                        "--",
                                        "-c.bmp"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const auto& o = std::get<Options>(parsed);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.bmp", "b.bmp", "-c.bmp"}));
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_FALSE(o.tile);
    EXPECT_EQ(o.prefix, "out/x");
    EXPECT_EQ(o.start, -1);
    EXPECT_TRUE(o.overwrite && o.widthDots && o.quiet);
    EXPECT_EQ(o.settingsFile, "s.oxl");
    EXPECT_EQ(o.patternFile, "p.bmp");

    const auto single = std::get<Options>(parseArguments({"d.bmp", "-o", "o.bmp", "--save-pattern", "p.bmp"}));
    EXPECT_TRUE(single.tile);
    EXPECT_FALSE(single.seed);
    EXPECT_EQ(single.output, "o.bmp");
    EXPECT_EQ(single.savePattern, "p.bmp");
    EXPECT_TRUE(std::holds_alternative<Options>(parseArguments({"--write-settings", "s.kvf"})));
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parseArguments({"d.bmp", "--help"})));
}

TEST(CommandLine, RefusesWhatItCannotDo) {
    const std::vector<std::vector<std::string>> bad{
        {},
        {"d.bmp"},
        {"--frobnicate", "d.bmp", "-o", "o.bmp"},
        {"d.bmp", "-o"},
        {"a.bmp", "b.bmp", "-o", "o.bmp"},
        {"a.bmp", "-o", "o.bmp", "--prefix", "p"},
        {"a.bmp", "b.bmp"},
        {"d.bmp", "-o", "o.bmp", "--seed", "-1"},
        {"d.bmp", "-o", "o.bmp", "--seed", "4294967296"},
        {"d.bmp", "-o", "o.bmp", "--seed", "7x"},
        {"d.bmp", "-o", "o.bmp", "--start", "3"},
        {"d.bmp", "-o", "o.bmp", "--overwrite"},
        {"d.bmp", "--prefix", "p", "--start", "2147483648"},
        {"a.bmp", "b.bmp", "--prefix", "p", "--save-pattern", "x.bmp"},
        {"-o", "o.bmp", "--write-settings", "s.kvf"},
    };
    for (const auto& args : bad) {
        std::string line;
        for (const auto& a : args) {
            line += a + " ";
        }
        const auto parsed = parseArguments(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << line;
        EXPECT_FALSE(std::get<UsageError>(parsed).message.empty());
    }
}
