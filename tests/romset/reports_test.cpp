// End-of-run reports, the scan listing, audits, the MESS export and the message channel.
#include <algorithm>

#include "collection.h"
#include "quor_support.h"

using namespace quortest;

namespace {

using ReportsTest = QuorTest;

TEST_F(ReportsTest, MissingReportWithNothingFound) {
    const std::string out = stdoutOf([] { writeMissingReport(); });
    const std::string header =
        "You are missing 66 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n";
    EXPECT_EQ(out, header);
    const std::string file = readText(dir_ / "VBoyMiss.txt");
    EXPECT_EQ(file.rfind(" " + header + "3D Tetris (U) [!]\n", 0), 0u);
    EXPECT_NE(file.find("\nWaterworld (U) [b1]\n"), std::string::npos);

    stdoutOf([] { writeHaveReport(); });
    EXPECT_FALSE(fs::exists(dir_ / "VBoyHave.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "QuorVBoy.db"));
}

TEST_F(ReportsTest, ExcludedRowsInBothFormats) {
    // Six absent rows covered by a pattern that does not count as missing.
    writeText("QuorInfo.cfg", "[VBoy]\nNester:N;;N\nVirtual League Baseball (U) [a1:V;;n\n");
    stdoutOf([] { readConfiguration(); });
    knownImageData[0].haveCount = 1;
    knownImageData[24].haveCount = 1; // held Nester rows are not excluded
    knownImageData[25].haveCount = 1;
    EXPECT_EQ(stdoutOf([] { writeMissingReport(); }),
              "You are missing 59 of 62 known Nintendo Virtual Boy ROMS (V2.01)\n\n");
    knownImageData[24].haveCount = 0;
    knownImageData[25].haveCount = 0;
    EXPECT_EQ(stdoutOf([] { writeMissingReport(); }),
              "You are missing 59 of 60 known Nintendo Virtual Boy ROMS (V2.01)\n\n");
    settings.oldFormat = true;
    EXPECT_EQ(stdoutOf([] { writeMissingReport(); }),
              "You are missing 59 of 60 known Nintendo Virtual Boy (2.01) ROMS (6 excluded)\n\n");
    EXPECT_EQ(readText("VBoyMiss.txt").find("Nester"), std::string::npos);
}

TEST_F(ReportsTest, HaveReportWithDuplicates) {
    // Places that exist: one copy of row 3; of row 9 one recorded by an earlier run and
    // one found now; of row 47 three found now, two of them in one archive.
    fs::create_directory("old");
    for (const char* file : {"croach.vb", "golf.vb", "old/golf.vb", "t.vb", "t.zip"})
        writeText(file, file);
    holdImage(3, "croach.vb");
    holdImage(9, "old/golf.vb", "", true);
    holdImage(9, "./golf.vb");
    holdImage(47, "t.vb");
    holdImage(47, "t.zip", "a.vb");
    holdImage(47, "t.zip", "b.vb");
    holdImage(47, "t.zip", "b.vb"); // the same place again: still one copy
    settleCounts();
    const std::string out = stdoutOf([] { writeHaveReport(); });
    EXPECT_EQ(out, "You have 3 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n"
                   "Multiple copies of the following were found (this session):\n"
                   "V Tetris (J) [!] [3 copies]\n"
                   "2 duplicates in total were found (previous + this session)\n");
    EXPECT_EQ(readText("VBoyHave.txt"),
              " You have 3 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n"
              "Croach, The (PD)\nGolf (U) [!]\nV Tetris (J) [!]\n");
    EXPECT_EQ(readText("VBoyDupesG.txt"), "Golf (U) [!] [2 copies]\nV Tetris (J) [!] [3 copies]\n");
    EXPECT_EQ(readText("VBoyDupesL.txt"), "V Tetris (J) [!] [3 copies]\n");
    // The record names every place, each once.
    const std::string record = readText("QuorVBoy.db");
    EXPECT_EQ(record.rfind("QUOR 20\n", 0), 0u) << record;
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 7) << record;
    for (const char* place : {"\tcroach.vb\t\n", "\tgolf.vb\t\n", "\told/golf.vb\t\n", "\tt.vb\t\n",
                              "\tt.zip\ta.vb\n", "\tt.zip\tb.vb\n"})
        EXPECT_NE(record.find(place), std::string::npos) << place << record;

    // The session listing is appended; the collection file is left alone with NODB.
    settings.nodb = true;
    settings.oldFormat = true;
    fs::remove("QuorVBoy.db");
    const std::string again = stdoutOf([] { writeHaveReport(); });
    EXPECT_EQ(again.rfind("You have 3 of 66 known Nintendo Virtual Boy (2.01) ROMS\n\n"
                          "NODB specified, QuorVBoy.db was not updated\n",
                          0),
              0u);
    EXPECT_FALSE(fs::exists("QuorVBoy.db"));
    EXPECT_EQ(readText("VBoyDupesL.txt"),
              "V Tetris (J) [!] [3 copies]\nV Tetris (J) [!] [3 copies]\n");
}

// What a have listing says is never taken for what is held: its images may be gone.
TEST_F(ReportsTest, HaveListingNeverFeedsTheNextRun) {
    writeText("g.vb", "g");
    holdImage(12, "g.vb");
    holdImage(60, "g.vb", "inside");
    settleCounts();
    stdoutOf([] { writeHaveReport(); });
    ASSERT_NE(readText("VBoyHave.txt").find("Virtual Pong (PD)"), std::string::npos);
    for (bool nodb : {true, false}) {
        fs::remove("QuorVBoy.db");
        loadKnownImages();
        settings.nodb = nodb;
        stdoutOf([] { loadCollectionState(); });
        EXPECT_EQ(knownImageData[12].haveCount, 0);
        EXPECT_EQ(knownImageData[60].haveCount, 0);
    }
}

TEST_F(ReportsTest, ScanListingLinesLookLikeCatalogueRows) {
    const auto image = makeImage(11);
    computeImageIdentity(image.data(), image.size());
    const std::string out = stdoutOf([] { writeScanLine("hue.test.vb", lastIdentity.crc); });
    const std::string expected =
        "\"9d4ed106 hue.test|6fd0476c 8070e058 b9dba0dd e82b47a3 d9e1a425\",\n";
    EXPECT_EQ(out, expected);
    settings.quiet = true;
    EXPECT_EQ(stdoutOf([] { writeScanLine("x", 0x1234, nullptr, "sub/x.zip (x)"); }), "");
    closeScanListing();
    EXPECT_EQ(
        readText("VBoyScan.txt"),
        "// VBoyScan: the images of one scan, each line naming its file (and member)\n" + expected +
            "\"00001234 x|6fd0476c 8070e058 b9dba0dd e82b47a3 d9e1a425\", // sub/x.zip (x)\n");
}

TEST_F(ReportsTest, AuditReports) {
    settings.auditReport[1] = true;
    EXPECT_EQ(stdoutOf([] { runAudits(); }),
              "Joliet CD filename length errors:\nNo errors found\n");

    settings = RunSettings{};
    settings.auditReport[2] = true;
    EXPECT_EQ(stdoutOf([] { runAudits(); }),
              "Unmatched listings in QuorInfo.cfg\n"
              "Cannot open " +
                  programDir + "QuorInfo.cfg, Using Default Settings\n" +
                  "QuorInfo.cfg not found or no entries for [VBoy]\n");

    resetConfiguration();
    writeText("QuorInfo.cfg", "[VBoy]\n*0123456789ABCDEFGHIJKLMNOPQRSTU:All but V\nV :V\n");
    settings.auditReport[5] = true;
    const std::string out = stdoutOf([] { runAudits(); });
    // Pattern 0 takes every first letter but V and W; "V " only takes "V Tetris".
    EXPECT_EQ(out.find("Unmatched listings in QuorInfo.cfg\n"), 0u);
    EXPECT_EQ(out.find("V Tetris (J) [!]|"), std::string::npos);
    EXPECT_NE(out.find("\nWaterworld (U) [!]|dcc46484 bd0acab0 ac1ea178 f425a0f5 ccfb8dc2\n"),
              std::string::npos);
    EXPECT_NE(out.find("\n\n\n Matches  Pattern\n\n"
                       "   49     *0123456789ABCDEFGHIJKLMNOPQRSTU\n"
                       "    1     V \n"
                       "\n16 Unmatched Entries (use audit2 to list)\n"),
              std::string::npos);
}

TEST_F(ReportsTest, GroupAuditsPrintEveryTopLevelGroup) {
    settings.auditReport[3] = true;
    const std::string parens = stdoutOf([] { runAudits(); });
    EXPECT_EQ(parens.rfind("(U)\n(PD)\n(PD)\n(PD)\n", 0), 0u);
    EXPECT_EQ(parens.find("unmatched"), std::string::npos);
    settings.auditReport[3] = false;
    settings.auditReport[4] = true;
    const std::string brackets = stdoutOf([] { runAudits(); });
    EXPECT_EQ(brackets.rfind("[!]\n[!]\n[a1]\n[!]\n", 0), 0u);
    EXPECT_NE(brackets.find("[a1]\n[b1]\n"), std::string::npos);
    settings.quiet = true;
    EXPECT_EQ(stdoutOf([] { runAudits(); }), "");
}

TEST_F(ReportsTest, MessExport) {
    const std::string out = stdoutOf([] { exportMessCrc(); });
    EXPECT_EQ(out.rfind("# This MESS CRC file was generated from Dravik's Quor databases (V2.01)\n"
                        "# Please keep this notice intact if editing this file\n"
                        "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
                        "\n[vboy]\n"
                        "bb71b522= 3D Tetris (U) | | | Known Good Dump\n",
                        0),
              0u);
    EXPECT_NE(out.find("\n82a95e51= Waterworld (U) | | | Known Good Dump\n"), std::string::npos);
    EXPECT_NE(out.find("\n742298d1= Waterworld (U) | | | Known Bad Dump\n"), std::string::npos);
    EXPECT_NE(out.find("\n2e20b6e7= Virtual League Baseball (U) | | | \n"), std::string::npos);
    EXPECT_NE(out.find("\n736b40d6= Virtual League Baseball (U) [a1] | | | \n"), std::string::npos);

    settings.messRaw = true;
    const std::string raw = stdoutOf([] { exportMessCrc(); });
    EXPECT_NE(raw.find("\n82a95e51= Waterworld (U) [!] | | | Known Good Dump\n"),
              std::string::npos);
}

TEST_F(ReportsTest, MessageChannelHonoursQuietAndLog) {
    settings.quiet = true;
    settings.logmsgs = true;
    EXPECT_EQ(stdoutOf([] { logMessage("one %d\n", 1); }), "");
    settings.quiet = false;
    EXPECT_EQ(stdoutOf([] { logMessage("two\n"); }), "two\n");
    closeMessageLog();
    EXPECT_EQ(readText("VBoyMsgs.txt"), "one 1\ntwo\n");
    // Over-long messages are cut, never overrun.
    const std::string longText(700, 'z');
    EXPECT_EQ(stdoutOf([&] { logMessage("%s", longText.c_str()); }), std::string(511, 'z'));
}

TEST_F(ReportsTest, ReportPlacement) {
    std::FILE* have = openReport("VBoyHave", "w");
    ASSERT_NE(have, nullptr);
    std::fclose(have);
    EXPECT_TRUE(fs::exists(dir_ / "VBoyHave.txt"));
    // The collection's record lies in the collection folder, not beside the program.
    fs::create_directory(dir_ / "prog");
    programDir = (dir_ / "prog").string() + "/";
    std::FILE* db = openReport("QuorVBoy.db", "wb");
    ASSERT_NE(db, nullptr);
    std::fclose(db);
    EXPECT_TRUE(fs::exists(dir_ / "QuorVBoy.db"));
    EXPECT_FALSE(fs::exists(dir_ / "prog" / "QuorVBoy.db"));

    // Reports live in the start directory only: one that cannot be written there is not
    // written anywhere else, and none is read from elsewhere.
    fs::create_directory(dir_ / "home");
    writeText(dir_ / "home" / "VBoyHave.txt", " You have 1 of 66\n\nGolf (U) [!]\n");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", (dir_ / "home").c_str(), 1);
    startDir = (dir_ / "no such dir").string();
    std::string out = stdoutOf([&] { EXPECT_EQ(openReport("VBoyMiss", "w"), nullptr); });
    EXPECT_EQ(out, "");
    out = stdoutOf([] { writeMissingReport(); });
    EXPECT_NE(out.find("Cannot write '" + (dir_ / "no such dir" / "VBoyMiss.txt").string() +
                       "': No such file or directory\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(settings.failed);
    EXPECT_FALSE(fs::exists(dir_ / "home" / "VBoyMiss.txt"));
    settings.nodb = true;
    stdoutOf([] { loadCollectionState(); });
    EXPECT_EQ(knownImageData[9].haveCount, 0);
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
