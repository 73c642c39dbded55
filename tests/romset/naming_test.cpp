// Canonical names, moves that never overwrite, placement of identified images and the
// changes log.
#include <map>
#include <sys/stat.h>

#include "quor_support.h"
#include "run.h"

using namespace quortest;

namespace {

using NamingTest = QuorTest;

struct FinishCase {
    const char* name;
    bool force63, forcexbox;
    char separator;
    bool nosep;
    const char* input;
    const char* expected;
};

TEST_F(NamingTest, FinishNameAppliesLengthAndSeparatorRules) {
    const std::string long63 =
        "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota (U) [a1][b1]"; // 64
    const FinishCase cases[] = {
        {"untouched", false, false, ' ', false, "3D Tetris (U) [!]", "3D Tetris (U) [!]"},
        {"underscore", false, false, '_', false, "3D Tetris (U) [!]", "3D_Tetris_(U)_[!]"},
        {"nosep", false, false, ' ', true, "3D Tetris (U) [!]", "3DTetris(U)[!]"},
        {"force63 short", true, false, ' ', false, "Virtual League Baseball (U) [a1][b1]",
         "Virtual League Baseball (U) [a1][b1]"},
        {"force63 spaces go", true, false, ' ', false, long63.c_str(),
         "AlphaBetaGammaDeltaEpsilonZetaEtaThetaIota(U)[a1][b1]"},
        {"force63 cut", true, false, ' ', false,
         "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDEEEEEEEEEEFFFFFFFFFFGG[a1][b1]",
         "AAAAAAAAAABBBBBBBBBBC..DDDDDDDDEEEEEEEEEEFFFFFFFFFFGG[a1b1]"},
        {"xbox short keeps spaces", false, true, ' ', false, "Teleroboxer (JU) [T+Ger.1.0_Lingua]",
         "Teleroboxer (JU) [TGer.1.0_Lingua]"},
        {"xbox spaces go", false, true, ' ', false, "Rotor Sound Test Demo 2 by Redline Crew (PD)",
         "RotorSoundTestDemo2byRedlineCrew(PD)"},
        {"xbox joins groups", false, true, ' ', false,
         "Virtual League Baseball Extra 22 (U) [a1][b1]", "VirtualLeagueBaseballExtra22(U)[a1b1]"},
        {"xbox cut", false, true, ' ', false,
         "Rotor Sound Test Demo Number Two by Redline Crew (PD)",
         "RotorSoundTestDemoNumberTdlineCrew(PD)"},
        {"xbox then separator", false, true, '_', false, "Golf, Extra=Edition (U)",
         "Golf_ExtraEdition_(U)"},
    };
    for (const FinishCase& c : cases) {
        settings.force63 = c.force63;
        settings.forcexbox = c.forcexbox;
        settings.separator = c.separator;
        settings.nosep = c.nosep;
        std::string text = c.input;
        finishName(text);
        EXPECT_EQ(text, c.expected) << c.name;
        if (c.force63) {
            EXPECT_LE(text.size(), 59u) << c.name;
        }
        if (c.forcexbox) {
            EXPECT_LE(text.size(), 38u) << c.name;
        }
    }
    // No title of the catalogue exceeds 60 characters, so force63 changes none.
    settings = RunSettings{};
    settings.force63 = true;
    for (int row = 0; row < knownImageCount; ++row) {
        std::string title = fileTitle(row);
        finishName(title);
        EXPECT_EQ(title, fileTitle(row));
    }
}

TEST_F(NamingTest, MoveNeverReplacesAnExistingFile) {
    writeText("a.vb", "first");
    writeText("b.vb", "second");
    EXPECT_EQ(moveFile("a.vb", "b.vb"), MoveResult::TargetExists);
    EXPECT_EQ(readText("a.vb"), "first");
    EXPECT_EQ(readText("b.vb"), "second");

    EXPECT_EQ(moveFile("a.vb", "a.vb"), MoveResult::Moved); // onto its own name
    EXPECT_EQ(moveFile("a.vb", "./a.vb"), MoveResult::Moved);
    EXPECT_EQ(readText("a.vb"), "first");

    EXPECT_EQ(moveFile("a.vb", "c.vb"), MoveResult::Moved);
    EXPECT_FALSE(fs::exists("a.vb"));
    EXPECT_EQ(readText("c.vb"), "first");

    EXPECT_EQ(moveFile("missing.vb", "d.vb"), MoveResult::Failed);
    EXPECT_EQ(moveFile("c.vb", "nodir/c.vb"), MoveResult::Failed);

    // A second name of the same file is still another name: the move must not merge them.
    fs::create_hard_link("c.vb", "e.vb");
    EXPECT_EQ(moveFile("c.vb", "e.vb"), MoveResult::TargetExists);
    EXPECT_TRUE(fs::exists("c.vb"));

    if (geteuid() != 0) {
        fs::create_directory("locked");
        chmod("locked", 0500);
        EXPECT_EQ(moveFile("c.vb", "locked/c.vb"), MoveResult::AccessDenied);
        chmod("locked", 0700);
    }
}

TEST_F(NamingTest, FallbackMovesNeverReplaceEither) {
    for (auto move : {&moveByLink, &moveByClaim}) {
        writeText("a.vb", "first");
        writeText("b.vb", "second");
        EXPECT_EQ(move("a.vb", "b.vb"), MoveResult::TargetExists);
        EXPECT_EQ(readText("a.vb"), "first");
        EXPECT_EQ(readText("b.vb"), "second");
        EXPECT_EQ(move("a.vb", "c.vb"), MoveResult::Moved);
        EXPECT_FALSE(fs::exists("a.vb"));
        EXPECT_EQ(readText("c.vb"), "first");
        EXPECT_EQ(move("missing.vb", "d.vb"), MoveResult::Failed);
        EXPECT_FALSE(fs::exists("d.vb")); // a failed move leaves no claim behind
        fs::remove("b.vb");
        fs::remove("c.vb");
    }
}

TEST_F(NamingTest, RenameFilesAKnownImageUnderItsTitle) {
    settings.rename = true;
    writeFile("tetris.VB", imageWithCrcOf(0));
    settings.useSha1 = false;
    load(imageWithCrcOf(0));
    EXPECT_EQ(stdoutOf([] { identifyImage(8192, "tetris.VB", 0); }), "");
    EXPECT_TRUE(fs::exists("VBoyRen/3D Tetris (U) [!].vb"));
    EXPECT_FALSE(fs::exists("tetris.VB"));
    EXPECT_EQ(knownImageData[0].haveCount, 1);
    EXPECT_EQ(knownImageData[0].runCount, 1);
}

TEST_F(NamingTest, RenameWithSeparatorAndArchiveExtension) {
    settings.rename = true;
    settings.separator = '_';
    // Placed files hold what they were identified as: they are checked once moved.
    writeFile("golf.vb", imageWithCrcOf(9));
    ASSERT_EQ(std::system("zip -q -m x.zip golf.vb"), 0);
    settings.useSha1 = false;
    placeImage(knownImageData[9].crc, "x.zip", ".zip");
    EXPECT_TRUE(fs::exists("VBoyRen/Golf_(U)_[!].zip"));

    settings.separator = ' ';
    settings.nosep = true;
    writeFile("noext", imageWithCrcOf(3));
    placeImage(knownImageData[3].crc, "noext");
    EXPECT_TRUE(fs::exists("VBoyRen/Croach,The(PD)"));
}

TEST_F(NamingTest, SecondCopyGoesToDupesWithNumberedVariants) {
    settings.rename = true;
    settings.useSha1 = false;
    const std::uint32_t crc = knownImageData[43].crc;
    // Four different files, each carrying the checksum the run trusts.
    std::map<std::string, std::vector<unsigned char>> copies;
    int seed = 500;
    for (const char* name : {"one.vb", "two.Vb", "three.Vb", "four.Vb"}) {
        copies[name] = imageWithCrcOf(43, seed++);
        writeFile(name, copies[name]);
    }
    auto holds = [&](const char* path, const char* name) {
        const std::string text = readText(path);
        return text == std::string(copies[name].begin(), copies[name].end());
    };
    EXPECT_EQ(stdoutOf([&] { placeImage(crc, "one.vb"); }), "");
    EXPECT_EQ(stdoutOf([&] { placeImage(crc, "two.Vb"); }),
              "File VBoyRen/Teleroboxer (JU) [!].vb already exists (Original: two.Vb)\n");
    stdoutOf([&] { placeImage(crc, "three.Vb"); });
    stdoutOf([&] { placeImage(crc, "four.Vb"); });
    EXPECT_TRUE(holds("VBoyRen/Teleroboxer (JU) [!].vb", "one.vb"));
    // Duplicates keep the extension as written, numbered before it.
    EXPECT_TRUE(holds("VBoyDupes/Teleroboxer (JU) [!].Vb", "two.Vb"));
    EXPECT_TRUE(holds("VBoyDupes/Teleroboxer (JU) [!] (2).Vb", "three.Vb"));
    EXPECT_TRUE(holds("VBoyDupes/Teleroboxer (JU) [!] (3).Vb", "four.Vb"));
    EXPECT_EQ(knownImageData[43].runCount, 4);
    EXPECT_FALSE(settings.failed);
}

TEST_F(NamingTest, MoveKeepsTheOldName) {
    settings.rename = settings.move = true;
    settings.useSha1 = false;
    const auto a = imageWithCrcOf(47, 600), b = imageWithCrcOf(47, 601);
    writeFile("mine.vb", a);
    placeImage(knownImageData[47].crc, "mine.vb");
    EXPECT_TRUE(fs::exists("VBoyRen/mine.vb"));
    writeFile("mine.vb", b);
    stdoutOf([&] { placeImage(knownImageData[47].crc, "mine.vb"); });
    EXPECT_EQ(readText("VBoyDupes/mine.vb"), std::string(b.begin(), b.end()));
}

TEST_F(NamingTest, InplaceParksAClashUnderAQuorName) {
    settings.rename = settings.inplace = true;
    settings.useSha1 = false;
    // a.vb holds Golf but must become Jack Bros (J); the file named Jack Bros holds Golf.
    const auto jackBytes = imageWithCrcOf(13), golfBytes = imageWithCrcOf(9);
    const std::string jack(jackBytes.begin(), jackBytes.end());
    const std::string golf(golfBytes.begin(), golfBytes.end());
    writeText("a.vb", jack);
    writeText("Jack Bros (J) [!].vb", golf);
    placeImage(knownImageData[13].crc, "a.vb");
    EXPECT_TRUE(temporaryNamesUsed);
    EXPECT_EQ(readText("{Quor}Jack Bros (J) [!].vb"), jack);
    placeImage(knownImageData[9].crc, "Jack Bros (J) [!].vb");
    EXPECT_EQ(readText("Golf (U) [!].vb"), golf);
    settings.secondPass = true;
    placeImage(knownImageData[13].crc, "{Quor}Jack Bros (J) [!].vb");
    EXPECT_EQ(readText("Jack Bros (J) [!].vb"), jack);
    EXPECT_FALSE(fs::exists("VBoyRen"));
    // The second pass does not count again.
    EXPECT_EQ(knownImageData[13].haveCount, 1);
    EXPECT_EQ(knownImageData[9].haveCount, 1);
}

TEST_F(NamingTest, InplaceFileWithItsOwnNameStays) {
    settings.rename = settings.inplace = true;
    settings.useSha1 = false;
    const auto golfBytes = imageWithCrcOf(9);
    const std::string golf(golfBytes.begin(), golfBytes.end());
    writeText("Golf (U) [!].vb", golf);
    EXPECT_EQ(stdoutOf([&] { placeImage(knownImageData[9].crc, "Golf (U) [!].vb"); }), "");
    EXPECT_EQ(readText("Golf (U) [!].vb"), golf);
    EXPECT_FALSE(temporaryNamesUsed);
    EXPECT_EQ(knownImageData[9].haveCount, 1);
}

TEST_F(NamingTest, ListRunsOnlyCountAndLogChanges) {
    settings.list = settings.rename = true;
    settings.changes = true;
    settings.separator = '.';
    settings.useSha1 = false;
    writeText("golf.vb", "x");
    const std::string out = stdoutOf([&] { placeImage(knownImageData[9].crc, "golf.vb"); });
    EXPECT_EQ(out, "New: \"Golf.(U).[!].vb\"  Old: \"golf.vb\"\n");
    EXPECT_EQ(readText("VBoyLog.txt"), out);
    EXPECT_TRUE(fs::exists("golf.vb"));
    EXPECT_FALSE(fs::exists("VBoyRen"));
    EXPECT_EQ(knownImageData[9].haveCount, 1);
}

TEST_F(NamingTest, ChangesLogVariants) {
    settings.changes = true;
    logChange("Golf (U) [!].vb", "Golf (U) [!]");
    settings.changesReversed = true;
    logChange("g.x.vb", "Golf (U) [!]");
    settings.changesOnlyNew = true;
    logChange("Golf (U) [!].vb", "Golf (U) [!]"); // unchanged: nothing
    settings.quiet = true;
    EXPECT_EQ(stdoutOf([] { logChange("other.vb", "Golf (U) [!]"); }), "");
    EXPECT_EQ(readText("VBoyLog.txt"), "New: \"Golf (U) [!].vb\"  Old: \"Golf (U) [!].vb\"\n"
                                       "Old: \"g.x.vb\"  New: \"Golf (U) [!].vb\"\n"
                                       "Old: \"other.vb\"  New: \"Golf (U) [!].vb\"\n");
    settings.changes = false;
    logChange("x.vb", "Y");
    EXPECT_EQ(readText("VBoyLog.txt").find("\"x.vb\""), std::string::npos);
}

TEST_F(NamingTest, UnknownImagesAreLeftAlone) {
    settings.rename = true;
    writeText("u.vb", "x");
    placeImage(0x01020304, "u.vb");
    EXPECT_TRUE(fs::exists("u.vb"));
    EXPECT_FALSE(fs::exists("VBoyRen"));
}

TEST_F(NamingTest, TargetDirectoryInTheWayIsReported) {
    settings.rename = true;
    settings.useSha1 = false;
    writeText("VBoyRen", "a file, not a directory");
    writeText("g.vb", "g");
    EXPECT_EQ(stdoutOf([&] { placeImage(knownImageData[9].crc, "g.vb"); }),
              "Error creating dir: 'VBoyRen': Not a directory\n"
              "Cannot move 'g.vb' to 'VBoyRen/Golf (U) [!].vb': Not a directory\n");
    EXPECT_EQ(knownImageData[9].haveCount, 1); // held where it stays
    EXPECT_TRUE(fs::exists("g.vb"));
}

} // namespace

namespace {

// Joliet and FATX allow no ':' (nor * ? " < > |) in a name of any length: titles from a
// DAT may carry them.
TEST_F(NamingTest, DiscFormatsTakeNoColons) {
    struct Case {
        bool force63, forcexbox;
        const char* title;
        const char* name;
    } cases[] = {
        {true, false, "Zelda: A Link (USA)", "Zelda- A Link (USA)"},
        {false, true, "Zelda: A Link (USA)", "Zelda- A Link (USA)"},
        {false, true, "What? <Demo> \"x\" | y*", "What Demo x  y"},
        {false, false, "Zelda: A Link (USA)", "Zelda: A Link (USA)"},
    };
    for (const Case& c : cases) {
        settings.force63 = c.force63;
        settings.forcexbox = c.forcexbox;
        std::string name = c.title;
        finishName(name);
        EXPECT_EQ(name, c.name) << c.title;
    }
}

} // namespace
