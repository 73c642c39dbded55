// A collector's folder run through the program as a collector runs it: every fault found
// in such a trial is a case here, and in every case each file's bytes are accounted for
// by their SHA-256 before and after the run.
#include <algorithm>

#include "dat.h"
#include "identify.h"
#include "program_run.h"
#include "rar_writer.h"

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

// Relative paths of the files under dir that are no report (see filesUnder).
std::vector<std::string> filePathsUnder(const fs::path& dir) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : filesUnder(dir))
        paths.push_back(path);
    return paths;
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
    // An unprivileged run writes its reports into the folder: the folder becomes its own.
    void giveFolderToUnprivilegedRuns() {
        if (geteuid() != 0) return;
        for (const auto& entry : fs::recursive_directory_iterator(work_))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(lchown(work_.c_str(), 65534, 65534), 0);
    }
    // Runs a shell command in root_.
    void shell(const std::string& command) {
        ASSERT_EQ(std::system(("cd '" + root_.string() + "' && " + command).c_str()), 0) << command;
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
        // The reason and where the usage is; no usage text to scroll through.
        EXPECT_EQ(r.err, std::string("Option '") + typo +
                             "' is unknown\nRun 'QuorVBoy --help' for the usage.\n");
        EXPECT_EQ(r.out, "");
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
        if (std::string(mode) == "listd") {
            EXPECT_EQ(occurrences(table, ",verified,"), 8u) << table;
        }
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

// 7. A file the run cannot read is said with the system's reason, on every road, and fails
// the run; a dry run prints it as it is (a real failure, not a plan).
TEST_F(Collector, UnreadableFilesAreFailuresWithTheirReason) {
    writeFile(root_ / "abacus.vb", abacus);
    shell("zip -q '" + (work_ / "a.zip").string() + "' abacus.vb && gzip -c abacus.vb > '" +
          (work_ / "c.vb.gz").string() + "'");
    write7z(work_ / "b.7z", {{"abacus.vb", abacus}});
    rartest::RarWriter().file("abacus.vb", abacus).end().save((work_ / "d.rar").string());
    writeFile(work_ / "e.vb", abacus);
    fs::create_directories(work_ / "sub");
    writeFile(work_ / "sub" / "f.vb", bouncing);
    writeFile(work_ / "notes.txt", {}); // no candidate: never opened
    giveFolderToUnprivilegedRuns();
    const char* const locked[] = {"a.zip", "b.7z", "c.vb.gz", "d.rar", "e.vb", "sub", "notes.txt"};
    for (const char* name : locked)
        ASSERT_EQ(chmod((work_ / name).c_str(), 0), 0);
    const auto names = filePathsUnder(work_);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"list"}, {"listd"}, {"rename"}, {"rename", "--dry-run"}, {"move", "-n"}}) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const RunResult r = runAccounted(args, true);
        EXPECT_EQ(r.status, 1) << r.out;
        for (const char* name : {"a.zip", "b.7z", "c.vb.gz", "d.rar", "e.vb"})
            EXPECT_EQ(occurrences(r.out,
                                  std::string("\nCannot read '") + name + "': Permission denied\n"),
                      1u)
                << name << "\n"
                << r.out;
        EXPECT_EQ(occurrences(r.out, "\nCannot read folder 'sub': Permission denied\n"),
                  args[0] == "listd" ? 1u : 0u)
            << r.out;
        for (const char* wrong : {"not a", "corrupt", "notes.txt", "Error reading"})
            EXPECT_EQ(r.out.find(wrong), std::string::npos) << wrong << "\n" << r.out;
        EXPECT_NE(r.out.find("You are missing 66 of 66"), std::string::npos) << r.out;
        EXPECT_EQ(filePathsUnder(work_), names);
    }
}

