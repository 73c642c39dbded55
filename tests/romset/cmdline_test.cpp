// The argument grammar, the usage text and whole runs of the program in scratch
// directories (the program is copied there so that its own directory is scratch too).
#include <fcntl.h>
#include <sys/wait.h>

#include "cmdline.h"
#include "options.h"
#include "quor_support.h"

using namespace quortest;

namespace {

RunSettings parsed(std::vector<const char*> args, bool* known = nullptr) {
    args.insert(args.begin(), "QuorVBoy");
    RunSettings s;
    testing::internal::CaptureStderr();
    const bool ok = parseArguments(static_cast<int>(args.size()), args.data(), s);
    testing::internal::GetCapturedStderr();
    if (known) *known = ok;
    return s;
}

int modes(std::vector<const char*> args) {
    bool known = false;
    RunSettings s = parsed(std::move(args), &known);
    return known ? countModes(s) : -1;
}

TEST(ArgumentGrammar, EachWordSelectsItsSetting) {
    EXPECT_TRUE(parsed({"rename"}).rename);
    EXPECT_TRUE(parsed({"RENAME"}).rename);
    EXPECT_TRUE(parsed({"ren"}).rename);
    const RunSettings move = parsed({"move"});
    EXPECT_TRUE(move.move && move.rename);
    const RunSettings inplace = parsed({"inplace"});
    EXPECT_TRUE(inplace.inplace && inplace.rename);
    EXPECT_TRUE(parsed({"list"}).list);
    EXPECT_TRUE(parsed({"listd"}).listSubdirs);
    const RunSettings scand = parsed({"scand"});
    EXPECT_TRUE(scand.scan && scand.scanSubdirs && !scand.scanNew);
    const RunSettings scannewd = parsed({"scannewd"});
    EXPECT_TRUE(scannewd.scan && scannewd.scanNew && scannewd.scanSubdirs);
    const RunSettings scannew = parsed({"scannew"});
    EXPECT_TRUE(scannew.scanNew && !scannew.scanSubdirs);
    EXPECT_FALSE(parsed({"CRC32"}).useSha1);
    EXPECT_TRUE(parsed({"CRC32", "SHA-1"}).useSha1);
    EXPECT_TRUE(parsed({"oldformat"}).oldFormat);
    EXPECT_FALSE(parsed({"oldformat", "newformat"}).oldFormat);
    EXPECT_TRUE(parsed({"logmsgs"}).logmsgs);
    EXPECT_TRUE(parsed({"version"}).bannerOnly);
    EXPECT_TRUE(parsed({"dirs"}).dirs);
    EXPECT_TRUE(parsed({"deep"}).deep);
    EXPECT_TRUE(parsed({"quiet"}).quiet);
    EXPECT_TRUE(parsed({"Quiet"}).quiet);
    EXPECT_TRUE(parsed({"NODB"}).nodb);
    EXPECT_EQ(parsed({"sep_"}).separator, '_');
    EXPECT_EQ(parsed({"sepx"}).separator, 'x'); // the character keeps its case
    EXPECT_TRUE(parsed({"nosep"}).nosep);
    EXPECT_TRUE(parsed({"xbox"}).forcexbox); // the usage line's spelling
    const RunSettings xbox = parsed({"force63", "forcexbox"});
    EXPECT_TRUE(xbox.forcexbox && !xbox.force63);
    const RunSettings f63 = parsed({"forcexbox", "force63"});
    EXPECT_TRUE(f63.force63 && !f63.forcexbox);
    const RunSettings changes = parsed({"changes"});
    EXPECT_TRUE(changes.changes && !changes.changesOnlyNew && !changes.changesReversed);
    EXPECT_TRUE(parsed({"changes-"}).changesReversed);
    const RunSettings changesNew = parsed({"changesnew-"});
    EXPECT_TRUE(changesNew.changes && changesNew.changesOnlyNew && changesNew.changesReversed);
    EXPECT_FALSE(parsed({"changesnew"}).changesReversed);
    EXPECT_TRUE(parsed({"mess_crcs"}).messExport);
    const RunSettings raw = parsed({"messcrc_raw"});
    EXPECT_TRUE(raw.messExport && raw.messRaw);
    EXPECT_EQ(parsed({"config", "Other"}).section, "[Other]");
    EXPECT_EQ(parsed({}).section, "[VBoy]");
    // A separator letter is only a separator, whatever word it happens to spell.
    const RunSettings sepN = parsed({"sepN"});
    EXPECT_EQ(sepN.separator, 'N');
    EXPECT_FALSE(sepN.scan);
    EXPECT_EQ(parsed({"SEP-"}).separator, '-');
}

TEST(ArgumentGrammar, AuditSelection) {
    const RunSettings one = parsed({"audit"});
    EXPECT_TRUE(one.audit && one.auditReport[1]);
    const RunSettings some = parsed({"audit1", "AUDIT3"});
    EXPECT_TRUE(some.auditReport[1] && some.auditReport[3] && !some.auditReport[2]);
    bool known = true;
    parsed({"audit9"}, &known); // no sixth report
    EXPECT_FALSE(known);
}

TEST(ArgumentGrammar, UnknownWordsAndModeCounts) {
    struct Case {
        std::vector<const char*> args;
        int modes; // -1: an unknown argument
    } cases[] = {
        {{}, 0},
        {{"renamed"}, -1},
        {{"lists"}, -1},
        // Typos once taken for a mode by their length and a letter or two.
        {{"run"}, -1},
        {{"ran"}, -1},
        {{"rename2"}, -1},
        {{"renam"}, -1},
        {{"lsit"}, -1},
        {{"lost"}, -1},
        {{"mode"}, -1},
        {{"moveit"}, -1},
        {{"moving"}, -1},
        {{"inplane"}, -1},
        {{"scant"}, -1},
        {{"spin"}, -1},
        {{"aud1t"}, -1},
        {{"q"}, -1},
        {{"qux"}, -1},
        {{"cRc-2"}, -1},
        {{"changez"}, -1},
        {{"messcrcs"}, -1},
        {{"REN"}, 1},
        {{"Rename"}, 1},
        {{"LISTD"}, 1},
        {{"ScanNewD"}, 1},
        {{"config"}, -1},
        {{"config", ""}, -1},
        {{"hello"}, -1},
        {{""}, -1},
        {{"rename", "bogus"}, -1},
        {{"quiet"}, 0},
        {{"rename"}, 1},
        {{"listd", "changes"}, 1},
        {{"scan", "list"}, 2},
        {{"rename", "inplace", "dirs"}, 2},
        {{"move", "inplace"}, 2},
        {{"rename", "move"}, 2}, // once taken for a move run
        {{"rename", "ren", "RENAME"}, 1},
        {{"list", "listd"}, 1},
        {{"scan", "scannewd"}, 1},
        {{"sep_", "nosep", "rename"}, 1},
        {{"nosep", "rename"}, 1},
        {{"sep ", "nosep", "rename"}, 1}, // a space separator is no separator
        {{"mess_crcs"}, 1},
        {{"mess_crcs", "rename"}, 2},
        {{"version"}, 1},
        {{"audit2", "audit5"}, 1},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* a : c.args)
            text += std::string(a) + " ";
        EXPECT_EQ(modes(c.args), c.modes) << text;
    }
    // Parsing stops at the unknown word; the message names it.
    std::vector<const char*> args = {"QuorVBoy", "list", "nonsense", "CRC32"};
    RunSettings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parseArguments(4, args.data(), s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Option 'nonsense' is unknown\n");
    EXPECT_TRUE(s.useSha1);
}

TEST(ArgumentGrammar, EachUsageProblemHasAOneLineReason) {
    struct Case {
        std::vector<const char*> args;
        const char* reason; // "" when the line can run
    } cases[] = {
        {{"rename"}, ""},
        {{"quiet"}, "No mode given: choose one of rename, move, inplace, list, scan, audit"},
        {{"rename", "move"}, "One mode a run: 'rename' and 'move' cannot be combined"},
        {{"Ren", "list", "scan"}, "One mode a run: 'ren', 'list' and 'scan' cannot be combined"},
        {{"move", "inplace"}, "One mode a run: 'move' and 'inplace' cannot be combined"},
        {{"mess_crcs", "version"}, "One mode a run: 'mess_crcs' and 'version' cannot be combined"},
        {{"sep_", "nosep", "rename"}, "'sep' and 'nosep' cannot be combined"},
        {{"inplace", "dirs"}, "'dirs' and 'inplace' cannot be combined"},
        {{"audit1", "audit3"}, ""},
    };
    for (const Case& c : cases) {
        RunSettings s = parsed(c.args);
        EXPECT_EQ(usageProblem(s), c.reason) << c.args[0];
    }
}

// Runs the program as its own process.
struct RunResult {
    int status = -1;
    std::string out, err;
};

class ProgramRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorrun.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        prog_ = root_ / "prog";
        work_ = root_ / "work";
        fs::create_directories(prog_);
        fs::create_directories(work_);
        const fs::path built = fs::path(KORRIN_BINARY_DIR) / "romset" / "QuorVBoy";
        ASSERT_TRUE(fs::exists(built)) << built;
        fs::copy_file(built, prog_ / "QuorVBoy");
        fs::permissions(prog_ / "QuorVBoy", fs::perms::owner_all);
        loadKnownImages();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    RunResult run(const std::vector<std::string>& args) {
        const fs::path outPath = root_ / "stdout", errPath = root_ / "stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work_.c_str()) != 0) _exit(127);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execQuorVBoy(prog_, root_, args);
        }
        RunResult result;
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(outPath);
        result.err = readText(errPath);
        return result;
    }

    fs::path root_, prog_, work_;
};

