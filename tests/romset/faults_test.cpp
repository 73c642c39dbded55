// Faults of the file system: moves onto another filesystem (EXDEV) and reports on a full
// disk. Each test mounts its own small tmpfs (the tests run as root), and is skipped
// with a message where that is not allowed.
#include <sys/stat.h>

#include "program_run.h"

using namespace quortest;

namespace {

const std::string abacusTitle = "Abacus Demo by Bitsmith (PD)";

std::string text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using CrossDevice = QuorTest;

TEST_F(CrossDevice, MoveCopiesChecksAndRemovesTheSourceOrLeavesItUntouched) {
    struct Case {
        const char* name;
        std::size_t tmpfsBytes;
        std::size_t imageBytes;
        bool targetTaken;
        MoveResult result;
        int error;
    } cases[] = {
        {"moved", 1 << 20, 8192, false, MoveResult::Moved, 0},
        {"target taken", 1 << 20, 8192, true, MoveResult::TargetExists, EEXIST},
        {"no space on the target", 64 << 10, 256 << 10, false, MoveResult::Failed, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("other");
        {
            SmallTmpfs other(dir_ / "other", c.tmpfsBytes);
            if (!other.mounted()) GTEST_SKIP() << other.why();
            auto image = makeImage(1, c.imageBytes);
            writeFile("game.vb", image);
            chmod("game.vb", 0640);
            if (c.targetTaken) writeText("other/game.vb", "mine");

            int error = -1;
            EXPECT_EQ(moveFile("game.vb", "other/game.vb", &error), c.result);
            EXPECT_EQ(error, c.error);
            if (c.result == MoveResult::Moved) {
                EXPECT_FALSE(fs::exists("game.vb"));
                EXPECT_EQ(readText("other/game.vb"), text(image));
                struct stat info;
                ASSERT_EQ(stat("other/game.vb", &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0640u);
            } else {
                EXPECT_EQ(readText("game.vb"), text(image)); // the source as it was
                if (c.targetTaken) {
                    EXPECT_EQ(readText("other/game.vb"), "mine");
                }
            }
            // No temporary copy is left on either side.
            const std::vector<std::string> expected = c.result == MoveResult::Failed
                                                          ? std::vector<std::string>{}
                                                          : std::vector<std::string>{"game.vb"};
            EXPECT_EQ(namesIn(dir_ / "other"), expected);
        }
        fs::remove_all("other");
        fs::remove("game.vb");
    }
}

class Faults : public ProgramTree {};

TEST_F(Faults, RenameIntoATargetFolderOnAnotherFilesystem) {
    fs::create_directory(work_ / "VBoyRen");
    SmallTmpfs target(work_ / "VBoyRen", 12 << 10); // room for one image only
    if (!target.mounted()) GTEST_SKIP() << target.why();
    writeFile(work_ / "abacus.vb", makeImage(1));
    writeFile(work_ / "cube.vb", makeImage(2));

    const RunResult r = run({"rename"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(readText(work_ / "VBoyRen" / (abacusTitle + ".vb")), text(makeImage(1)));
    EXPECT_FALSE(fs::exists(work_ / "abacus.vb"));
    // The second image does not fit: said, and its file untouched (and held where it is).
    EXPECT_NE(r.out.find("Cannot move 'cube.vb' to 'VBoyRen/Bouncing Cube by Pixelwright "
                         "(PD).vb': No space left on device\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readText(work_ / "cube.vb"), text(makeImage(2)));
    EXPECT_EQ(readText(work_ / "VBoyHave.txt"),
              " You have 2 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\n" + abacusTitle +
                  "\nBouncing Cube by Pixelwright (PD)\n");
    EXPECT_EQ(namesIn(work_ / "VBoyRen"), std::vector<std::string>{abacusTitle + ".vb"});
}

TEST_F(Faults, FullDiskKeepsTheOldReportsAndSaysSo) {
    SmallTmpfs disk(work_, 64 << 10);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string oldHave =
        " You have 1 of 66 known Nintendo Virtual Boy ROMS (V2.01)\n\nGolf (U) [!]\n";
    writeText(work_ / "VBoyHave.txt", oldHave);
    writeFile(work_ / "abacus.vb", makeImage(1));
    disk.fill(work_ / "filler");

    const RunResult r = run({"list"});
    EXPECT_EQ(r.status, 1);
    const std::string missing = (work_ / "VBoyMiss.txt").string();
    const std::string have = (work_ / "VBoyHave.txt").string();
    EXPECT_NE(r.out.find("Cannot write '" + missing + "': No space left on device\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Cannot write '" + have + "': No space left on device\n"),
              std::string::npos);
    EXPECT_EQ(readText(work_ / "VBoyHave.txt"), oldHave); // the old report, whole
    EXPECT_FALSE(fs::exists(work_ / "VBoyMiss.txt"));     // no empty report
    EXPECT_FALSE(fs::exists(work_ / "QuorVBoy.db"));      // not without its have listing
    EXPECT_EQ(namesIn(work_), (std::vector<std::string>{"VBoyHave.txt", "abacus.vb", "filler"}));
}

} // namespace
