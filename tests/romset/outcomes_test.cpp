// Every outcome of a run told truly: failed file operations with their reason and exit
// status 1, no image counted where it did not arrive, no file lost or doubled, report-only
// runs that change nothing, and CRC-only matches told apart.
#include <algorithm>
#include <functional>

#include "program_run.h"

using namespace quortest;

namespace {

const auto abacus = makeImage(1);   // row 1, CRC-32 and SHA-1
const auto bouncing = makeImage(2); // row 2
const std::string abacusTitle = "Abacus Demo by Bitsmith (PD)";

std::string text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Bytes that are no image of the catalogue, though they pass the format test.
std::string junk() {
    return text(makeImage(4321));
}

struct OutcomeCase {
    const char* name;
    std::function<void(const fs::path& work)> setup;
    std::vector<std::string> args;
    bool readOnly; // the run's directory cannot be written (run unprivileged)
    int status;
    std::vector<std::string> said;    // lines the run must print
    std::vector<std::string> notSaid; // texts it must not print
    // The have listing: every known image found, moved or not; "-" for no listing.
    std::string have;
    std::map<std::string, std::string> after; // where contents must be afterwards
};

class Outcomes : public ProgramTree {};

TEST_F(Outcomes, EveryFailureIsToldAndNothingIsLost) {
    auto haveListing = [](int held, const std::string& titles) {
        char header[128];
        std::snprintf(header, sizeof header,
                      " You have %d of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n", held);
        return header + titles;
    };
    const std::string renamed = "VBoyRen/" + abacusTitle + ".vb";
    const OutcomeCase cases[] = {
        {"all well",
         [](const fs::path& w) {
             writeFile(w / "abacus.vb", abacus);
             writeFile(w / "cube.vb", bouncing);
         },
         {"rename", "changes"},
         false,
         0,
         {"New: \"VBoyRen/" + abacusTitle + ".vb\"  Old: \"abacus.vb\"\n"},
         {"Cannot move", "Cannot rename", "Cannot write", "Error"},
         haveListing(2, abacusTitle + "\nBouncing Cube by Pixelwright (PD)\n"),
         {{renamed, text(abacus)},
          {"VBoyRen/Bouncing Cube by Pixelwright (PD).vb", text(bouncing)}}},
        {"a plain file where the target folder goes",
         [](const fs::path& w) {
             writeText(w / "VBoyRen", "x\n");
             writeFile(w / "abacus.vb", abacus);
             writeFile(w / "cube.vb", bouncing);
         },
         {"rename", "changes"},
         false,
         1,
         {"Error creating dir: 'VBoyRen': Not a directory\n",
          "Cannot move 'abacus.vb' to '" + renamed + "': Not a directory\n",
          "Cannot move 'cube.vb' to 'VBoyRen/Bouncing Cube by Pixelwright (PD).vb': Not a "
          "directory\n"},
         {"New:"},
         haveListing(2, abacusTitle + "\nBouncing Cube by Pixelwright (PD)\n"),
         {{"abacus.vb", text(abacus)}, {"cube.vb", text(bouncing)}, {"VBoyRen", "x\n"}}},
        {"a separator that makes folders of a name",
         [](const fs::path& w) { writeFile(w / "abacus.vb", abacus); },
         {"rename", "sep/", "changes"},
         false,
         1,
         {"Cannot move 'abacus.vb' to 'VBoyRen/Abacus/Demo/by/Bitsmith/(PD).vb': No such file "
          "or directory\n"},
         {"New:"},
         haveListing(1, abacusTitle + "\n"),
         {{"abacus.vb", text(abacus)}}},
        {"a read-only folder, rename",
         [](const fs::path& w) { writeFile(w / "abacus.vb", abacus); },
         {"rename", "changes"},
         true,
         1,
         {"Error creating dir: 'VBoyRen': Permission denied\n",
          "Cannot move 'abacus.vb' to '" + renamed + "': Permission denied\n",
          "/VBoyMiss.txt': Permission denied\n"},
         {"New:", "already exists"},
         "-",
         {{"abacus.vb", text(abacus)}}},
        {"a read-only folder, in place",
         [](const fs::path& w) { writeFile(w / "abacus.vb", abacus); },
         {"inplace", "changes"},
         true,
         1,
         {"Cannot rename 'abacus.vb' to './" + abacusTitle + ".vb': Permission denied\n"},
         {"New:", "already exists", "{Quor}"},
         "-",
         {{"abacus.vb", text(abacus)}}},
        {"other bytes holding the name, in place",
         [](const fs::path& w) {
             writeText(w / (abacusTitle + ".vb"), junk());
             writeFile(w / "copy.vb", abacus);
         },
         {"inplace"},
         false,
         1,
         {"Cannot rename 'copy.vb' to './" + abacusTitle +
          ".vb': the name is taken by a different file\n"},
         {"{Quor}", "already exists"},
         haveListing(1, abacusTitle + "\n"),
         {{abacusTitle + ".vb", junk()}, {"copy.vb", text(abacus)}}},
        {"other bytes holding the name in the target folder",
         [](const fs::path& w) {
             fs::create_directory(w / "VBoyRen");
             writeText(w / "VBoyRen" / (abacusTitle + ".vb"), junk());
             writeFile(w / "abacus.vb", abacus);
         },
         {"rename"},
         false,
         1,
         {"Cannot move 'abacus.vb' to '" + renamed + "': the name is taken by a different file\n"},
         {"already exists"},
         haveListing(1, abacusTitle + "\n"),
         {{renamed, junk()}, {"abacus.vb", text(abacus)}}},
        {"a true duplicate still goes to the duplicates folder",
         [](const fs::path& w) {
             fs::create_directory(w / "VBoyRen");
             writeFile(w / "VBoyRen" / (abacusTitle + ".vb"), abacus);
             writeFile(w / "again.vb", abacus);
         },
         {"rename"},
         false,
         0,
         {"File " + renamed + " already exists (Original: again.vb)\n"},
         {"Cannot move", "Cannot rename", "Cannot write"},
         haveListing(1, abacusTitle + "\n"),
         {{renamed, text(abacus)}, {"VBoyDupes/" + abacusTitle + ".vb", text(abacus)}}},
        {"a plain file where the duplicates folder goes",
         [](const fs::path& w) {
             fs::create_directory(w / "VBoyRen");
             writeFile(w / "VBoyRen" / (abacusTitle + ".vb"), abacus);
             writeText(w / "VBoyDupes", "d\n");
             writeFile(w / "again.vb", abacus);
         },
         {"rename"},
         false,
         1,
         {"File " + renamed + " already exists (Original: again.vb)\n",
          "Error creating dir: 'VBoyDupes': Not a directory\n"},
         {},
         haveListing(1, abacusTitle + "\n"),
         {{renamed, text(abacus)}, {"again.vb", text(abacus)}, {"VBoyDupes", "d\n"}}},
        {"a swap in place settles in the second pass without showing parked names",
         [](const fs::path& w) {
             writeFile(w / (abacusTitle + ".vb"), bouncing);
             writeFile(w / "Bouncing Cube by Pixelwright (PD).vb", abacus);
         },
         {"inplace", "changes"},
         false,
         0,
         {"New: \"" + abacusTitle + ".vb\"  Old: \"Bouncing Cube by Pixelwright (PD).vb\"\n"},
         {"{Quor}", "Cannot move", "Cannot rename", "Cannot write"},
         haveListing(2, abacusTitle + "\nBouncing Cube by Pixelwright (PD)\n"),
         {{abacusTitle + ".vb", text(abacus)},
          {"Bouncing Cube by Pixelwright (PD).vb", text(bouncing)}}},
        {"a CRC-32 match with another SHA-1 is a bad or altered dump",
         [](const fs::path& w) { writeFile(w / "golf.vb", imageWithCrcOf(9)); },
         {"rename"},
         false,
         0,
         {"golf.vb: CRC matches \"Golf (U) [!]\" but SHA-1 differs: bad or altered dump\n",
          "1 bad or altered dump found (CRC-32 of a known image, SHA-1 differs)\n"},
         {"Cannot move", "Cannot rename", "Cannot write"},
         "-",
         {{"golf.vb", text(imageWithCrcOf(9))}}},
        {"CRC32 trusts the CRC-32 alone",
         [](const fs::path& w) { writeFile(w / "golf.vb", imageWithCrcOf(9)); },
         {"rename", "CRC32"},
         false,
         0,
         {},
         {"SHA-1 differs"},
         haveListing(1, "Golf (U) [!]\n"),
         {{"VBoyRen/Golf (U) [!].vb", text(imageWithCrcOf(9))}}},
    };

    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(work_))
            fs::remove_all(entry.path(), ignored);
        fs::remove(prog_ / "QuorVBoy.db", ignored);
        c.setup(work_);
        const auto before = filesUnder(work_);
        if (c.readOnly) chmod(work_.c_str(), 0555);
        const RunResult r = run(c.args, c.readOnly);
        chmod(work_.c_str(), 0755);