const char* const statsLine = "\nStats: 66 entries, 22 redumps, 11 bad/overdumps\n"
                              "       4 hacks/trainers/translations\n";

TEST_F(ProgramRun, NoArgumentsShowUsageAndStatistics) {
    const RunResult r = run({});
    EXPECT_EQ(r.status, 2); // no mode chosen: a usage error
    EXPECT_EQ(r.out.rfind("QuorVBoy V2.01", 0), 0u);
    EXPECT_NE(r.out.find(statsLine), std::string::npos);
    EXPECT_EQ(
        r.err.rfind("Usage: QuorVBoy\t[rename|move|scan[d]|scannew[d]|list[d]|audit[1|2|3|4|5]\n"
                    "       [changes[-]][changesnew[-]][quiet][dirs|inplace][sepX][config xxx]\n"
                    "       [deep][force63|xbox][logmsgs][[old|new]format][CRC32|SHA-1]\n\n"
                    "rename      = Rename Images\n",
                    0),
        0u);
    // Standard input is no terminal here: nothing waits for ENTER.
    EXPECT_NE(r.err.find("config xxx  = Use section [xxx] from Quorinfo.cfg (cAsE counts)\n"
                         "\n"
                         "Several output files are created (depending on selected options:)\n\n"
                         "QuorVBoy.db  = database of scanned ROMs\n"
                         "VBoyMiss     = ROMs missing (if in rename/move/list mode)\n"),
              std::string::npos);
    EXPECT_EQ(r.err.find("Hit ENTER"), std::string::npos);
    EXPECT_NE(r.err.find("Quor_RAR     = log of RAR errors\n\n"), std::string::npos);
    const std::string tail = std::string(runOptionsUsage) + "\n";
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_FALSE(fs::exists(prog_ / "QuorVBoy.db"));

    // Asked for, the usage is no error.
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.err.find("Usage: QuorVBoy"), std::string::npos);
    EXPECT_EQ(help.err.find("Hit ENTER"), std::string::npos);
}

