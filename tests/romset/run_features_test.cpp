// The program run as a collector runs it: an imported DAT naming images, 7z and RAR 5
// archives, the CSV table, the fixdat and dry runs that plan exactly what the real run
// does while leaving every byte where it was.
#include "csv.h"
#include "dat.h"
#include "identify.h"
#include "program_run.h"

using namespace quortest;

namespace {

const auto abacus = makeImage(1);   // built-in row 1
const auto bouncing = makeImage(2); // built-in row 2
const std::string abacusTitle = "Abacus Demo by Bitsmith (PD)";
const std::string bouncingTitle = "Bouncing Cube by Pixelwright (PD)";

std::string text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string hexSha1(const std::vector<unsigned char>& bytes) {
    const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
    char text[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", sums.sha1[i]);
    return text;
}
std::string hexCrc(const std::vector<unsigned char>& bytes) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crcOf(bytes));
    return text;
}

std::string romLine(const std::string& game, const std::vector<unsigned char>& bytes) {
    return "<game name=\"" + game + "\"><rom name=\"" + game + ".vb\" size=\"" +
           std::to_string(bytes.size()) + "\" crc=\"" + hexCrc(bytes) + "\" sha1=\"" +
           hexSha1(bytes) + "\"/></game>\n";
}

// Everything under a directory, folders included, with the bytes of every file.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        all[name] = entry.is_directory() ? "<dir>" : readText(entry.path());
    }
    return all;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

class RunFeatures : public ProgramTree {};

TEST_F(RunFeatures, AnImportedDatNamesImagesAndWinsOverTheBuiltInName) {
    const auto homebrew = makeImage(5000);
    writeText(root_ / "set.dat",
              "<?xml version=\"1.0\"?>\n<datafile>\n" + romLine("Abacus (World)", abacus) +
                  romLine("New Homebrew (World) (v1.1)", homebrew) + "</datafile>\n");
    const RunResult imported = run({"dat", (root_ / "set.dat").string()});
    ASSERT_EQ(imported.status, 0) << imported.out;
    EXPECT_NE(imported.out.find("2 games, 2 images; none skipped"), std::string::npos)
        << imported.out;
    // Kept per user, in the XDG data folder, named after the DAT (here its file's name).
    EXPECT_NE(imported.out.find("Stored in " + (root_ / "data/QuorVBoy/set.quordat").string()),
              std::string::npos)
        << imported.out;

    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", bouncing);
    writeFile(work_ / "new.vb", homebrew);
    const RunResult renamed = run({"rename", "--fixdat", "fix.dat"});
    EXPECT_EQ(renamed.status, 0) << renamed.out << renamed.err;
    EXPECT_NE(renamed.out.find("Imported DAT set.dat: 2 images"), std::string::npos);
    EXPECT_EQ(readText(work_ / "VBoyRen/Abacus (World).vb"), text(abacus));
    EXPECT_EQ(readText(work_ / "VBoyRen/New Homebrew (World) (v1.1).vb"), text(homebrew));
    EXPECT_EQ(readText(work_ / ("VBoyRen/" + bouncingTitle + ".vb")), text(bouncing));
    // One catalogue: 66 built-in rows and the one image only the DAT knows.
    EXPECT_NE(renamed.out.find("You have 3 of 67 known"), std::string::npos) << renamed.out;
    EXPECT_NE(readText(work_ / "VBoyHave.txt").find("New Homebrew (World) (v1.1)\n"),
              std::string::npos);

    // The fixdat lists the good dumps still missing: the 49 of the 64 missing built-in rows
    // (15 are bad dumps or hacks) give no size, so none of them is in it, and it says so.
    const std::string fixText = readText(work_ / "fix.dat");
    EXPECT_EQ(fixText.find("<game name="), std::string::npos) << fixText;
    EXPECT_NE(renamed.out.find("Wrote 0 missing images to fix.dat\n"), std::string::npos);
    EXPECT_NE(renamed.out.find("49 missing images are not in it: their size is not known"),
              std::string::npos)
        << renamed.out;

    // Without the DAT the built-in name is back.
    EXPECT_EQ(run({"dat", "clear"}).status, 0);
    fs::remove_all(work_);
    fs::create_directories(work_);
    writeFile(work_ / "a.vb", abacus);
    EXPECT_EQ(run({"rename", "NODB"}).status, 0);
    EXPECT_TRUE(fs::exists(work_ / ("VBoyRen/" + abacusTitle + ".vb")));
}