// 7. An encrypted member is named as encrypted (not as a damaged archive) and fails the
// run; a CRC-32 run too, since a member counts only once its bytes passed their check.
TEST_F(Collector, EncryptedMembersAreNamedAsEncrypted) {
    writeFile(root_ / "abacus.vb", abacus);
    shell("zip -q -P secret '" + (work_ / "lock.zip").string() + "' abacus.vb");
    rartest::RarWriter()
        .encryptedFile("bouncing.vb", bouncing)
        .end()
        .save((work_ / "lock.rar").string());
    fs::copy_file(std::string(KORRIN_SOURCE_DIR) +
                      "/tests/romset/fixtures/rar_encryption_header.rar",
                  work_ / "headers.rar");
    const auto names = filePathsUnder(work_);
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"list"}, {"rename"}, {"inplace", "-n"}, {"scan"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = runAccounted(args);
        EXPECT_EQ(r.status, 1) << r.out;
        for (const char* line :
             {"\nCannot read 'abacus.vb' in 'lock.zip': the member is encrypted\n",
              "\nCannot read 'bouncing.vb' in 'lock.rar': the member is encrypted\n",
              "\nCannot read 'headers.rar': its headers are encrypted\n"})
            EXPECT_EQ(occurrences(r.out, line), 1u) << line << r.out;
        for (const char* wrong : {"corrupt", "not a RAR", "Error reading"})
            EXPECT_EQ(r.out.find(wrong), std::string::npos) << wrong << "\n" << r.out;
        EXPECT_EQ(filePathsUnder(work_), names);
    }
    const RunResult crcRun = runAccounted({"list", "CRC32"});
    EXPECT_EQ(crcRun.status, 1) << crcRun.out;
    EXPECT_NE(crcRun.out.find("Cannot read 'abacus.vb' in 'lock.zip': the member is encrypted\n"),
              std::string::npos)
        << crcRun.out;
    EXPECT_NE(crcRun.out.find("You are missing 66 of 66"), std::string::npos) << crcRun.out;
}

// The rows of a CSV table without quoted fields: path -> "status,new_path".
std::map<std::string, std::string> tableRows(const std::string& table, std::size_t& count) {
    std::map<std::string, std::string> rows;
    count = 0;
    std::size_t at = table.find("\r\n");
    while (at != std::string::npos && at + 2 < table.size()) {
        const std::size_t end = table.find("\r\n", at + 2);
        std::vector<std::string> fields;
        std::string line = table.substr(at + 2, end - at - 2);
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        if (fields.size() == 8) rows[fields[0]] = fields[5] + "," + fields[7];
        ++count;
        at = end;
    }
    return rows;
}

// 8. The table of an inplace run has one row per examined file, under the name the user
// gave it, saying where it really went: also for a file parked under a temporary name
// until the second pass, whatever that pass decides. A dry run's table is the same.
TEST_F(Collector, InplaceTableHasOneRowPerFileUnderItsOwnName) {
    const std::string a = abacusTitle + ".vb", b = bouncingTitle + ".vb";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
        std::map<std::string, std::string> rows;
        int status;
    };
    const Case cases[] = {
        {"swap",
         {{"0.vb", abacus}, {a, bouncing}},
         {{"0.vb", "verified," + a}, {a, "verified," + b}},
         0},
        {"parked copies become duplicates",
         {{"0.vb", abacus}, {a, bouncing}, {b, abacus}, {"copy.vb", bouncing}},
         {{"0.vb", "duplicate,VBoyDupes/" + a},
          {a, "duplicate,VBoyDupes/" + b},
          {b, "verified," + a},
          {"copy.vb", "verified," + b}},
         0},
        // The name stays taken by another file: the parked one gets its own name back.
        {"taken", {{"x.vb", abacus}, {a, croach}}, {{"x.vb", "verified,"}, {a, "unknown,"}}, 1},
    };
    for (const Case& c : cases) {
        for (const bool dry : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dry ? " (dry run)" : ""));
            fs::remove_all(work_);
            fs::create_directories(work_);
            for (const auto& [name, bytes] : c.files)
                writeFile(work_ / name, bytes);
            std::vector<std::string> args = {"inplace", "--csv", (root_ / "t.csv").string()};
            if (dry) args.push_back("-n");
            const RunResult r = runAccounted(args);
            EXPECT_EQ(r.status, c.status) << r.out;
            const std::string table = readText(root_ / "t.csv");
            EXPECT_EQ(table.find("{Quor}"), std::string::npos) << table;
            std::size_t count = 0;
            EXPECT_EQ(tableRows(table, count), c.rows) << table;
            EXPECT_EQ(count, c.files.size()) << table;
            if (!dry) {
                for (const auto& [path, outcome] : c.rows) {
                    const std::string target = outcome.substr(outcome.find(',') + 1);
                    EXPECT_TRUE(fs::exists(work_ / (target.empty() ? path : target))) << target;
                }
            }
        }
    }
}