TEST_F(ProgramRun, UsageErrorsGiveTheReasonAndWhereTheUsageIs) {
    const std::string pointer = "Run 'QuorVBoy --help' for the usage.\n";
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"renamed"}, "Option 'renamed' is unknown\n"},
        {{"scan", "list"}, "One mode a run: 'scan' and 'list' cannot be combined\n"},
        {{"rename", "move"}, "One mode a run: 'rename' and 'move' cannot be combined\n"},
        {{"rename", "list"}, "One mode a run: 'rename' and 'list' cannot be combined\n"},
        {{"quiet"}, "No mode given: choose one of rename, move, inplace, list, scan, audit\n"},
        {{"list", "--csv"}, "Option '--csv' needs a file name\n"},
        {{"list", "--zip"}, "--zip and --tosort go with rename, move or inplace\n"},
        {{"list", "-r"}, "--recursive goes with rename, move or inplace\n"},
        {{"list", "--csv", "x", "--fixdat", "x"}, "--csv and --fixdat name the same file\n"},
    };
    writeFile(work_ / "a.vb", makeImage(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.reason + pointer);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fs::directory_iterator(work_)->path().filename(), "a.vb");
        EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 1);
    }

    const RunResult version = run({"version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("QuorVBoy V2.01", 0), 0u);
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1); // the banner line only
    EXPECT_EQ(version.err, "");
}

