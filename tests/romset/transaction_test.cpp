// A collection folder trusted blind: outputs that never replace what they did not write,
// a run that is a transaction on its folder (one instance at a time, killed at any point
// and run again with true totals), archive members checked before they count. Every case
// runs the program itself and checks every file's SHA-256 before and after.
#include <csignal>
#include <set>
#include <sys/wait.h>

#include "cartridge_id.h"
#include "cmdline.h"
#include "folder_lock.h"
#include "program_run.h"

using namespace quortest;

namespace {

const auto abacus = makeImage(1);   // built-in row 1
const auto bouncing = makeImage(2); // built-in row 2
const auto croach = makeImage(3);   // no row: an unknown image
const std::string abacusTitle = "Abacus Demo by Bitsmith (PD)";
const std::string bouncingTitle = "Bouncing Cube by Pixelwright (PD)";

std::string bytesOf(const std::vector<unsigned char>& image) {
    return std::string(image.begin(), image.end());
}

// Every file under dir (reports too) with its SHA-256.
std::map<std::string, std::string> everyDigest(const fs::path& dir) {
    std::map<std::string, std::string> digests;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        digests[entry.path().lexically_relative(dir).string()] = sha256Hex(readText(entry.path()));
    }
    return digests;
}

class Transaction : public ProgramTree {
  protected:
    // A run that changes nothing at all: every file, reports included, as it was.
    RunResult runUntouched(const std::vector<std::string>& args) {
        const auto before = everyDigest(work_);
        const RunResult r = run(args);
        EXPECT_EQ(everyDigest(work_), before) << r.out << r.err;
        return r;
    }
    // A run after which every file is still there, once (reports and the outputs it was
    // asked for aside).
    RunResult runAccounted(const std::vector<std::string>& args,
                           const std::set<std::string>& outputs = {}) {
        auto digests = [&] {
            std::vector<std::string> list;
            for (const auto& [path, bytes] : filesUnder(work_))
                if (!outputs.count(path)) list.push_back(sha256Hex(bytes));
            std::sort(list.begin(), list.end());
            return list;
        };
        const auto before = digests();
        const RunResult r = run(args);
        EXPECT_EQ(digests(), before) << "files lost or doubled\n" << r.out << r.err;
        return r;
    }

    // The program started in work_ without waiting for it; stop names a point where it
    // stops itself (QUORVBOY_TEST_STOP), "" for none.
    struct Started {
        pid_t pid = -1;
        fs::path out, err;
        int status = -1; // the wait status once it has ended
    };
    Started start(const std::vector<std::string>& args, const std::string& stop,
                  const std::string& tag) {
        Started s;
        s.out = root_ / ("stdout." + tag);
        s.err = root_ / ("stderr." + tag);
        s.pid = fork();
        if (s.pid == 0) {
            if (chdir(work_.c_str()) != 0) _exit(127);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (stop.empty())
                unsetenv("QUORVBOY_TEST_STOP");
            else
                setenv("QUORVBOY_TEST_STOP", stop.c_str(), 1);
            execQuorVBoy(prog_, root_, args);
        }
        return s;
    }
    // Waits until the program stopped itself at its point; false when it ended instead.
    static bool stopped(Started& s) {
        int status = 0;
        if (waitpid(s.pid, &status, WUNTRACED) != s.pid) return false;
        if (WIFSTOPPED(status)) return true;
        s.status = status;
        return false;
    }
    static RunResult finish(Started& s) {
        int status = s.status;
        if (status == -1) waitpid(s.pid, &status, 0);
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readText(s.out);
        r.err = readText(s.err);
        return r;
    }
    static void resume(const Started& s) { kill(s.pid, SIGCONT); }
    static void killHard(const Started& s) {
        kill(s.pid, SIGKILL);
        int status = 0;
        waitpid(s.pid, &status, 0);
    }
};