TEST_F(RunFeatures, SevenZipAndRarFiveArchivesAreReadLikeZip) {
    write7z(work_ / "one.7z", {{"inner/whatever.vb", abacus}, {"readme.txt", {'h', 'i'}}});
    write7z(work_ / "two.7z", {{"a.vb", abacus}, {"b.vb", bouncing}});
    write7z(work_ / "mixed.7z", {{"a.vb", bouncing}, {"b.vb", makeImage(4321)}});
    fs::copy_file(std::string(KORRIN_SOURCE_DIR) + "/tests/romset/fixtures/rar5_solid.rar",
                  work_ / "solid.rar");

    const RunResult list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_NE(list.out.find("You have 2 of 66"), std::string::npos) << list.out;

    const RunResult renamed = run({"rename", "NODB"});
    EXPECT_EQ(renamed.status, 0) << renamed.out << renamed.err;
    // RAR 5 is read (its .bin members are candidates of no image's size), not refused as
    // "not a RAR file".
    EXPECT_NE(renamed.out.find("Unrecognized image size in solid.rar (test.bin)\n"),
              std::string::npos)
        << renamed.out;
    EXPECT_EQ(renamed.out.find("not a RAR file"), std::string::npos) << renamed.out;
    EXPECT_NE(renamed.out.find("two.7z (a.vb) holds \"" + abacusTitle +
                               "\"\n"
                               "two.7z (b.vb) holds \"" +
                               bouncingTitle +
                               "\"\n"
                               "Multiple ROMS found in two.7z ... skipping\n"),
              std::string::npos)
        << renamed.out;
    EXPECT_NE(renamed.out.find("mixed.7z (b.vb) holds an unknown image\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(work_ / ("VBoyRen/" + abacusTitle + ".7z")));   // one.7z
    EXPECT_TRUE(fs::exists(work_ / ("VBoyRen/" + bouncingTitle + ".7z"))); // mixed.7z
    EXPECT_TRUE(fs::exists(work_ / "two.7z"));
}

TEST_F(RunFeatures, CsvTableHasOneRowPerExaminedImage) {
    writeFile(work_ / "abacus.vb", abacus);
    writeFile(work_ / "copy.vb", abacus);
    writeFile(work_ / "junk.vb", makeImage(4321));
    writeFile(work_ / "altered.vb", imageWithCrcOf(2));
    writeText(work_ / "broken.zip", "no zip at all");
    writeFile(work_ / "small.vb", makeImage(3, 4096));
    const RunResult list = run({"list", "--csv", "table.csv"});
    EXPECT_EQ(list.status, 1) << list.out; // broken.zip cannot be read
    const auto altered = imageWithCrcOf(2);
    const std::string expected =
        std::string(csvHeader) + "abacus.vb,,8192," + hexCrc(abacus) + "," + hexSha1(abacus) +
        ",verified," + abacusTitle + ",\r\n" + "altered.vb,,8192," + hexCrc(altered) + "," +
        hexSha1(altered) + ",SHA-1 differs," + bouncingTitle + ",\r\n" +
        "broken.zip,,13,,,unreadable,,\r\n" + "copy.vb,,8192," + hexCrc(abacus) + "," +
        hexSha1(abacus) + ",duplicate," + abacusTitle + ",\r\n" + "junk.vb,,8192," +
        hexCrc(makeImage(4321)) + "," + hexSha1(makeImage(4321)) + ",unknown,,\r\n" +
        "small.vb,,4096,,,unknown,,\r\n";
    EXPECT_EQ(readText(work_ / "table.csv"), expected);

    // CRC-32 alone: a match is only a CRC match; the new path says where it went.
    fs::remove(work_ / "copy.vb");
    fs::remove(work_ / "altered.vb");
    fs::remove(work_ / "broken.zip");
    const RunResult renamed = run({"rename", "CRC32", "--csv", "table.csv"});
    EXPECT_EQ(renamed.status, 0) << renamed.out;
    EXPECT_NE(readText(work_ / "table.csv")
                  .find("abacus.vb,,8192," + hexCrc(abacus) + "," + hexSha1(abacus) +
                        ",CRC-only match," + abacusTitle + ",VBoyRen/" + abacusTitle + ".vb\r\n"),
              std::string::npos)
        << readText(work_ / "table.csv");
}

// A dry run prints the real run's lines, the changes log's marked "would: " (they name
// what would be done) and the rest as they are, one line for each action it plans, and
// changes no byte: not the folder, not a report, not the collection file.
TEST_F(RunFeatures, DryRunPlansExactlyWhatTheRealRunDoes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"rename", {"rename", "changes"}},
        {"move", {"move"}},
        // "0.vb" must take the name "Abacus..." still holds: parked, then placed in the
        // second pass.
        {"inplace", {"inplace", "changes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_);
        fs::create_directories(work_);
        fs::remove(prog_ / "QuorVBoy.db");
        writeFile(work_ / "0.vb", abacus);
        writeFile(work_ / (abacusTitle + ".vb"), bouncing);
        writeFile(work_ / "copy.vb", bouncing);
        writeFile(work_ / "junk.vb", makeImage(4321));
        write7z(work_ / "pair.7z", {{"x.vb", abacus}});
        writeText(work_ / "VBoyHave.txt",
                  " You have 1 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\nGolf (U) [!]\n");
        const auto before = snapshot(work_);
        const auto programBefore = snapshot(prog_);

        std::vector<std::string> dryArgs = c.args;
        dryArgs.push_back("--dry-run");
        const RunResult dry = run(dryArgs);
        EXPECT_EQ(snapshot(work_), before);
        EXPECT_EQ(snapshot(prog_), programBefore);

        const RunResult real = run(c.args);
        EXPECT_NE(snapshot(work_), before); // the real run did change something
        EXPECT_EQ(dry.status, real.status);
        const auto realLines = linesOf(real.out);
        // The real run's lines, each marked, and one planned action per file that moves.
        std::vector<std::string> dryLines, actions;
        for (const std::string& line : linesOf(dry.out)) {
            const bool action =
                line.rfind("would: move '", 0) == 0 || line.rfind("would: rename '", 0) == 0;
            (action ? actions : dryLines).push_back(line);
        }
        ASSERT_EQ(dryLines.size(), realLines.size()) << dry.out << "\n----\n" << real.out;
        for (std::size_t i = 0; i < realLines.size(); ++i) {
            const bool change =
                realLines[i].rfind("New: ", 0) == 0 || realLines[i].rfind("Old: ", 0) == 0;
            EXPECT_EQ(dryLines[i], (change ? "would: " : "") + realLines[i]);
        }
        EXPECT_NE(real.out.find("You have"), std::string::npos) << real.out;

        // Each planned action is what the real run did to that file.
        const auto after = snapshot(work_);
        std::size_t moved = 0;
        for (const auto& [path, bytes] : before)
            if (bytes != "<dir>" && path.rfind("VBoy", 0) != 0 &&
                (!after.count(path) || after.at(path) != bytes))
                ++moved;
        EXPECT_EQ(actions.size(), moved) << dry.out;
        for (const std::string& action : actions) {
            const std::size_t a = action.find('\'') + 1, b = action.find('\'', a);
            const std::size_t c = action.find('\'', b + 1) + 1, d = action.find('\'', c);
            const std::string from = action.substr(a, b - a), to = action.substr(c, d - c);
            ASSERT_TRUE(before.count(from)) << action;
            ASSERT_TRUE(after.count(to)) << action;
            EXPECT_EQ(after.at(to), before.at(from)) << action;
        }
    }
    // The short spelling too.
    writeFile(work_ / "again.vb", abacus);
    const auto before = snapshot(work_);
    EXPECT_EQ(run({"rename", "-n"}).status, 0);
    EXPECT_EQ(snapshot(work_), before);
}

} // namespace

#include <pty.h>

namespace {

// The run with its standard output and error on a terminal, as a person sees it.
std::string runOnTerminal(const fs::path& exe, const fs::path& dir,
                          const std::vector<std::string>& args) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break; // EIO once the program has closed the terminal
        seen.append(buffer, std::size_t(got));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return seen;
}

TEST_F(RunFeatures, ProgressLineOnATerminalOnly) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", bouncing);
    const std::string shown = runOnTerminal(prog_ / "QuorVBoy", work_, {"list", "NODB"});
    EXPECT_NE(shown.find("\r[1/2] a.vb\033[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r[2/2] b.vb\033[K"), std::string::npos) << shown;
    // Taken away before the summary, which stays readable.
    EXPECT_NE(shown.find("\r\033[KYou are missing"), std::string::npos) << shown;

    for (const std::vector<std::string>& quiet :
         {std::vector<std::string>{"list", "NODB", "-q"},
          std::vector<std::string>{"list", "NODB", "quiet"}})
        EXPECT_EQ(runOnTerminal(prog_ / "QuorVBoy", work_, quiet).find("\r["), std::string::npos);
    // Not a terminal: no progress at all.
    const RunResult piped = run({"list", "NODB"});
    EXPECT_EQ(piped.err.find("\r["), std::string::npos);
    EXPECT_EQ(piped.out.find("\r["), std::string::npos);
}

} // namespace