TEST_F(ProgramRun, RenameRunFilesKnownImagesAndWritesReports) {
    writeFile(work_ / "abacus.VB", makeImage(1));
    writeFile(work_ / "copy.vb", makeImage(1));
    writeFile(work_ / "unknown.vb", makeImage(300));
    writeFile(work_ / "readme.txt", makeImage(2)); // not a candidate extension
    const RunResult r = run({"rename", "changes"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("QuorVBoy V2.01", 0), 0u); // banner and notice on stderr
    EXPECT_NE(
        r.out.find("Cannot open " + prog_.string() + "/QuorInfo.cfg, Using Default Settings\n"),
        std::string::npos);
    EXPECT_NE(r.out.find("Unable to open QuorVBoy.db\n"), std::string::npos);
    EXPECT_NE(r.out.find("[New Style Msgs, using SHA-1]\nScanning ./*.vb.vboy.bin\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("You are missing 65 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("You have 1 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n"
                         "Multiple copies of the following were found (this session):\n"
                         "Abacus Demo by Bitsmith (PD) [2 copies]\n"
                         "1 duplicates in total were found (previous + this session)\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / "Abacus Demo by Bitsmith (PD).vb"));
    const bool upperDupe = fs::exists(work_ / "VBoyDupes" / "Abacus Demo by Bitsmith (PD).VB");
    const bool lowerDupe = fs::exists(work_ / "VBoyDupes" / "Abacus Demo by Bitsmith (PD).vb");
    EXPECT_TRUE(upperDupe != lowerDupe); // the duplicate keeps its own extension's case
    EXPECT_TRUE(fs::exists(work_ / "unknown.vb"));
    EXPECT_TRUE(fs::exists(work_ / "readme.txt"));
    EXPECT_EQ(readText(work_ / "VBoyHave.txt"),
              " You have 1 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n"
              "Abacus Demo by Bitsmith (PD)\n");
    // The record lies in the collection folder and names where each copy lies.
    EXPECT_FALSE(fs::exists(prog_ / "QuorVBoy.db"));
    const std::string record = readText(work_ / "QuorVBoy.db");
    EXPECT_EQ(record.rfind("QUOR 20\n", 0), 0u);
    EXPECT_NE(record.find("\tVBoyRen/Abacus Demo by Bitsmith (PD).vb\t\n"), std::string::npos);
    EXPECT_NE(record.find("\tVBoyDupes/Abacus Demo by Bitsmith (PD)."), std::string::npos);
    const std::string log = readText(work_ / "VBoyLog.txt");
    // Each line names both places, folders and extensions kept.
    EXPECT_NE(log.find("New: \"VBoyRen/Abacus Demo by Bitsmith (PD).vb\"  Old: \"abacus.VB\"\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("New: \"VBoyDupes/Abacus Demo by Bitsmith (PD).vb\"  Old: \"copy.vb\"\n"),
              std::string::npos)
        << log;

    // A later list run counts the earlier run's two copies and the new one: three that
    // exist, one found this session.
    writeFile(work_ / "again.vb", makeImage(1));
    const RunResult list = run({"list"});
    EXPECT_NE(list.out.find("Found QuorVBoy.db, Ignoring VBoyHave\n"), std::string::npos);
    EXPECT_NE(list.out.find("1 duplicates in total were found (previous + this session)\n"),
              std::string::npos);
    EXPECT_EQ(list.out.find("this session):"), std::string::npos);
    EXPECT_TRUE(fs::exists(work_ / "again.vb"));
    EXPECT_EQ(readText(work_ / "VBoyDupesG.txt"), "Abacus Demo by Bitsmith (PD) [3 copies]\n");
}

TEST_F(ProgramRun, InplaceSwapResolvesThroughTheSecondPass) {
    // Each file holds the image the other one is named after.
    const std::string abacus = "Abacus Demo by Bitsmith (PD).vb";
    const std::string bouncing = "Bouncing Cube by Pixelwright (PD).vb";
    writeFile(work_ / abacus, makeImage(2));
    writeFile(work_ / bouncing, makeImage(1));
    const RunResult r = run({"inplace"});
    EXPECT_EQ(r.status, 0);
    const auto one = makeImage(1), two = makeImage(2);
    EXPECT_EQ(readText(work_ / abacus), std::string(one.begin(), one.end()));
    EXPECT_EQ(readText(work_ / bouncing), std::string(two.begin(), two.end()));
    for (const auto& entry : fs::directory_iterator(work_))
        EXPECT_EQ(entry.path().filename().string().find("{Quor}"), std::string::npos);
    EXPECT_FALSE(fs::exists(work_ / "VBoyRen"));
    EXPECT_FALSE(fs::exists(work_ / "VBoyDupes"));
    EXPECT_NE(r.out.find("You have 2 of 66"), std::string::npos);
}

TEST_F(ProgramRun, ArchivesAreRenamedAsAWhole) {
    fs::create_directories(root_ / "src");
    writeFile(root_ / "src" / "whatever.vb", makeImage(8));
    writeText(root_ / "src" / "notes.txt", "hello");
    const std::string zip = "cd '" + (root_ / "src").string() + "' && zip -q '" +
                            (work_ / "pack.zip").string() + "' whatever.vb notes.txt";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    const std::string gz = "gzip -c '" + (root_ / "src" / "whatever.vb").string() + "' > '" +
                           (work_ / "single.gz").string() + "'";
    ASSERT_EQ(std::system(gz.c_str()), 0);
    const RunResult r = run({"rename"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / "Gnome Run by Vectorfox (PD).zip"));
    EXPECT_FALSE(fs::exists(work_ / "pack.zip"));
    // A gzip file of the same image is a duplicate of the zipped one: the same title,
    // in the duplicates folder, with its own extension.
    EXPECT_TRUE(fs::exists(work_ / "VBoyDupes" / "Gnome Run by Vectorfox (PD).gz"));
    EXPECT_FALSE(fs::exists(work_ / "VBoyRen" / "Gnome Run by Vectorfox (PD).gz"));
    EXPECT_NE(r.out.find("Gnome Run by Vectorfox (PD) [2 copies]\n"), std::string::npos);
    EXPECT_NE(r.out.find("You have 1 of 66"), std::string::npos);
}

TEST_F(ProgramRun, QuietRunKeepsTheMessageLog) {
    writeFile(work_ / "h.vb", makeImage(10));
    const RunResult r = run({"quiet", "logmsgs", "list"});
    EXPECT_EQ(r.out, "");
    const std::string log = readText(work_ / "VBoyMsgs.txt");
    EXPECT_NE(log.find("You have 1 of 66"), std::string::npos);
    EXPECT_NE(log.find("Scanning ./*.vb.vboy.bin\n"), std::string::npos);
}

TEST_F(ProgramRun, ConfigurationSortsIntoPatternDirectories) {
    writeText(prog_ / "QuorInfo.cfg", "UseSHA=N\n"
                                      "[VBoy]\n"
                                      "EXT=.vb.rom\n"
                                      "Bitsmith:Homebrew\\Bitsmith;bin\n"
                                      "Pixelwright:..\\outside\n");
    writeFile(work_ / "one.rom", makeImage(1));
    writeFile(work_ / "two.vb", makeImage(2));
    const RunResult r = run({"rename", "dirs", "SHA-1"});
    EXPECT_NE(r.out.find("[New Style Msgs, using SHA-1]\nScanning ./*.vb.rom.vboy.bin\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Directory \"..\\outside\" in .cfg file leaves VBoyRen"),
              std::string::npos);
    EXPECT_NE(r.out.find("Creating Homebrew/Bitsmith/"), std::string::npos);
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / "Homebrew" / "Bitsmith" /
                           "Abacus Demo by Bitsmith (PD).bin"));
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / "Bouncing Cube by Pixelwright (PD).vb"));
    EXPECT_FALSE(fs::exists(root_ / "outside"));
}

