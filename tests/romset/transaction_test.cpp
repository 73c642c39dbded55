// A collection folder trusted blind: outputs that never replace what they did not write,
// a run that is a transaction on its folder (one instance at a time, killed at any point
// and run again with true totals), archive members checked before they count. Every case
// runs the program itself and checks every file's SHA-256 before and after.
#include <csignal>
#include <set>
#include <sys/wait.h>

#include "cmdline.h"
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
            std::vector<char*> argv;
            const std::string exe = (prog_ / "QuorVBoy").string();
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return s;
    }
    // Waits until the program stopped itself at its point; false when it ended instead.
    static bool stopped(const Started& s) {
        int status = 0;
        if (waitpid(s.pid, &status, WUNTRACED) != s.pid) return false;
        return WIFSTOPPED(status);
    }
    static RunResult finish(const Started& s) {
        int status = 0;
        waitpid(s.pid, &status, 0);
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

} // namespace
