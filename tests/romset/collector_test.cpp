// A collector's folder run through the program as a collector runs it: every fault found
// in such a trial is a case here, and in every case each file's bytes are accounted for
// by their SHA-256 before and after the run.
#include <algorithm>

#include "identify.h"
#include "program_run.h"

using namespace quortest;

namespace {

const auto abacus = makeImage(1);   // built-in row 1
const auto bouncing = makeImage(2); // built-in row 2
const auto croach = makeImage(3);   // no row: an unknown image
const std::string abacusTitle = "Abacus Demo by Bitsmith (PD)";
const std::string bouncingTitle = "Bouncing Cube by Pixelwright (PD)";

std::string hexCrc(const std::vector<unsigned char>& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crcOf(bytes));
    return text;
}

// The places a collection record names, in its order.
std::vector<std::string> heldPlacesIn(const fs::path& record) {
    std::vector<std::string> places;
    const std::string text = readText(record);
    std::size_t at = text.find('\n');
    while (at != std::string::npos && at + 1 < text.size()) {
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, end - at - 1);
        std::size_t field = 0;
        for (int i = 0; i < 5; ++i)
            field = line.find('\t', field) + 1;
        places.push_back(line.substr(field, line.find('\t', field) - field));
        at = end;
    }
    return places;
}