TEST_F(ProgramRun, ScanListsEveryImageAndScannewOnlyUnknownOnes) {
    writeFile(work_ / "known.vb", makeImage(5));
    writeFile(work_ / "other.vb", makeImage(301));
    fs::create_directories(work_ / "sub");
    writeFile(work_ / "sub" / "deeper.vb", makeImage(302));
    const RunResult scan = run({"scan"});
    const std::string listing = readText(work_ / "VBoyScan.txt");
    EXPECT_NE(listing.find(
                  "\"a9ee08aa known|cd2961a8 8cb1e462 d5eeea44 6d7ed03a 17116085\", // known.vb\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(" other|"), std::string::npos);
    EXPECT_EQ(listing.find("deeper"), std::string::npos);
    EXPECT_NE(scan.out.find("\"a9ee08aa known|"), std::string::npos);
    EXPECT_FALSE(fs::exists(work_ / "VBoyMiss.txt"));
    EXPECT_FALSE(fs::exists(prog_ / "QuorVBoy.db"));

    // The next scan's listing replaces this one: no line of the first scan is left.
    run({"scannewd"});
    const std::string fresh = readText(work_ / "VBoyScan.txt");
    EXPECT_EQ(fresh.find("known"), std::string::npos) << fresh;
    EXPECT_EQ(fresh.find(" other|"), fresh.rfind(" other|")) << fresh;
    EXPECT_NE(fresh.find(" deeper|"), std::string::npos);
    EXPECT_NE(fresh.find("\", // sub/deeper.vb\n"), std::string::npos) << fresh;
}

TEST_F(ProgramRun, AuditsRunInOrderWithoutTouchingFiles) {
    const RunResult r = run({"audit3", "audit1"});
    const std::size_t joliet = r.out.find("Joliet CD filename length errors:\nNo errors found\n");
    const std::size_t parens = r.out.find("(U)\n(PD)\n");
    EXPECT_NE(joliet, std::string::npos);
    EXPECT_NE(parens, std::string::npos);
    EXPECT_LT(joliet, parens);
    EXPECT_TRUE(fs::is_empty(work_));

    const RunResult mess = run({"mess_crcs"});
    EXPECT_EQ(mess.out.find("Stats:"), std::string::npos);
    EXPECT_EQ(mess.out.find("Unable to open"), std::string::npos);
    EXPECT_NE(mess.out.find("\n[vboy]\nbb71b522= 3D Tetris (U) | | | Known Good Dump\n"),
              std::string::npos);
}

} // namespace