// --csv and --fixdat once replaced whatever their file was (an image, the source DAT),
// even in a dry run. Now a name that holds anything but an earlier output of that kind
// stops the run before it does anything.
TEST_F(Transaction, OutputsNeverReplaceAFileTheyDidNotWrite) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", bouncing);
    const std::string dat = "<?xml version=\"1.0\"?>\n<datafile><header><name>Mine</name>"
                            "</header></datafile>\n";
    writeText(work_ / "my.xml", dat);
    fs::create_directories(work_ / "folder");
    fs::create_symlink("a.vb", work_ / "link.csv");
    struct Case {
        std::vector<std::string> args;
        std::string refused; // the file named in the message
    } cases[] = {
        {{"list", "--csv", "a.vb"}, "a.vb"},
        {{"rename", "--csv", "a.vb", "--dry-run"}, "a.vb"},
        {{"rename", "--fixdat", "my.xml"}, "my.xml"},
        {{"list", "--fixdat", "my.xml", "-n"}, "my.xml"},
        {{"rename", "--fixdat", "a.vb", "--csv", "new.csv"}, "a.vb"},
        {{"list", "--csv", "folder"}, "folder"},
        {{"list", "--csv", "link.csv"}, "link.csv"},
        {{"move", "--csv", "my.xml"}, "my.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const RunResult r = runUntouched(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Cannot write '" + c.refused + "': "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(work_ / "new.csv"));
    }
    EXPECT_EQ(readText(work_ / "my.xml"), dat);

    // Its own earlier table and fixdat are replaced (atomically) by the next.
    const std::set<std::string> outputs = {"t.csv", "f.xml"};
    EXPECT_EQ(runAccounted({"list", "--csv", "t.csv", "--fixdat", "f.xml"}, outputs).status, 0);
    const std::string firstTable = readText(work_ / "t.csv");
    fs::remove(work_ / "b.vb");
    const RunResult again = runAccounted({"list", "--csv", "t.csv", "--fixdat", "f.xml"}, outputs);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(readText(work_ / "t.csv"), firstTable);
    EXPECT_EQ(readText(work_ / "t.csv").find("b.vb"), std::string::npos);
}

