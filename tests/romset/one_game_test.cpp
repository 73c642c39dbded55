// One game, one ROM: which image stands for each game, and what the reports, the fixdat
// and a rename make of it; every file's bytes accounted for by their SHA-256.
#include "dat.h"
#include "identify.h"
#include "one_game.h"
#include "program_run.h"

using namespace quortest;

namespace {

// One game of a Logiqx DAT, a clone when parent is given.
std::string game(const std::string& name, const std::vector<unsigned char>& bytes,
                 const std::string& parent = "", const std::string& status = "") {
    const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
    std::string sha1;
    for (std::uint32_t word : sums.sha1)
        sha1 += hex(word);
    return "<game name=\"" + name + "\"" + (parent.empty() ? "" : " cloneof=\"" + parent + "\"") +
           "><description>" + name + "</description><rom name=\"" + name + ".vb\" size=\"" +
           std::to_string(bytes.size()) + "\" crc=\"" + hex(sums.crc) + "\" sha1=\"" + sha1 + "\"" +
           (status.empty() ? "" : " status=\"" + status + "\"") + "/></game>\n";
}

const auto alphaUsa = makeImage(201), alphaJapan = makeImage(202), alphaEurope = makeImage(203);
const auto betaJapan = makeImage(204), betaUsa = makeImage(205);
const auto gammaUsa = makeImage(206), gammaAlt = makeImage(207);

// Three games: Alpha (its European dump a bad one), Beta (a Japanese parent with a USA
// clone) and Gamma (two USA dumps, the clone verified).
std::string familiesDat() {
    return "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Families</name></header>\n" +
           game("Alpha (USA)", alphaUsa) + game("Alpha (Japan)", alphaJapan, "Alpha (USA)") +
           game("Alpha (Europe)", alphaEurope, "Alpha (USA)", "baddump") +
           game("Beta (Japan)", betaJapan) + game("Beta (USA) (Rev 1)", betaUsa, "Beta (Japan)") +
           game("Gamma (USA)", gammaUsa) +
           game("Gamma (USA) (Alt)", gammaAlt, "Gamma (USA)", "verified") + "</datafile>\n";
}

TEST(OneGame, RegionsFromTitlesAndOrders) {
    struct Case {
        const char* title;
        unsigned regions;
    } titles[] = {
        {"Alpha (USA)", 1u << regionUsa},
        {"Alpha (Japan, USA)", 1u << regionUsa | 1u << regionJapan},
        {"Jack Bros (JU) [!]", 1u << regionUsa | 1u << regionJapan},
        {"Red Alarm (E)", 1u << regionEurope},
        {"Tetris (World) (Rev 1)", 1u << regionWorld},
        {"Croach, The (PD)", 0u}, // "PD" is no region
        {"Demo (Beta) (En,Ja)", 0u},
        {"Open (USA", 0u},
    };
    for (const Case& c : titles)
        EXPECT_EQ(regionsOfTitle(c.title), c.regions) << c.title;

    std::vector<int> order;
    std::string error;
    ASSERT_TRUE(parseRegionOrder("usa, Europe,J,usa", order, error));
    EXPECT_EQ(regionOrderText(order), "USA, EUR, JPN"); // each once, in the order given
    for (const char* wrong : {"", ",", "USA,Mars", "USAEUR"}) {
        EXPECT_FALSE(parseRegionOrder(wrong, order, error)) << wrong;
        EXPECT_NE(error.find("--1g1r"), std::string::npos) << error;
    }
    EXPECT_EQ(familyOfTitle("Jack Bros (J) [!]"), "Jack Bros");
    EXPECT_EQ(familyOfTitle("Croach, The (PD)"), "Croach, The");
}

TEST(OneGame, FamiliesAndDumpStatusSurviveTheStore) {
    DatImport dat;
    std::string error;
    ASSERT_TRUE(parseDatText(familiesDat(), dat, error)) << error;
    ASSERT_EQ(dat.images.size(), 7u);
    EXPECT_EQ(dat.images[0].family, "Alpha (USA)");
    EXPECT_EQ(dat.images[1].family, "Alpha (USA)");
    EXPECT_TRUE(dat.images[2].badDump);
    EXPECT_EQ(dat.images[4].family, "Beta (Japan)");
    EXPECT_TRUE(dat.images[6].verified);

    const fs::path store =
        fs::temp_directory_path() / ("one_game_store." + std::to_string(getpid()));
    ASSERT_TRUE(saveDatStore(store.string(), dat, error)) << error;
    DatImport back;
    EXPECT_EQ(loadDatStore(store.string(), back), DatStoreState::loaded);
    fs::remove(store);
    ASSERT_EQ(back.images.size(), dat.images.size());
    for (std::size_t i = 0; i < dat.images.size(); ++i) {
        EXPECT_EQ(back.images[i].family, dat.images[i].family) << i;
        EXPECT_EQ(back.images[i].verified, dat.images[i].verified) << i;
        EXPECT_EQ(back.images[i].badDump, dat.images[i].badDump) << i;
    }
}

class OneGameRun : public ProgramTree {
  protected:
    void SetUp() override {
        ProgramTree::SetUp();
        writeText(root_ / "families.dat", familiesDat());
        ASSERT_EQ(run({"dat", (root_ / "families.dat").string()}).status, 0);
    }
    // A run whose files must all still be there afterwards, each once.
    RunResult runAccounted(const std::vector<std::string>& args) {
        const auto before = digestsUnder(work_);
        const RunResult r = run(args);
        EXPECT_EQ(digestsUnder(work_), before) << "files lost or doubled\n" << r.out;
        return r;
    }
    // The titles a have or missing report lists below its header.
    static std::vector<std::string> titlesIn(const std::string& report) {
        std::vector<std::string> titles;
        const std::size_t blank = report.find("\n\n");
        for (std::size_t at = blank == std::string::npos ? report.size() : blank + 2;
             at < report.size();) {
            const std::size_t end = report.find('\n', at);
            titles.push_back(report.substr(at, end - at));
            at = end == std::string::npos ? report.size() : end + 1;
        }
        return titles;
    }
};

// The reports count games: one image for each, by the region order, never a bad dump
// where a good one exists, a verified dump before another of its region.
TEST_F(OneGameRun, ReportsCountOneImagePerGame) {
    writeFile(work_ / "a-jp.vb", alphaJapan);
    writeFile(work_ / "a-us.vb", alphaUsa);
    writeFile(work_ / "b-jp.vb", betaJapan);
    struct Case {
        std::string regions;
        std::vector<std::string> have, missing;
    } cases[] = {
        {"USA,EUR,JPN", {"Alpha (USA)"}, {"Beta (USA) (Rev 1)", "Gamma (USA) (Alt)"}},
        {"JPN,USA", {"Alpha (Japan)", "Beta (Japan)"}, {"Gamma (USA) (Alt)"}},
        // Europe first: Alpha's European dump is a bad one, so its USA dump stands.
        {"EUR,USA", {"Alpha (USA)"}, {"Beta (USA) (Rev 1)", "Gamma (USA) (Alt)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regions);
        fs::remove(root_ / "missing.dat");
        const RunResult r = runAccounted({"list", "--dat-only", "--1g1r", c.regions, "--fixdat",
                                          (root_ / "missing.dat").string()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("1G1R: one image for each of 3 games"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("You have " + std::to_string(c.have.size()) + " of 3 known"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(titlesIn(readText(work_ / "VBoyHave.txt")), c.have);
        EXPECT_EQ(titlesIn(readText(work_ / "VBoyMiss.txt")), c.missing);
        DatImport fixdat;
        std::string error;
        ASSERT_TRUE(parseDatText(readText(root_ / "missing.dat"), fixdat, error)) << error;
        std::vector<std::string> games;
        for (const DatImage& image : fixdat.images)
            games.push_back(image.game);
        EXPECT_EQ(games, c.missing);
        fs::remove(work_ / "VBoyHave.txt");
        fs::remove(work_ / "VBoyMiss.txt");
        fs::remove(work_ / "QuorVBoy.db");
    }
    // Without --1g1r every image counts for itself.
    const RunResult all = runAccounted({"list", "--dat-only"});
    EXPECT_NE(all.out.find("You have 3 of 7 known"), std::string::npos) << all.out;
}

// A rename files the chosen images into VBoyRen and the other versions into VBoyOthers; a
// later run counts what each folder holds and leaves VBoyOthers to itself.
TEST_F(OneGameRun, RenameFilesOtherVersionsApart) {
    writeFile(work_ / "a-jp.vb", alphaJapan);
    writeFile(work_ / "a-us.vb", alphaUsa);
    writeFile(work_ / "b-jp.vb", betaJapan);
    writeFile(work_ / "copy of a-jp.vb", alphaJapan);
    fs::create_directories(work_ / "sub");
    writeFile(work_ / "sub" / "g.vb", gammaUsa);

    const RunResult dry = runAccounted({"rename", "-r", "--1g1r", "USA", "-n"});
    EXPECT_NE(dry.out.find("would: move 'a-jp.vb' to 'VBoyOthers/Alpha (Japan).vb'\n"),
              std::string::npos)
        << dry.out;
    EXPECT_FALSE(fs::exists(work_ / "VBoyOthers"));

    const RunResult r = runAccounted({"rename", "-r", "--1g1r", "USA", "--dat-only"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readText(work_ / "VBoyRen" / "Alpha (USA).vb"),
              std::string(alphaUsa.begin(), alphaUsa.end()));
    EXPECT_EQ(readText(work_ / "VBoyOthers" / "Alpha (Japan).vb"),
              std::string(alphaJapan.begin(), alphaJapan.end()));
    EXPECT_EQ(readText(work_ / "VBoyOthers" / "Beta (Japan).vb"),
              std::string(betaJapan.begin(), betaJapan.end()));
    // Gamma's chosen image is its verified clone: the plain dump is another version.
    EXPECT_TRUE(fs::exists(work_ / "VBoyOthers" / "Gamma (USA).vb"));
    // A second copy of another version is a duplicate like any other.
    EXPECT_TRUE(fs::exists(work_ / "VBoyDupes" / "Alpha (Japan).vb"));
    EXPECT_EQ(titlesIn(readText(work_ / "VBoyHave.txt")), std::vector<std::string>{"Alpha (USA)"});

    // Run again: nothing left to move, VBoyOthers is not walked, the totals stand.
    const auto names = digestsUnder(work_);
    const RunResult again = runAccounted({"rename", "-r", "--1g1r", "USA", "--dat-only"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("would:"), std::string::npos);
    EXPECT_EQ(again.out.find("Cannot move"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("You have 1 of 3 known"), std::string::npos) << again.out;
    EXPECT_TRUE(fs::exists(work_ / "VBoyOthers" / "Alpha (Japan).vb"));
}

// --1g1r goes with the runs that report; a word that is no region is a usage error, and
// neither changes anything.
TEST_F(OneGameRun, UsageErrorsChangeNothing) {
    writeFile(work_ / "a-jp.vb", alphaJapan);
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"rename", "--1g1r", "USA,Mars"}, "--1g1r: 'Mars' is no region (USA, EUR, JPN, World)\n"},
        {{"scan", "--1g1r", "USA"}, "--1g1r goes with rename, move, inplace or list\n"},
        {{"rename", "--1g1r"}, "Option '--1g1r' needs regions (USA,EUR,JPN)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const RunResult r = runAccounted(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.reason + "Run 'QuorVBoy --help' for the usage.\n");
        EXPECT_TRUE(fs::exists(work_ / "a-jp.vb"));
        EXPECT_FALSE(fs::exists(work_ / "VBoyHave.txt"));
    }
}

} // namespace