        EXPECT_EQ(r.status, c.status) << r.out;
        for (const std::string& line : c.said)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n---\n" << r.out;
        for (const std::string& part : c.notSaid)
            EXPECT_EQ(r.out.find(part), std::string::npos) << part << "\n---\n" << r.out;
        if (c.have == "-")
            EXPECT_FALSE(fs::exists(work_ / "VBoyHave.txt"));
        else
            EXPECT_EQ(readText(work_ / "VBoyHave.txt"), c.have);

        // Every file is accounted for: the same contents as before, where expected.
        const auto after = filesUnder(work_);
        EXPECT_EQ(contentsOf(after), contentsOf(before));
        for (const auto& [path, bytes] : c.after) {
            const auto found = after.find(path);
            EXPECT_TRUE(found != after.end() && found->second == bytes) << path;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find(".txt.") == std::string::npos &&
                        name.find(".db.") == std::string::npos)
                << "temporary report left: " << entry.path();
        }
    }
}

TEST_F(Outcomes, ReportOnlyRunsChangeNothingButTheirReports) {
    writeText(prog_ / "QuorInfo.cfg", "[VBoy]\nEXT=.vb.1\n");
    auto first = makeImage(77);
    writeFile(work_ / "game.1", first);
    writeFile(work_ / "game.2", makeImage(78));
    writeFile(work_ / "abacus.vb", abacus);
    writeFile(work_ / "golf.vb", imageWithCrcOf(9));
    const auto before = filesUnder(work_);
    const auto names = [this] {
        std::vector<std::string> list;
        for (const auto& entry : fs::recursive_directory_iterator(work_))
            list.push_back(entry.path().lexically_relative(work_).string());
        std::sort(list.begin(), list.end());
        return list;
    };

    const RunResult list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_EQ(filesUnder(work_), before);
    EXPECT_FALSE(fs::exists(work_ / "game.smd"));
    // The record of what the folder holds is one of the reports.
    const std::vector<std::string> listed = {
        "QuorVBoy.db", "VBoyHave.txt", "VBoyMiss.txt", "abacus.vb", "game.1", "game.2", "golf.vb"};
    EXPECT_EQ(names(), listed);

    fs::remove(work_ / "VBoyHave.txt");
    fs::remove(work_ / "VBoyMiss.txt");
    const RunResult scan = run({"scan"});
    EXPECT_EQ(scan.status, 0);
    EXPECT_EQ(filesUnder(work_), before);
    const std::string listing = readText(work_ / "VBoyScan.txt");
    const std::string note =
        "\", // golf.vb: CRC matches \"Golf (U) [!]\" but SHA-1 differs: bad or altered dump\n";
    const std::size_t golf = listing.find(" golf|");
    ASSERT_NE(golf, std::string::npos) << listing;
    EXPECT_NE(listing.find(note, golf), std::string::npos) << listing;
    EXPECT_EQ(listing.substr(golf - 9, 9), "\"2199af41"); // row 9's CRC-32, forged
    EXPECT_NE(scan.out.find(note), std::string::npos);
    EXPECT_NE(scan.out.find("1 bad or altered dump found"), std::string::npos);
}

using Placement = QuorTest;

// A file that vanishes between its identification and its rename.
TEST_F(Placement, VanishedFileIsReportedAndNotCounted) {
    settings.rename = true;
    settings.changes = true;
    const auto image = makeImage(1);
    load(image);
    computeImageIdentity(image.data(), image.size());
    const std::string out = stdoutOf([&] { placeImage(lastIdentity.crc, "gone.vb"); });
    EXPECT_EQ(out, "Cannot move 'gone.vb' to 'VBoyRen/" + abacusTitle +
                       ".vb': No such file or directory\n");
    EXPECT_TRUE(settings.failed);
    EXPECT_EQ(knownImageData[1].haveCount, 0);
    EXPECT_FALSE(fs::exists("VBoyLog.txt"));
}

} // namespace