// A file of the user's under a report's name stays: the report says it cannot be
// written, and the run fails.
TEST_F(Transaction, AReportNameHeldByAnotherFileIsLeftAlone) {
    writeFile(work_ / "a.vb", abacus);
    writeText(work_ / "VBoyHave.txt", "my own notes\n");
    writeText(work_ / "VBoyMiss.txt",
              " You are missing 66 of 66 known Nintendo Virtual Boy ROMS\n");
    const RunResult r = run({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("VBoyHave.txt': it exists and is no report QuorVBoy wrote"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readText(work_ / "VBoyHave.txt"), "my own notes\n");
    // The earlier report is the program's own, and is brought up to date.
    EXPECT_EQ(readText(work_ / "VBoyMiss.txt").rfind(" You are missing 65 of 66", 0), 0u);
    EXPECT_EQ(readText(work_ / "a.vb"), bytesOf(abacus));
}

// Images of the built-in rows this test can make (verified by their SHA-1), by seed.
std::vector<int> knownSeeds(std::size_t count) {
    const CatalogueIndex builtIn = builtInCatalogue();
    std::vector<int> seeds;
    for (int seed = 0; seeds.size() < count && seed < 200; ++seed) {
        const auto image = makeImage(seed);
        if (identifyBytes(builtIn, image.data(), image.size(), true).kind == MatchKind::verified)
            seeds.push_back(seed);
    }
    return seeds;
}

// Leftover temporary files of a run under dir.
std::vector<std::string> leftoversUnder(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string().rfind(".quor-", 0) == 0)
            found.push_back(entry.path().lexically_relative(dir).string());
    return found;
}

// Killed at any point of a rename (or --zip) run, then run again: every image is still
// there once, the next run's totals are true, and what the killed run left half done is
// cleaned away. Once totals came out at 3002 of 5066 after such a kill.
TEST_F(Transaction, KilledAtAnyPointTheNextRunGivesTrueTotals) {
    const std::vector<int> seeds = knownSeeds(10);
    ASSERT_EQ(seeds.size(), 10u);
    const std::string total = "You have 10 of 66";
    struct Case {
        std::vector<std::string> args;
        std::string stop;
    } cases[] = {
        {{"rename"}, "locked"},
        {{"rename"}, "identified:1"},
        {{"rename"}, "placed:1"},
        {{"rename"}, "placed:6"},
        {{"rename"}, "reports"},
        {{"move"}, "placed:4"},
        {{"rename", "--zip"}, "zip-written:1"},
        {{"rename", "--zip"}, "zip-written:7"},
        {{"rename", "--zip"}, "placed:3"},
        {{"inplace", "--zip"}, "zip-written:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + " at " + c.stop);
        fs::remove_all(work_);
        fs::create_directories(work_);
        for (int seed : seeds)
            writeFile(work_ / ("img" + std::to_string(seed) + ".vb"), makeImage(seed));
        writeFile(work_ / "copy.vb", makeImage(seeds[0]));
        writeFile(work_ / "unknown.vb", croach);
        // A first run records the folder, so that the kill falls on a record in use.
        ASSERT_EQ(run({"list"}).status, 0);
        const auto before = contentDigestsUnder(work_);

        Started killed = start(c.args, c.stop, "killed");
        ASSERT_TRUE(stopped(killed));
        killHard(killed);

        const RunResult next = run({"list"});
        EXPECT_EQ(contentDigestsUnder(work_), before); // a half-made zip is gone again
        EXPECT_EQ(next.status, 0) << next.out << next.err;
        EXPECT_NE(next.out.find(total), std::string::npos) << next.out;
        EXPECT_NE(
            next.out.find("Took over the lock of QuorVBoy run PID " + std::to_string(killed.pid)),
            std::string::npos)
            << next.out;
        EXPECT_TRUE(leftoversUnder(work_).empty()) << leftoversUnder(work_)[0];
        EXPECT_FALSE(fs::exists(work_ / lockFileName));

        // The interrupted work is finished by the next run of the same kind.
        const RunResult again = run(c.args);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_NE(again.out.find(total), std::string::npos) << again.out;
        EXPECT_EQ(contentDigestsUnder(work_), before);
        EXPECT_NE(run({"list"}).out.find(total), std::string::npos);
    }
}

// Two instances started together in one folder: one works, the other refuses with the
// reason and exit status 1 before it reads or changes anything.
TEST_F(Transaction, TwoInstancesInOneFolderNeverRunTogether) {
    for (int seed : knownSeeds(4))
        writeFile(work_ / ("img" + std::to_string(seed) + ".vb"), makeImage(seed));
    writeFile(work_ / "copy.vb", makeImage(knownSeeds(1)[0]));
    const auto before = contentDigestsUnder(work_);

    // Both wait at the lock: whichever takes it stops there, the other has ended.
    Started a = start({"rename", "--zip"}, "locked", "a");
    Started b = start({"rename", "--zip"}, "locked", "b");
    const bool aHolds = stopped(a);
    const bool bHolds = stopped(b);
    ASSERT_NE(aHolds, bHolds);
    Started& holder = aHolds ? a : b;
    const RunResult refused = finish(aHolds ? b : a);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.err.find("Another QuorVBoy run (PID " + std::to_string(holder.pid) +
                               ") is working in this folder"),
              refused.err.find("Another"))
        << refused.err;
    EXPECT_NE(refused.err.find("nothing was done"), std::string::npos);
    EXPECT_EQ(refused.out, "");

    // A third, started while the first holds the folder, changes nothing at all.
    const auto held = everyDigest(work_);
    const RunResult third = run({"list"});
    EXPECT_EQ(third.status, 1);
    EXPECT_EQ(everyDigest(work_), held);

    resume(holder);
    const RunResult done = finish(holder);
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_NE(done.out.find("You have 4 of 66"), std::string::npos) << done.out;
    EXPECT_EQ(contentDigestsUnder(work_), before);
    EXPECT_FALSE(fs::exists(work_ / lockFileName));
}

// A lock file whose run is gone (a power cut, kill -9) is taken over, and said so.
TEST_F(Transaction, AStaleLockIsTakenOverAndSaidSo) {
    writeFile(work_ / "a.vb", abacus);
    writeText(work_ / lockFileName, "999999\n");
    const RunResult r = run({"rename"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Took over the lock of QuorVBoy run PID 999999, which is no longer "
                         "running"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / (abacusTitle + ".vb")));
    EXPECT_FALSE(fs::exists(work_ / lockFileName));
}

// A damaged member (data that fails its CRC-32), a damaged 7z and a damaged gzip file are
// unreadable with their reason, in SHA-1 and CRC-32 runs alike: never counted, never
// filed, never swept away by --tosort.
TEST_F(Transaction, DamagedArchivesAreUnreadableAndStay) {
    writeFile(root_ / "abacus.vb", abacus);
    ASSERT_EQ(
        std::system(("cd '" + root_.string() + "' && zip -q -0 '" + (work_ / "bad.zip").string() +
                     "' abacus.vb && gzip -c abacus.vb > '" + (work_ / "bad.vb.gz").string() + "'")
                        .c_str()),
        0);
    auto spoil = [](const fs::path& path, std::size_t from_end) {
        std::string bytes = readText(path);
        bytes[bytes.size() - from_end] ^= 0x55;
        writeText(path, bytes);
    };
    // The stored member's data (the central directory and end record follow it).
    spoil(work_ / "bad.zip", 22 + 46 + 9 + 100);
    spoil(work_ / "bad.vb.gz", 300);
    write7z(work_ / "bad.7z", {{"abacus.vb", abacus}});
    std::string seven = readText(work_ / "bad.7z");
    seven.resize(seven.size() - 40);
    writeText(work_ / "bad.7z", seven);
    writeText(work_ / "notes.txt", "not an image\n");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"rename", "--tosort", "sort", "--csv", "../t.csv"},
          std::vector<std::string>{"rename", "CRC32", "--tosort", "sort", "--csv", "../t.csv"},
          std::vector<std::string>{"list", "CRC32", "--csv", "../t.csv"}}) {
        SCOPED_TRACE(args[1]);
        const auto before = digestsUnder(work_);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1) << r.out;
        for (const char* line :
             {"Cannot read 'abacus.vb' in 'bad.zip': its data fails its CRC-32 check",
              "Cannot read 'bad.vb.gz': its data is damaged", "Cannot read 'bad.7z'"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        EXPECT_EQ(r.out.find("You have"), std::string::npos) << r.out;
        for (const char* kept : {"bad.zip", "bad.vb.gz", "bad.7z"})
            EXPECT_TRUE(fs::exists(work_ / kept)) << kept;
        const std::string table = readText(root_ / "t.csv");
        for (const char* row :
             {"bad.zip,abacus.vb,8192,,,unreadable", "bad.vb.gz,,8192,,,unreadable", "bad.7z,,"})
            EXPECT_NE(table.find(row), std::string::npos) << row << "\n" << table;
        // The one file that holds no image went, and nothing else.
        auto after = digestsUnder(work_);
        EXPECT_EQ(after, before);
        if (args[0] == "rename") {
            EXPECT_TRUE(fs::exists(work_ / "sort" / "notes.txt"));
            fs::rename(work_ / "sort" / "notes.txt", work_ / "notes.txt");
        }
        fs::remove(root_ / "t.csv");
    }
}