std::string hexSha1(const std::vector<unsigned char>& bytes) {
    const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
    char text[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", sums.sha1[i]);
    return text;
}

// One game of a Logiqx DAT.
std::string datGame(const std::string& game, const std::string& rom,
                    const std::vector<unsigned char>& bytes) {
    return "<game name=\"" + game + "\"><description>" + game + "</description><rom name=\"" + rom +
           "\" size=\"" + std::to_string(bytes.size()) + "\" crc=\"" + hexCrc(bytes) +
           "\" sha1=\"" + hexSha1(bytes) + "\"/></game>\n";
}

std::string datText(const std::string& games) {
    return "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Nintendo - Virtual "
           "Boy</name></header>\n" +
           games + "</datafile>\n";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Relative paths of every entry under dir, folders included.
std::vector<std::string> namesUnder(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(entry.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

class Collector : public ProgramTree {
  protected:
    // A run whose files must all still be there afterwards, each once.
    RunResult runAccounted(const std::vector<std::string>& args, bool unprivileged = false) {
        const auto before = digestsUnder(work_);
        const RunResult r = run(args, unprivileged);
        EXPECT_EQ(digestsUnder(work_), before) << "files lost or doubled\n" << r.out;
        return r;
    }
};

// 1. A word that is not one of the usage text's spellings is unknown, whatever letters
// it shares with one: nothing is renamed on a typo.
TEST_F(Collector, ATypoIsAnUnknownWordAndChangesNothing) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", bouncing);
    const auto names = namesUnder(work_);
    for (const char* typo : {"run", "ran", "RUN", "lsit", "lost", "renamed", "mode", "inplane"}) {
        SCOPED_TRACE(typo);
        const RunResult r = runAccounted({typo});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(std::string("\nOption '") + typo + "' is unknown\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.err.find("Usage: QuorVBoy"), std::string::npos);
        EXPECT_EQ(namesUnder(work_), names);
        EXPECT_FALSE(fs::exists(prog_ / "QuorVBoy.db"));
    }
    // The documented spellings still work, in any case.
    for (const char* word : {"LIST", "Ren"}) {
        SCOPED_TRACE(word);
        const RunResult r = runAccounted({word, "--dry-run"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("You have 2 of 66"), std::string::npos) << r.out;
    }
}

// 5. A dry run shows its plan: one line per rename, move or duplicate, with or without
// the changes log.
TEST_F(Collector, DryRunShowsOneLinePerAction) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", bouncing);
    writeFile(work_ / "again.vb", abacus);
    writeFile(work_ / "other.vb", croach);
    const auto names = namesUnder(work_);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{"rename", "-n"},
         {"would: move 'a.vb' to 'VBoyRen/" + abacusTitle + ".vb'\n",
          "would: move 'again.vb' to 'VBoyDupes/" + abacusTitle + ".vb' (a duplicate of 'VBoyRen/" +
              abacusTitle + ".vb')\n",
          "would: move 'b.vb' to 'VBoyRen/" + bouncingTitle + ".vb'\n"}},
        {{"inplace", "--dry-run"},
         {"would: rename 'a.vb' to '" + abacusTitle + ".vb'\n",
          "would: move 'again.vb' to 'VBoyDupes/" + abacusTitle + ".vb' (a duplicate of '" +
              abacusTitle + ".vb')\n",
          "would: rename 'b.vb' to '" + bouncingTitle + ".vb'\n"}},
        {{"move", "-n"},
         {"would: move 'a.vb' to 'VBoyRen/a.vb'\n",
          "would: move 'again.vb' to 'VBoyRen/again.vb'\n",
          "would: move 'b.vb' to 'VBoyRen/b.vb'\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = runAccounted(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const std::string& line : c.lines)
            EXPECT_EQ(occurrences(r.out, line), 1u) << line << "---\n" << r.out;
        EXPECT_EQ(occurrences(r.out, "would: move '") + occurrences(r.out, "would: rename '"),
                  c.lines.size())
            << r.out;
        EXPECT_EQ(r.out.find("other.vb"), std::string::npos); // unknown: no action
        EXPECT_EQ(namesUnder(work_), names);
    }
}

// 2. What is held is what is in this folder tree: another folder's images never count,
// deleted files leave the reports, and duplicates are copies that exist.
TEST_F(Collector, ReportsDescribeThisFolderOnly) {
    // Folder A: eight images of eight rows, renamed.
    const int rows[] = {1, 2, 4, 5, 7, 8, 10, 11};
    for (int row : rows)
        writeFile(work_ / ("img" + std::to_string(row) + ".vb"), makeImage(row));
    const RunResult renamed = runAccounted({"rename"});
    EXPECT_EQ(renamed.status, 0) << renamed.out;
    EXPECT_NE(renamed.out.find("You have 8 of 66"), std::string::npos) << renamed.out;

    // Folder B, beside it, with one image: A's eight are not B's.
    const fs::path other = root_ / "other";
    fs::create_directories(other);
    writeFile(other / "one.vb", makeImage(40));
    const RunResult listB = run({"list"}, false, other);
    EXPECT_EQ(listB.status, 0) << listB.out;
    EXPECT_NE(listB.out.find("You have 1 of 66"), std::string::npos) << listB.out;
    EXPECT_EQ(readText(other / "VBoyHave.txt"),
              " You have 1 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n" + fileTitle(40) +
                  "\n");

    // Back in A, where the images now lie in VBoyRen: a plain list still holds all eight
    // from the record; a recursive one finds them again, and again, as the same eight.
    for (const char* mode : {"list", "listd", "listd"}) {
        SCOPED_TRACE(mode);
        const RunResult list = runAccounted({mode, "--csv", (root_ / "t.csv").string()});
        EXPECT_EQ(list.status, 0) << list.out;
        EXPECT_NE(list.out.find("You have 8 of 66"), std::string::npos) << list.out;
        EXPECT_EQ(list.out.find("duplicates in total"), std::string::npos) << list.out;
        const std::string table = readText(root_ / "t.csv");
        EXPECT_EQ(table.find(",duplicate,"), std::string::npos) << table;
        if (std::string(mode) == "listd") EXPECT_EQ(occurrences(table, ",verified,"), 8u) << table;
        EXPECT_FALSE(fs::exists(work_ / "VBoyDupesG.txt"));
    }

    // A deleted image leaves the reports, with a word about it.
    const std::string gone = "VBoyRen/" + fileTitle(4) + ".vb";
    fs::remove(work_ / gone);
    const RunResult afterDelete = runAccounted({"list"});
    EXPECT_NE(afterDelete.out.find(gone + " (\"" + fileTitle(4) + "\") is gone since the last run"),
              std::string::npos)
        << afterDelete.out;
    EXPECT_NE(afterDelete.out.find("You have 7 of 66"), std::string::npos) << afterDelete.out;
    EXPECT_EQ(readText(work_ / "VBoyHave.txt").find(fileTitle(4)), std::string::npos);
    EXPECT_NE(readText(work_ / "VBoyMiss.txt").find(fileTitle(4) + "\n"), std::string::npos);

    // NODB holds only what this run finds: no record, and no old listing either.
    const RunResult nodb = runAccounted({"list", "NODB"});
    EXPECT_NE(nodb.out.find("You are missing 66 of 66"), std::string::npos) << nodb.out;
    EXPECT_EQ(readText(work_ / "VBoyHave.txt"),
              " You have 0 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n");

    // A real second copy is a duplicate, counted once per copy that exists.
    writeFile(work_ / "again.vb", makeImage(1));
    const RunResult dupes = runAccounted({"list"});
    EXPECT_NE(dupes.out.find("1 duplicates in total"), std::string::npos) << dupes.out;
    EXPECT_EQ(readText(work_ / "VBoyDupesG.txt"), fileTitle(1) + " [2 copies]\n");
    fs::remove(work_ / "again.vb");
    const RunResult single = runAccounted({"list"});
    EXPECT_EQ(single.out.find("duplicates in total"), std::string::npos) << single.out;
}

// 3. A symbolic link is said and left where it is, pointing where it pointed; what it
// points at counts when it lies in the collection, once, and a dead link is a failure.
TEST_F(Collector, LinksAreLeftInPlace) {
    fs::create_directories(work_ / "sub");
    fs::create_directories(root_ / "outside");
    writeFile(work_ / "sub" / "a.vb", abacus);
    writeFile(root_ / "outside" / "b.vb", bouncing);
    fs::create_symlink("sub/a.vb", work_ / "inside.vb");
    fs::create_symlink("../outside/b.vb", work_ / "outside.vb");
    fs::create_symlink("nothing.vb", work_ / "dead.vb");
    fs::create_symlink("sub/a.vb", work_ / "notes.txt"); // no candidate: not looked at
    const auto links = [this] {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(work_))
            if (fs::is_symlink(entry.symlink_status()))
                found[entry.path().filename().string()] = fs::read_symlink(entry.path()).string();
        return found;
    };
    const auto before = links();
    for (const char* mode : {"rename", "move", "inplace", "list"}) {
        SCOPED_TRACE(mode);
        const RunResult r = runAccounted({mode, "--csv", (root_ / "t.csv").string()});
        EXPECT_EQ(r.status, 1) << r.out; // the dead link cannot be read
        EXPECT_NE(r.out.find("inside.vb is a symbolic link to 'sub/a.vb': left in place\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("outside.vb is a symbolic link to '../outside/b.vb', outside this "
                             "folder: left in place, not counted\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Cannot read 'dead.vb': it is a symbolic link to 'nothing.vb': No "
                             "such file or directory\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(links(), before);
        EXPECT_FALSE(fs::exists(work_ / "VBoyRen"));
        EXPECT_FALSE(fs::exists(work_ / "VBoyDupes"));
        // The image behind the inside link counts at its own place.
        EXPECT_NE(r.out.find("You have 1 of 66"), std::string::npos) << r.out;
        EXPECT_EQ(heldPlacesIn(work_ / "QuorVBoy.db"), std::vector<std::string>{"sub/a.vb"});
        const std::string table = readText(root_ / "t.csv");
        EXPECT_NE(table.find("inside.vb,,8192," + hexCrc(abacus)), std::string::npos) << table;
        EXPECT_EQ(occurrences(table, ",symbolic link,"), 2u) << table;
        EXPECT_EQ(occurrences(table, "dead.vb,,0,,,unreadable,"), 1u) << table;
    }
}

// 4. Archives are compared by what they hold: equal 7z archives, and one image as a
// plain file, a zip, a 7z and a gzip file, are one image and its duplicates.
TEST_F(Collector, DuplicatesAreFoundInEveryContainer) {
    write7z(work_ / "a.7z", {{"cube.vb", bouncing}});
    write7z(work_ / "b.7z", {{"other name.vb", bouncing}});
    writeFile(root_ / "abacus.vb", abacus);
    ASSERT_EQ(
        std::system(("cd '" + root_.string() + "' && zip -q '" + (work_ / "y.zip").string() +
                     "' abacus.vb && gzip -c abacus.vb > '" + (work_ / "w.vb.gz").string() + "'")
                        .c_str()),
        0);
    write7z(work_ / "z.7z", {{"abacus.vb", abacus}});
    writeFile(work_ / "x.vb", abacus);
    const RunResult r = runAccounted({"rename"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("different file"), std::string::npos) << r.out;
    std::vector<std::string> filed;
    for (const auto& entry : fs::directory_iterator(work_ / "VBoyRen"))
        filed.push_back(entry.path().filename().string());
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, (std::vector<std::string>{abacusTitle + ".vb.gz", bouncingTitle + ".7z"}));
    std::vector<std::string> dupes;
    for (const auto& entry : fs::directory_iterator(work_ / "VBoyDupes"))
        dupes.push_back(entry.path().filename().string());
    std::sort(dupes.begin(), dupes.end());
    EXPECT_EQ(dupes, (std::vector<std::string>{abacusTitle + ".7z", abacusTitle + ".vb",
                                               abacusTitle + ".zip", bouncingTitle + ".7z"}));
    EXPECT_NE(r.out.find("File VBoyRen/" + bouncingTitle + ".7z already exists (Original: b.7z)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("File VBoyRen/" + abacusTitle +
                         ".vb.gz holds the same image (Original: x.vb)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(abacusTitle + " [4 copies]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(bouncingTitle + " [2 copies]\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(work_ / "VBoyRen") == false);
    for (const char* gone : {"a.7z", "b.7z", "w.vb.gz", "x.vb", "y.zip", "z.7z"})
        EXPECT_FALSE(fs::exists(work_ / gone)) << gone;
}

// 6. An image a DAT names exactly is that image: without the header pattern, of 4 MiB,
// or as a ".bin" member of a zip.
TEST_F(Collector, ImagesTheDatNamesExactlyAreTaken) {
    std::vector<unsigned char> headerless(8192, 0x5a), big(std::size_t(4) << 20, 0), bin(16384);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    for (std::size_t i = 0; i < bin.size(); ++i)
        bin[i] = static_cast<unsigned char>(i ^ 0xa5);
    writeText(root_ / "set.dat", datText(datGame("Plain (Japan)", "Plain (Japan).vb", headerless) +
                                         datGame("Big (USA)", "Big (USA).vb", big) +
                                         datGame("Binary (Europe)", "Binary (Europe).bin", bin)));
    ASSERT_EQ(run({"dat", (root_ / "set.dat").string()}).status, 0);
    writeFile(work_ / "plain.vb", headerless);
    writeFile(work_ / "big.vb", big);
    writeFile(root_ / "game.bin", bin);
    ASSERT_EQ(std::system(("cd '" + root_.string() + "' && zip -q '" +
                           (work_ / "binary.zip").string() + "' game.bin")
                              .c_str()),
              0);
    // Without the DAT's word the tests still refuse them.
    writeFile(work_ / "stranger.vb", std::vector<unsigned char>(8192, 0x5b));

    const RunResult listed = runAccounted({"list"});
    EXPECT_NE(listed.out.find("You have 3 of 69"), std::string::npos) << listed.out;
    const RunResult r = runAccounted({"rename"});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* refusal : {"NOT in Nintendo Virtual Boy Format --> plain.vb",
                                "Unrecognized image size in big.vb", "NO Nintendo Virtual Boy"})
        EXPECT_EQ(r.out.find(refusal), std::string::npos) << refusal << "\n" << r.out;
    EXPECT_NE(r.out.find("NOT in Nintendo Virtual Boy Format --> stranger.vb"), std::string::npos);
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen/Plain (Japan).vb"));
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen/Big (USA).vb"));
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen/Binary (Europe).zip"));
    EXPECT_TRUE(fs::exists(work_ / "stranger.vb"));
    EXPECT_NE(r.out.find("You have 3 of 69"), std::string::npos) << r.out;
}

// 4, RAR 5: two equal RAR 5 archives are one image and a duplicate.
TEST_F(Collector, EqualRarFiveArchivesAreDuplicates) {
    // The fixture's one member, named by a DAT; the run takes ".txt" members.
    const std::string text = "hello libarchive test suite!\n";
    const std::vector<unsigned char> member(text.begin(), text.end());
    writeText(root_ / "set.dat", datText(datGame("Hello (World)", "helloworld.txt", member)));
    ASSERT_EQ(run({"dat", (root_ / "set.dat").string()}).status, 0);
    writeText(prog_ / "QuorInfo.cfg", "[VBoy]\nEXT=.vb.txt\n");
    const std::string fixture =
        std::string(KORRIN_SOURCE_DIR) + "/tests/romset/fixtures/rar5_stored.rar";
    fs::copy_file(fixture, work_ / "a.rar");
    fs::copy_file(fixture, work_ / "b.rar");
    const RunResult r = runAccounted({"rename"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("different file"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen/Hello (World).rar")) << r.out;
    EXPECT_TRUE(fs::exists(work_ / "VBoyDupes/Hello (World).rar")) << r.out;
    EXPECT_NE(r.out.find("Hello (World) [2 copies]"), std::string::npos) << r.out;
}

} // namespace
