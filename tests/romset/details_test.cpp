// The smaller faults a collector met, each run through the program: names a file system
// takes, a dry run's marks, the scan listing, a record changed or cut behind the
// program's back. Every file's bytes are accounted for by their SHA-256.
#include <sys/stat.h>

#include "identify.h"
#include "program_run.h"

using namespace quortest;

namespace {

std::string datOf(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& games) {
    std::string text =
        "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Details</name></header>\n";
    for (const auto& [name, bytes] : games) {
        const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
        std::string sha1;
        for (std::uint32_t word : sums.sha1)
            sha1 += hex(word);
        text += "<game name=\"" + name + "\"><description>" + name + "</description><rom name=\"" +
                "r.vb\" size=\"" + std::to_string(bytes.size()) + "\" crc=\"" + hex(sums.crc) +
                "\" sha1=\"" + sha1 + "\"/></game>\n";
    }
    return text + "</datafile>\n";
}

const auto abacus = makeImage(1); // built-in row 1
const std::string abacusTitle = "Abacus Demo by Bitsmith (PD)";

class Details : public ProgramTree {
  protected:
    RunResult runAccounted(const std::vector<std::string>& args) {
        const auto before = digestsUnder(work_);
        const RunResult r = run(args);
        EXPECT_EQ(digestsUnder(work_), before) << "files lost or doubled\n" << r.out;
        return r;
    }
    void importDat(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& games) {
        writeText(root_ / "details.dat", datOf(games));
        ASSERT_EQ(run({"dat", (root_ / "details.dat").string()}).status, 0);
    }
    // Gives a file a time of its own, so that a change keeps no stamp of the old one.
    static void stamp(const fs::path& file, long seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
};

// A DAT title longer than a file name can be is cut to what the file system takes (the
// image and its duplicate filed, nothing "too long"); the disc formats take ':' out of
// every name; audit1 names the long title.
TEST_F(Details, NamesAreCutToWhatTheFileSystemTakes) {
    const std::string longTitle = "Long " + std::string(252, 'x') + " (USA)"; // 263 characters
    const auto longImage = makeImage(211), colonImage = makeImage(212);
    importDat({{longTitle, longImage}, {"Zelda: A Link (USA)", colonImage}});
    writeFile(work_ / "long.vb", longImage);
    writeFile(work_ / "long copy.vb", longImage);
    writeFile(work_ / "colon.vb", colonImage);

    const RunResult r = runAccounted({"rename", "force63"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("too long"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / "Zelda- A Link (USA).vb"));
    for (const char* folder : {"VBoyRen", "VBoyDupes"}) {
        std::size_t found = 0;
        for (const auto& entry : fs::directory_iterator(work_ / folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Long", 0) != 0) continue;
            ++found;
            EXPECT_LE(name.size(), 255u) << name;
            EXPECT_TRUE(name.ends_with(".vb")) << name;
        }
        EXPECT_EQ(found, 1u) << folder;
    }
    // force63 keeps its own length rule inside the cut.
    const RunResult plain = runAccounted({"audit1"});
    EXPECT_NE(plain.out.find("[263] " + longTitle + "\n"), std::string::npos) << plain.out;

    // Without a disc format the long title is cut all the same; a second run finds the
    // file under the name it was given.
    fs::remove_all(work_);
    fs::create_directories(work_);
    writeFile(work_ / "long.vb", longImage);
    EXPECT_EQ(runAccounted({"rename"}).status, 0);
    const RunResult again = runAccounted({"list"});
    EXPECT_NE(again.out.find("You have 1 of 68"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("is gone"), std::string::npos) << again.out;
}

// A dry run marks what it would do, failures of those actions included, and nothing else.
TEST_F(Details, DryRunMarksEveryPlannedActionAndNothingElse) {
    writeFile(work_ / "a.vb", abacus);
    fs::create_directories(work_ / "VBoyRen");
    writeText(work_ / "VBoyRen" / (abacusTitle + ".vb"), "not the image\n");
    writeFile(work_ / "b.vb", makeImage(2));

    const RunResult r = runAccounted({"rename", "-n"});
    EXPECT_EQ(r.status, 1) << r.out; // the real run would fail
    EXPECT_NE(r.out.find("would: Cannot move 'a.vb' to 'VBoyRen/" + abacusTitle +
                         ".vb': the name is taken by a different file\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("would: move 'b.vb' to 'VBoyRen/Bouncing Cube by Pixelwright (PD).vb'\n"),
              std::string::npos)
        << r.out;
    // What it reads and counts is no plan.
    EXPECT_NE(r.out.find("\nScanning ./*.vb.vboy.bin\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nYou have 2 of 66 known"), std::string::npos) << r.out;
    for (std::size_t at = r.out.find("would: "); at != std::string::npos;
         at = r.out.find("would: ", at + 1)) {
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_TRUE(line.rfind("would: move '", 0) == 0 ||
                    line.rfind("would: Cannot move '", 0) == 0)
            << line;
    }
    EXPECT_FALSE(fs::exists(work_ / "VBoyHave.txt"));
}

// VBoyScan.txt holds one scan, each line naming its file, in its folder or archive.
TEST_F(Details, ScanListingIsOneScanNamingEachFile) {
    writeFile(work_ / "top.vb", abacus);
    fs::create_directories(work_ / "sub");
    write7z(work_ / "sub" / "pack.7z", {{"inner.vb", makeImage(2)}});
    EXPECT_EQ(runAccounted({"scand"}).status, 0);
    const std::string first = readText(work_ / "VBoyScan.txt");
    EXPECT_NE(first.find("\", // top.vb\n"), std::string::npos) << first;
    EXPECT_NE(first.find(" inner|"), std::string::npos) << first;
    EXPECT_NE(first.find("\", // sub/pack.7z (inner.vb)\n"), std::string::npos) << first;

    fs::remove(work_ / "top.vb");
    EXPECT_EQ(runAccounted({"scand"}).status, 0);
    const std::string second = readText(work_ / "VBoyScan.txt");
    EXPECT_EQ(second.find("top.vb"), std::string::npos) << second; // not appended to
    EXPECT_EQ(second.find(" inner|"), second.rfind(" inner|")) << second;
}

// A file changed in place, where the walk passes and where it does not, leaves the reports
// with the reason.
TEST_F(Details, AFileChangedInPlaceIsGoneSinceTheLastRun) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", makeImage(2));
    ASSERT_EQ(runAccounted({"rename"}).status, 0);
    writeFile(work_ / "c.vb", makeImage(4));
    ASSERT_EQ(runAccounted({"inplace"}).status, 0);
    const fs::path filed = work_ / "VBoyRen" / (abacusTitle + ".vb");
    const fs::path inPlace = work_ / "Dot Maze by Redline Crew (PD).vb";
    ASSERT_TRUE(fs::exists(filed));
    ASSERT_TRUE(fs::exists(inPlace));
    // Same size, other bytes, another time.
    for (const fs::path& file : {filed, inPlace}) {
        writeFile(file, makeImage(300));
        stamp(file, 1000000000);
    }

    const RunResult r = runAccounted({"list"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("VBoyRen/" + abacusTitle + ".vb (\"" + abacusTitle +
                         "\") is gone since the last run: the file has changed\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Dot Maze by Redline Crew (PD).vb (\"Dot Maze by Redline Crew (PD)\") is "
                         "gone since the last run: the file has changed\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("You have 1 of 66"), std::string::npos) << r.out;
    EXPECT_EQ(readText(work_ / "VBoyHave.txt").find("Abacus"), std::string::npos);
}

// A record cut off, in its first line or later, is said and written whole again.
TEST_F(Details, ACutOffRecordIsSaidAndRebuilt) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", makeImage(2));
    ASSERT_EQ(runAccounted({"rename"}).status, 0);
    const std::string whole = readText(work_ / "QuorVBoy.db");
    struct Case {
        std::string record, said;
    } cases[] = {
        {whole.substr(0, whole.size() - 10),
         "QuorVBoy.db ends in a cut-off line (a write was interrupted): that line is left out; "
         "the record is written whole again at the end of this run\n"},
        {"QUOR", "QuorVBoy.db is cut off in its first line (a write was interrupted): nothing of "
                 "it is read; the record is written whole again at the end of this run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        writeText(work_ / "QuorVBoy.db", c.record);
        const RunResult r = runAccounted({"list"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("You have 2 of 66"), std::string::npos) << r.out;
        const std::string rebuilt = readText(work_ / "QuorVBoy.db");
        EXPECT_EQ(rebuilt.back(), '\n');
        EXPECT_EQ(std::count(rebuilt.begin(), rebuilt.end(), '\n'), 3) << rebuilt;
        const RunResult quiet = runAccounted({"list"});
        EXPECT_EQ(quiet.out.find("cut off"), std::string::npos) << quiet.out;
        EXPECT_NE(quiet.out.find("You have 2 of 66"), std::string::npos) << quiet.out;
    }
}

} // namespace