// A file changed between its identification and its move (half of it cut away) is not
// filed as what it was: it goes back where it was, with the reason, and is not recorded.
TEST_F(Transaction, AFileChangedBeforeItsMoveGoesBack) {
    writeFile(work_ / "a.vb", abacus);
    Started r = start({"rename"}, "identified", "r");
    ASSERT_TRUE(stopped(r));
    const std::string half = bytesOf(abacus).substr(0, 4096);
    writeText(work_ / "a.vb", half);
    resume(r);
    const RunResult done = finish(r);
    EXPECT_EQ(done.status, 1) << done.out << done.err;
    EXPECT_NE(done.out.find("Cannot move 'a.vb' to 'VBoyRen/" + abacusTitle +
                            ".vb': it changed after it was identified (now 4096 bytes, no image); "
                            "put back as 'a.vb'\n"),
              std::string::npos)
        << done.out;
    EXPECT_NE(done.out.find("put back as 'a.vb'"), std::string::npos) << done.out;
    EXPECT_EQ(readText(work_ / "a.vb"), half);
    EXPECT_FALSE(fs::exists(work_ / "VBoyRen" / (abacusTitle + ".vb")));
    EXPECT_EQ(readText(work_ / "QuorVBoy.db").find(abacusTitle), std::string::npos);
    EXPECT_NE(run({"list"}).out.find("You are missing 66 of 66"), std::string::npos);
}

