// The configuration file and pattern matching.
#include "quor_support.h"

using namespace quortest;

namespace {

using ConfigTest = QuorTest;

TEST_F(ConfigTest, MissingFileGivesDefaults) {
    const std::string out = stdoutOf([] { readConfiguration(); });
    EXPECT_EQ(out, "Cannot open " + programDir + "QuorInfo.cfg, Using Default Settings\n");
    EXPECT_EQ(extList, ".vb");
    EXPECT_FALSE(configurationRead);
    EXPECT_EQ(matchPattern(0), -1);
    EXPECT_EQ(stdoutOf([] { readConfiguration(); }), ""); // read once per run
}

TEST_F(ConfigTest, SectionPatternsExtensionsAndSwitches) {
    writeText("QuorInfo.cfg", "UseSHA=N\n"
                              "# a comment: with a colon\n"
                              "outside line\n"
                              "[VBoy]\n"
                              "EXT=vb.bin\n"
                              "Tetris:Puzzle\\Blocks;vbx\n"
                              "Golf:Sport/;;N\n"
                              "*0123456789:Numbers\n"
                              "Red Alarm:\n"
                              "no colon here\n"
                              "oldformat=y\n"
                              "Long:Dir;abcdef\n"
                              "[Other]\n"
                              "Other:Elsewhere\n");
    const std::string out = stdoutOf([] { readConfiguration(); });
    EXPECT_EQ(out, "Cannot interpret \"no colon here\n\"\n"
                   "Extensions in .cfg file must be < 6 chars\n");
    EXPECT_TRUE(configurationRead);
    EXPECT_FALSE(settings.useSha1);
    EXPECT_TRUE(settings.oldFormat);
    EXPECT_EQ(extList, ".vb.bin");

    EXPECT_EQ(dirPatterns[0].pattern, "Tetris");
    EXPECT_EQ(dirPatterns[0].directory, "Puzzle/Blocks/");
    EXPECT_EQ(dirPatterns[0].extension, "vbx");
    EXPECT_TRUE(dirPatterns[0].countsAsMissing);
    EXPECT_EQ(dirPatterns[1].directory, "Sport/");
    EXPECT_EQ(dirPatterns[1].extension, "");
    EXPECT_FALSE(dirPatterns[1].countsAsMissing);
    EXPECT_EQ(dirPatterns[2].directory, "Numbers/");
    EXPECT_EQ(dirPatterns[3].pattern, "Red Alarm");
    EXPECT_EQ(dirPatterns[3].directory, ""); // the top of the target directory
    EXPECT_EQ(dirPatterns[4].pattern, "Long");
    EXPECT_EQ(dirPatterns[4].extension, "");
    EXPECT_EQ(dirPatterns[5].pattern, ""); // the other section is not read

    EXPECT_EQ(matchPattern(0), 0);  // "3D Tetris" contains Tetris
    EXPECT_EQ(matchPattern(47), 0); // "V Tetris"
    EXPECT_EQ(matchPattern(9), 1);  // Golf
    EXPECT_EQ(matchPattern(41), 1); // "T&E Virtual Golf"
    EXPECT_EQ(matchPattern(34), 3);
    EXPECT_EQ(matchPattern(64), -1);
}

TEST_F(ConfigTest, NamedSectionIsTheOnlyOneRead) {
    const std::string file = "[VBoy]\nGolf:G\n[Extra]\nTeleroboxer:T\n";
    writeText("QuorInfo.cfg", file);
    settings.section = "[Extra]";
    stdoutOf([] { readConfiguration(); });
    EXPECT_EQ(dirPatterns[0].pattern, "Teleroboxer");
    EXPECT_EQ(dirPatterns[1].pattern, "");

    resetConfiguration();
    settings.section = "[VBoy]";
    stdoutOf([] { readConfiguration(); });
    EXPECT_EQ(dirPatterns[0].pattern, "Golf");
    EXPECT_EQ(dirPatterns[1].pattern, "");

    resetConfiguration();
    settings.section = "[extra]"; // case counts
    stdoutOf([] { readConfiguration(); });
    EXPECT_EQ(dirPatterns[0].pattern, "");
}

TEST_F(ConfigTest, DirectoriesMayNotLeaveTheTargetDirectory) {
    writeText("QuorInfo.cfg", "[VBoy]\n"
                              "A:..\\..\\etc\n"
                              "B:/tmp/x\n"
                              "C:Good/../../up\n"
                              "D:C:\\Windows\n"
                              "E:Fine..Name/ok\n"
                              "F:X;/..\n");
    const std::string out = stdoutOf([] { readConfiguration(); });
    EXPECT_NE(out.find("Directory \"..\\..\\etc\" in .cfg file leaves VBoyRen"), std::string::npos);
    EXPECT_NE(out.find("Directory \"/tmp/x\""), std::string::npos);
    EXPECT_NE(out.find("Directory \"Good/../../up\""), std::string::npos);
    EXPECT_NE(out.find("Directory \"C:\\Windows\""), std::string::npos);
    EXPECT_NE(out.find("Extension \"/..\" in .cfg file ignored"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dirPatterns[i].directory, "") << i;
    EXPECT_EQ(dirPatterns[3].directory, ""); // a drive letter
    EXPECT_EQ(dirPatterns[4].directory, "Fine..Name/ok/");
    EXPECT_EQ(dirPatterns[5].extension, "");
}

TEST_F(ConfigTest, LongLinesAndThePatternLimit) {
    std::string file = "[VBoy]\n" + std::string(260, 'x') + "\n";
    for (int i = 0; i < 1000; ++i)
        file += "P" + std::to_string(i) + ":D\n";
    writeText("QuorInfo.cfg", file);
    const std::string out = stdoutOf([] { readConfiguration(); });
    // The 260 x's arrive as a 254-character piece and a 6-character remainder.
    EXPECT_EQ(out.find("Line [" + std::string(254, 'x') + "] too long in .cfg file\n"), 0u);
    EXPECT_NE(out.find("Cannot interpret \"xxxxxx\n\"\n"), std::string::npos);
    EXPECT_NE(out.find("Only 999 patterns allowed!\n"), std::string::npos);
    EXPECT_EQ(dirPatterns[998].pattern, "P998");
}

TEST_F(ConfigTest, PatternMatchingRules) {
    writeText("QuorInfo.cfg", "[VBoy]\n*v:A\nMario*Tennis:B\n*0123456789:C\nPanic*(J):D\n*:E\n");
    stdoutOf([] { readConfiguration(); });
    EXPECT_EQ(matchPattern(47), 0); // "V Tetris": first letter v, case ignored
    EXPECT_EQ(matchPattern(19), 1); // parts in any order, exact case
    EXPECT_EQ(matchPattern(0), 2);  // begins with a digit
    EXPECT_EQ(matchPattern(27), 3);
    EXPECT_EQ(matchPattern(28), 4); // "*" alone matches all
}

} // namespace