// 9. The fixdat asks only for good dumps, each with its size (built-in rows have one only
// when the DAT names them); with --dat-only the totals, the listings and the fixdat count
// the DAT's images alone.
TEST_F(Collector, FixdatAndDatOnlyTotals) {
    const std::vector<unsigned char> plain(8192, 0x5a);
    const auto broken = makeImage(77), hacked = makeImage(78), other = makeImage(4);
    writeFile(work_ / "abacus.vb", abacus);
    writeFile(work_ / "other.vb", other); // built-in row 4 only, twice
    writeFile(work_ / "other copy.vb", other);

    const RunResult noDat = runAccounted({"list", "--dat-only"});
    EXPECT_EQ(noDat.status, 2);
    EXPECT_NE(noDat.err.find("--dat-only needs an imported DAT"), std::string::npos) << noDat.err;
    EXPECT_FALSE(fs::exists(work_ / "VBoyMiss.txt"));

    writeText(root_ / "set.dat", datText(datGame("Abacus (World)", "a.vb", abacus) +
                                         datGame("Bouncing (World)", "b.vb", bouncing) +
                                         datGame("Plain (Japan)", "p.vb", plain) +
                                         datGame("Broken (USA) [b]", "x.vb", broken) +
                                         datGame("Hacked (USA) (Hack)", "h.vb", hacked)));
    ASSERT_EQ(run({"dat", (root_ / "set.dat").string()}).status, 0);

    struct Case {
        bool datOnly;
        std::string have, missing;
        bool duplicates;
    };
    const Case cases[] = {
        {false, "You have 2 of 69 known", "You are missing 67 of 69 known", true},
        {true, "You have 1 of 5 known", "You are missing 4 of 5 known", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datOnly ? "--dat-only" : "all");
        std::vector<std::string> args = {"list", "--fixdat", (root_ / "fix.dat").string()};
        if (c.datOnly) args.push_back("--dat-only");
        const RunResult r = runAccounted(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.have), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.missing), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("1 duplicates in total") != std::string::npos, c.duplicates) << r.out;
        if (c.datOnly) {
            EXPECT_EQ(
                readText(work_ / "VBoyHave.txt"),
                " You have 1 of 5 known Nintendo Virtual Boy ROMS (V2.01)\n\nAbacus (World)\n");
            EXPECT_EQ(readText(work_ / "VBoyMiss.txt"),
                      " You are missing 4 of 5 known Nintendo Virtual Boy ROMS (V2.01)\n\n"
                      "Bouncing (World)\nPlain (Japan)\nBroken (USA) [b]\nHacked (USA) (Hack)\n");
            EXPECT_EQ(r.out.find("not in it"), std::string::npos) << r.out;
        } else {
            // Of the 63 built-in rows missing, the 48 good dumps have no size to ask by.
            EXPECT_NE(r.out.find("48 missing images are not in it: their size is not known"),
                      std::string::npos)
                << r.out;
        }
        // The same two good dumps with their sizes either way; a Logiqx reader takes both.
        const std::string fix = readText(root_ / "fix.dat");
        EXPECT_EQ(occurrences(fix, "<rom "), 2u) << fix;
        EXPECT_EQ(occurrences(fix, "<rom "), occurrences(fix, " size=\"8192\"")) << fix;
        for (const char* unwanted : {"[b", "Hack)", "Abacus", "Tetris"})
            EXPECT_EQ(fix.find(unwanted), std::string::npos) << unwanted << "\n" << fix;
        DatImport back;
        std::string error;
        ASSERT_TRUE(parseDatText(fix, back, error)) << error;
        EXPECT_EQ(back.images.size(), 2u);
        EXPECT_EQ(back.skippedNoSize + back.skippedNoCrc, 0);
        EXPECT_EQ(back.images[0].game, "Bouncing (World)");
        EXPECT_EQ(back.images[1].game, "Plain (Japan)");
    }
    // --dat-only changes the reports, not the record of what the folder holds.
    EXPECT_EQ(heldPlacesIn(work_ / "QuorVBoy.db"),
              (std::vector<std::string>{"abacus.vb", "other copy.vb", "other.vb"}));
}