// Plain .bin and .vboy files are images in every mode; copies keep their extension in
// the duplicates folder, numbered without a last number.
TEST_F(Transaction, BinAndVboyFilesAreImagesAndCopiesKeepTheirExtension) {
    writeFile(work_ / "a.bin", abacus);
    writeFile(work_ / "b.vboy", bouncing);
    for (int copy = 0; copy < 105; ++copy)
        writeFile(work_ / ("copy" + std::to_string(copy) + ".vb"), abacus);
    writeText(work_ / "other.bin", "firmware, no image");
    const auto before = digestsUnder(work_);
    const RunResult r = run({"rename", "--tosort", "sort", "-q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Scanning ./*.vb.vboy.bin\n"), std::string::npos);
    EXPECT_NE(r.out.find("You have 2 of 66"), std::string::npos) << r.out;
    EXPECT_EQ(digestsUnder(work_), before);
    EXPECT_EQ(readText(work_ / "VBoyRen" / (abacusTitle + ".bin")), bytesOf(abacus));
    EXPECT_EQ(readText(work_ / "VBoyRen" / (bouncingTitle + ".vboy")), bytesOf(bouncing));
    EXPECT_TRUE(fs::exists(work_ / "sort" / "other.bin"));
    for (int number : {0, 2, 50, 101, 105}) {
        const std::string name =
            abacusTitle + (number == 0 ? "" : " (" + std::to_string(number) + ")") + ".vb";
        EXPECT_EQ(readText(work_ / "VBoyDupes" / name), bytesOf(abacus)) << name;
    }
    EXPECT_FALSE(fs::exists(work_ / "VBoyDupes" / (abacusTitle + " (1).vb")));
    EXPECT_FALSE(fs::exists(work_ / "VBoyDupes" / (abacusTitle + " (106).vb")));
}

// --recursive takes images from subfolders too and files them as from the top folder;
// what the run files into (VBoyRen, VBoyDupes, the --tosort folder) is not walked again.
TEST_F(Transaction, RecursiveRunsFileImagesFromSubfoldersAtTheTop) {
    struct Case {
        std::vector<std::string> args;
        std::string abacusAt, bouncingAt; // where each image is afterwards
    } cases[] = {
        {{"rename", "-r"}, "VBoyRen/" + abacusTitle + ".vb", "VBoyRen/" + bouncingTitle + ".vb"},
        {{"move", "--recursive"}, "VBoyRen/a.vb", "VBoyRen/b.vb"},
        {{"inplace", "-r"}, abacusTitle + ".vb", bouncingTitle + ".vb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        fs::remove_all(work_);
        fs::create_directories(work_ / "sub" / "deeper");
        writeFile(work_ / "sub" / "a.vb", abacus);
        writeFile(work_ / "sub" / "deeper" / "b.vb", bouncing);
        writeFile(work_ / "sub" / "deeper" / "copy.vb", abacus);
        writeText(work_ / "sub" / "notes.txt", "notes");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--tosort", "sort"});
        const auto before = digestsUnder(work_);
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("You have 2 of 66"), std::string::npos) << r.out;
        EXPECT_EQ(digestsUnder(work_), before);
        EXPECT_EQ(readText(work_ / c.abacusAt), bytesOf(abacus));
        EXPECT_EQ(readText(work_ / c.bouncingAt), bytesOf(bouncing));
        EXPECT_EQ(readText(work_ / "sort" / "sub" / "notes.txt"), "notes");
        // The copy went to the duplicates folder at the top (a move run keeps its name).
        bool copyFiled =
            c.args[0] == "move" && readText(work_ / "VBoyRen/copy.vb") == bytesOf(abacus);
        std::error_code noDupes;
        for (const auto& entry : fs::directory_iterator(work_ / "VBoyDupes", noDupes))
            copyFiled = copyFiled || readText(entry.path()) == bytesOf(abacus);
        EXPECT_TRUE(copyFiled);
        // A second run finds everything where the first put it.
        const RunResult again = run(args);
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find("You have 2 of 66"), std::string::npos) << again.out;
        EXPECT_EQ(digestsUnder(work_), before);
    }
}

} // namespace