// 10. The changes log says what happened: the name a file was given (after the length
// rules, in the duplicates folder), and in a move run its own name, which changesnew
// then leaves out; each name with its folder and extension, as the file has it.
TEST_F(Collector, ChangesLogStatesTheNamesGiven) {
    const auto rotor = makeImage(36); // a title longer than forcexbox allows
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
        std::string log; // lines in any order, sorted
    };
    const Case cases[] = {
        {{"move", "changes"}, {{"a.vb", abacus}}, "New: \"VBoyRen/a.vb\"  Old: \"a.vb\"\n"},
        {{"move", "changesnew"}, {{"a.vb", abacus}}, ""},
        {{"rename", "changes", "forcexbox"},
         {{"r.vb", rotor}},
         "New: \"VBoyRen/RotorSoundTestDemo2byRedlineCrew(PD).vb\"  Old: \"r.vb\"\n"},
        // From a subfolder: both folders named.
        {{"rename", "changes", "-r"},
         {{"sub/s.vb", abacus}},
         "New: \"VBoyRen/" + abacusTitle + ".vb\"  Old: \"sub/s.vb\"\n"},
        {{"rename", "changes-"},
         {{"a.vb", abacus}, {"b.vb", abacus}, {"c.vb", abacus}},
         "Old: \"a.vb\"  New: \"VBoyRen/" + abacusTitle +
             ".vb\"\nOld: \"b.vb\"  New: \"VBoyDupes/" + abacusTitle +
             ".vb\"\nOld: \"c.vb\"  New: \"VBoyDupes/" + abacusTitle + " (2).vb\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        fs::remove_all(work_);
        fs::create_directories(work_);
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((work_ / name).parent_path());
            writeFile(work_ / name, bytes);
        }
        const RunResult r = runAccounted(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> lines;
        const std::string log = readText(work_ / "VBoyLog.txt");
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = log.find('\n', at);
            lines.push_back(log.substr(at, end + 1 - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines)
            sorted += line;
        EXPECT_EQ(sorted, c.log);
        // Every New name is the path a file has now.
        for (const std::string& line : lines) {
            const std::size_t at = line.find("New: \"") + 6;
            const std::string given = line.substr(at, line.find('"', at) - at);
            EXPECT_TRUE(fs::is_regular_file(work_ / given)) << given;
        }
    }
    // The third copy went to a numbered name in the duplicates folder, its extension kept.
    EXPECT_TRUE(fs::exists(work_ / "VBoyDupes" / (abacusTitle + " (2).vb")));
}

// 10. A DAT as the groups publish it, zipped (or 7z, or gzip), is imported; an archive
// with several DATs, or one that unpacks beyond the size limit, is refused and the
// previous import kept.
TEST_F(Collector, ZippedDatsAreImported) {
    const std::string dat = datText(datGame("Abacus (World)", "a.vb", abacus));
    writeText(root_ / "Nintendo - Virtual Boy.dat", dat);
    writeText(root_ / "other.dat", datText(datGame("Other (World)", "b.vb", bouncing)));
    shell("zip -q set.zip 'Nintendo - Virtual Boy.dat' && zip -q two.zip *.dat && "
          "gzip -c 'Nintendo - Virtual Boy.dat' > set.dat.gz && "
          "head -c 70000000 /dev/zero | zip -q bomb.zip -");
    write7z(root_ / "set.7z",
            {{"readme.txt", {'h', 'i'}}, {"Nintendo - Virtual Boy.dat", {dat.begin(), dat.end()}}});
    writeFile(work_ / "a.vb", abacus);
    for (const char* archive : {"set.zip", "set.7z", "set.dat.gz"}) {
        SCOPED_TRACE(archive);
        ASSERT_EQ(run({"dat", "clear"}).status, 0);
        const RunResult imported = run({"dat", (root_ / archive).string()});
        EXPECT_EQ(imported.status, 0) << imported.out;
        EXPECT_NE(imported.out.find("1 games, 1 images; none skipped"), std::string::npos)
            << imported.out;
        const RunResult listed = runAccounted({"list"});
        EXPECT_NE(readText(work_ / "VBoyHave.txt").find("\nAbacus (World)\n"), std::string::npos)
            << listed.out;
    }
    const std::string stored = readText(prog_ / "QuorVBoy.dat.db");
    for (const auto& [archive, why] : std::vector<std::pair<std::string, std::string>>{
             {"two.zip", "the archive holds several DATs"},
             {"bomb.zip", "in the archive is larger than 64 MiB"}}) {
        SCOPED_TRACE(archive);
        const RunResult refused = run({"dat", (root_ / archive).string()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.out.find(why), std::string::npos) << refused.out;
        EXPECT_EQ(readText(prog_ / "QuorVBoy.dat.db"), stored);
    }
}

} // namespace
