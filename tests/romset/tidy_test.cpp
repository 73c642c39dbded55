// Tidying a collection: images filed as single-member ZIP archives (--zip), and files that
// hold no known image sorted out into a folder of their own (--tosort). In every run each
// file's contents are accounted for by their SHA-256, inside archives too.
#include <sys/stat.h>

#include "program_run.h"
#include "zip_writer.h"

using namespace quortest;

namespace {

const auto abacus = makeImage(1);   // built-in row 1
const auto bouncing = makeImage(2); // built-in row 2
const auto stranger = makeImage(3); // no row: an unknown image
const std::string abacusZip = "Abacus Demo by Bitsmith (PD).zip";
const std::string bouncingZip = "Bouncing Cube by Pixelwright (PD).zip";

std::vector<unsigned char> bytesOf(const fs::path& path) {
    const std::string text = readText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The members of an archive as libarchive reads them: name and bytes.
std::vector<std::pair<std::string, std::string>> membersOf(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> members;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, path.c_str(), 16384) != ARCHIVE_OK) {
        archive_read_free(a);
        return members;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        std::string data;
        char block[65536];
        la_ssize_t got;
        while ((got = archive_read_data(a, block, sizeof block)) > 0)
            data.append(block, std::size_t(got));
        members.emplace_back(archive_entry_pathname(entry), data);
    }
    archive_read_free(a);
    return members;
}

std::string asText(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class Tidy : public ProgramTree {
  protected:
    RunResult runAccounted(const std::vector<std::string>& args, bool unprivileged = false,
                           const fs::path& in = {}) {
        const fs::path folder = in.empty() ? work_ : in;
        const auto before = contentDigestsUnder(folder);
        const RunResult r = run(args, unprivileged, folder);
        EXPECT_EQ(contentDigestsUnder(folder), before) << "contents lost or doubled\n" << r.out;
        return r;
    }
    void shell(const std::string& command) {
        ASSERT_EQ(std::system(("cd '" + root_.string() + "' && " + command).c_str()), 0) << command;
    }
    // An unprivileged run writes its reports into the folder: the folder becomes its own.
    void giveToNobody(const fs::path& dir) {
        if (geteuid() != 0) return;
        ASSERT_EQ(lchown(dir.c_str(), 65534, 65534), 0);
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    std::vector<std::string> namesIn(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            names.push_back(entry.path().lexically_relative(dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The archive checks a collector would run: unzip's own test and libarchive.
    void expectSingleMemberZip(const fs::path& zip, const std::string& member,
                               const std::vector<unsigned char>& image) {
        SCOPED_TRACE(zip.string());
        ASSERT_TRUE(fs::exists(zip));
        EXPECT_EQ(std::system(("unzip -tqq '" + zip.string() + "' >/dev/null").c_str()), 0);
        const auto members = membersOf(zip);
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].first, member);
        EXPECT_EQ(members[0].second, asText(image));
        const std::string bytes = readText(zip);
        EXPECT_EQ(bytes.substr(bytes.size() - 22, 14), "TORRENTZIPPED-");
    }
};

// Equal sets give byte-equal archives, whatever container each image came in and
// whatever it was called; the sources are gone, each image is in its zip.
TEST_F(Tidy, ZipsAreTheSameBytesForEqualSets) {
    const fs::path other = root_ / "other";
    fs::create_directories(other);
    writeFile(work_ / "a.VB", abacus);
    writeFile(root_ / "b.vb", bouncing);
    shell("zip -q -j work/b.zip b.vb");
    write7z(other / "x.7z", {{"abacus.vb", abacus}});
    writeFile(other / "y.vb", bouncing);
    shell("gzip -9 -n -c other/y.vb > other/y.vb.gz && rm other/y.vb");

    for (const fs::path& folder : {work_, other}) {
        SCOPED_TRACE(folder.string());
        const RunResult r = runAccounted({"rename", "--zip"}, false, folder);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(namesIn(folder / "VBoyRen"), (std::vector<std::string>{abacusZip, bouncingZip}));
        expectSingleMemberZip(folder / "VBoyRen" / abacusZip, "Abacus Demo by Bitsmith (PD).vb",
                              abacus);
        expectSingleMemberZip(folder / "VBoyRen" / bouncingZip,
                              "Bouncing Cube by Pixelwright (PD).vb", bouncing);
        EXPECT_NE(r.out.find("You have 2 of 66"), std::string::npos) << r.out;
    }
    for (const std::string& zip : {abacusZip, bouncingZip})
        EXPECT_EQ(readText(work_ / "VBoyRen" / zip), readText(other / "VBoyRen" / zip)) << zip;
    for (const char* gone : {"a.VB", "b.zip"})
        EXPECT_FALSE(fs::exists(work_ / gone)) << gone;
    // The record holds each image in its zip.
    const std::string record = readText(work_ / "QuorVBoy.db");
    EXPECT_NE(record.find("VBoyRen/" + abacusZip + "\tAbacus Demo by Bitsmith (PD).vb"),
              std::string::npos)
        << record;

    // Run again over the zips themselves: they are left alone, byte for byte.
    struct stat before {};
    ASSERT_EQ(stat((work_ / "VBoyRen" / abacusZip).c_str(), &before), 0);
    const std::string first = readText(work_ / "VBoyRen" / abacusZip);
    const RunResult again = runAccounted({"inplace", "--zip"}, false, work_ / "VBoyRen");
    EXPECT_EQ(again.status, 0) << again.out;
    struct stat after {};
    ASSERT_EQ(stat((work_ / "VBoyRen" / abacusZip).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readText(work_ / "VBoyRen" / abacusZip), first);
}

// A zip under its name that another tool made is rewritten in place; one holding other
// files beside the image is filed as it is; a move run keeps the file's own name.
TEST_F(Tidy, WhatIsRewrittenAndWhatIsNot) {
    writeFile(root_ / "Abacus Demo by Bitsmith (PD).vb", abacus);
    shell("zip -q -j 'work/" + abacusZip + "' 'Abacus Demo by Bitsmith (PD).vb'");
    writeFile(root_ / "b.vb", bouncing);
    writeText(root_ / "readme.txt", "how to play\n");
    shell("zip -q -j work/bundle.zip b.vb readme.txt");
    const std::string bundle = readText(work_ / "bundle.zip");

    RunResult r = runAccounted({"inplace", "--zip"});
    EXPECT_EQ(r.status, 0) << r.out;
    expectSingleMemberZip(work_ / abacusZip, "Abacus Demo by Bitsmith (PD).vb", abacus);
    EXPECT_EQ(readText(work_ / abacusZip), asText(singleMemberZip("Abacus Demo by Bitsmith (PD).vb",
                                                                  abacus.data(), abacus.size())));
    EXPECT_NE(r.out.find("bundle.zip holds other files beside the image: filed as it is, not "
                         "zipped"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readText(work_ / bouncingZip), bundle);

    fs::remove_all(work_);
    fs::create_directories(work_);
    writeFile(work_ / "mine.vb", abacus);
    r = runAccounted({"move", "--zip"});
    EXPECT_EQ(r.status, 0) << r.out;
    expectSingleMemberZip(work_ / "VBoyRen" / "mine.zip", "mine.vb", abacus);
    EXPECT_FALSE(fs::exists(work_ / "mine.vb"));
}

// A dry run names each zip it would write and changes nothing; the real run then does
// exactly that.
TEST_F(Tidy, DryRunNamesEachZip) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "b.vb", bouncing);
    const auto names = namesIn(work_);
    const RunResult dry = runAccounted({"rename", "--zip", "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.out;
    EXPECT_EQ(namesIn(work_), names);
    for (const auto& [from, zip] : {std::pair{"a.vb", abacusZip}, std::pair{"b.vb", bouncingZip}})
        EXPECT_NE(dry.out.find(std::string("would: zip '") + from + "' to 'VBoyRen/" + zip + "'"),
                  std::string::npos)
            << dry.out;
    const RunResult real = runAccounted({"rename", "--zip"});
    EXPECT_EQ(real.status, 0) << real.out;
    EXPECT_EQ(namesIn(work_ / "VBoyRen"), (std::vector<std::string>{abacusZip, bouncingZip}));
}

// The source stays wherever its zip cannot be put in place whole and checked: a name
// taken by another file, a folder that refuses the write, a disk that fills up. The
// same image under the name already makes the source a duplicate, moved as it is.
TEST_F(Tidy, TheSourceStaysWhenTheZipCannotBePlaced) {
    struct Case {
        const char* what;
        const char* expected;
    };
    const Case cases[] = {
        {"taken", "Cannot zip 'a.vb' to 'VBoyRen/Abacus Demo by Bitsmith (PD).zip': the name "
                  "is taken by a different file"},
        {"read-only", "Cannot zip 'a.vb' to 'VBoyRen/Abacus Demo by Bitsmith (PD).zip': "
                      "Permission denied"},
        {"full", "Cannot zip 'a.vb' to 'VBoyRen/Abacus Demo by Bitsmith (PD).zip': No space "
                 "left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work_);
        fs::create_directories(work_ / "VBoyRen");
        writeFile(work_ / "a.vb", abacus);
        const std::string what = c.what;
        std::unique_ptr<SmallTmpfs> disk;
        if (what == "taken") writeText(work_ / "VBoyRen" / abacusZip, "someone else's file\n");
        if (what == "read-only") {
            giveToNobody(work_);
            chmod((work_ / "VBoyRen").c_str(), 0555);
            if (geteuid() != 0 && access((work_ / "VBoyRen").c_str(), W_OK) == 0) continue;
        }
        if (what == "full") {
            disk = std::make_unique<SmallTmpfs>(work_ / "VBoyRen", 64 << 10);
            if (!disk->mounted()) continue; // needs privileges: the other cases still run
            disk->fill(work_ / "VBoyRen" / "filler");
        }
        const RunResult r = runAccounted({"rename", "--zip"}, what == "read-only");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << r.out << r.err;
        EXPECT_EQ(bytesOf(work_ / "a.vb"), abacus);
        // Nothing half written is left beside the target.
        for (const auto& entry : fs::directory_iterator(work_ / "VBoyRen"))
            EXPECT_EQ(entry.path().filename().string().find(".quor-zip"), std::string::npos);
        chmod((work_ / "VBoyRen").c_str(), 0755);
    }

    fs::remove_all(work_);
    fs::create_directories(work_ / "VBoyRen");
    writeFile(work_ / "a.vb", abacus);
    const auto zip =
        singleMemberZip("Abacus Demo by Bitsmith (PD).vb", abacus.data(), abacus.size());
    writeFile(work_ / "VBoyRen" / abacusZip, zip);
    const RunResult r = runAccounted({"rename", "--zip"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(bytesOf(work_ / "VBoyDupes" / "Abacus Demo by Bitsmith (PD).vb"), abacus);
    EXPECT_EQ(bytesOf(work_ / "VBoyRen" / abacusZip), zip);
}

// The check after writing catches every way the written archive can differ from the one
// meant: a changed byte, a short file, another member name, another image.
TEST(ZipWriter, TheCheckCatchesWhatDiffers) {
    const auto good = singleMemberZip("T.vb", abacus.data(), abacus.size());
    ASSERT_FALSE(good.empty());
    EXPECT_EQ(singleMemberZip("T.vb", abacus.data(), abacus.size()), good);
    std::string pattern = (fs::temp_directory_path() / "quorzip.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    struct Case {
        const char* what;
        std::vector<unsigned char> written;
        std::string member;
        const std::vector<unsigned char>* image;
        bool passes;
    };
    auto flipped = good;
    flipped[60] ^= 0x10;
    auto truncated = good;
    truncated.resize(good.size() - 1);
    const Case cases[] = {
        {"as written", good, "T.vb", &abacus, true},
        {"a byte changed", flipped, "T.vb", &abacus, false},
        {"cut short", truncated, "T.vb", &abacus, false},
        {"another member name", good, "U.vb", &abacus, false},
        {"another image", good, "T.vb", &bouncing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "t.zip", c.written);
        std::string why;
        EXPECT_EQ(verifySingleMemberZip((dir / "t.zip").string(), good, c.member, c.image->data(),
                                        c.image->size(), why),
                  c.passes);
        EXPECT_EQ(why.empty(), c.passes) << why;
    }
    std::string why;
    EXPECT_FALSE(verifySingleMemberZip((dir / "gone.zip").string(), good, "T.vb", abacus.data(),
                                       abacus.size(), why));
    fs::remove_all(dir);
}

// Files that hold no known image go to the sorting folder under their own names
// (numbered where a name is taken there); known images, unreadable files, the program's
// reports and folders stay. A dry run names each move and changes nothing.
TEST_F(Tidy, UnknownFilesAreSortedOut) {
    writeFile(work_ / "a.vb", abacus);
    writeFile(work_ / "stranger.vb", stranger);
    writeText(work_ / "readme.txt", "notes\n");
    writeText(root_ / "notes.txt", "nothing to play\n");
    shell("zip -q -j work/texts.zip notes.txt");
    writeFile(root_ / "b.vb", bouncing);
    shell("zip -q -j work/both.zip b.vb notes.txt");
    writeText(work_ / "locked.vb", "cannot be read\n");
    writeText(work_ / "VBoyMiss.txt", "an old report\n");
    writeText(work_ / ".hidden", "kept\n");
    fs::create_directories(work_ / "sub");
    writeText(work_ / "sub" / "deep.txt", "not walked\n");
    fs::create_directories(work_ / "ToSort");
    writeText(work_ / "ToSort" / "readme.txt", "an earlier readme\n");
    fs::create_directories(root_ / "out"); // the tables, outside the collection
    giveToNobody(work_);
    giveToNobody(root_ / "out");
    chmod((work_ / "locked.vb").c_str(), 0);
    const bool lockHolds = geteuid() == 0 || access((work_ / "locked.vb").c_str(), R_OK) != 0;

    const auto names = namesIn(work_);
    const RunResult dry = runAccounted(
        {"rename", "--tosort", "ToSort", "--dry-run", "--csv", "../out/plan.csv"}, true);
    EXPECT_EQ(dry.status, lockHolds ? 1 : 0) << dry.out << dry.err;
    EXPECT_EQ(namesIn(work_), names);
    for (const char* line : {"would: move 'readme.txt' to 'ToSort/readme (2).txt' (no known "
                             "image)",
                             "would: move 'stranger.vb' to 'ToSort/stranger.vb' (no known image)",
                             "would: move 'texts.zip' to 'ToSort/texts.zip' (no known image)"})
        EXPECT_NE(dry.out.find(line), std::string::npos) << line << "\n" << dry.out;

    const RunResult r =
        runAccounted({"rename", "--tosort", "ToSort", "--csv", "../out/table.csv"}, true);
    EXPECT_EQ(r.status, lockHolds ? 1 : 0) << r.out << r.err;
    EXPECT_EQ(readText(work_ / "ToSort" / "readme.txt"), "an earlier readme\n");
    EXPECT_EQ(readText(work_ / "ToSort" / "readme (2).txt"), "notes\n");
    EXPECT_EQ(bytesOf(work_ / "ToSort" / "stranger.vb"), stranger);
    EXPECT_TRUE(fs::exists(work_ / "ToSort" / "texts.zip"));
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / "Abacus Demo by Bitsmith (PD).vb"));
    EXPECT_TRUE(fs::exists(work_ / "VBoyRen" / bouncingZip)); // both.zip: holds a known image
    for (const char* kept : {"VBoyMiss.txt", ".hidden", "sub/deep.txt"})
        EXPECT_TRUE(fs::exists(work_ / kept)) << kept;
    if (lockHolds) {
        EXPECT_TRUE(fs::exists(work_ / "locked.vb"));
    }
    EXPECT_NE(r.out.find("3 files with no known image moved to 'ToSort'"), std::string::npos)
        << r.out;
    // The table says where each went, a file no road read included; the plan said the same.
    const std::string table = readText(root_ / "out" / "table.csv");
    EXPECT_NE(table.find("readme.txt,,6,,,unknown,,ToSort/readme (2).txt"), std::string::npos)
        << table;
    EXPECT_NE(table.find("ToSort/stranger.vb"), std::string::npos) << table;
    EXPECT_EQ(readText(root_ / "out" / "plan.csv"), table);
    chmod((work_ / "locked.vb").c_str(), 0644);
}

// --zip and --tosort tidy a rename, move or inplace run only, and the sorting folder is
// neither the collection folder nor its tidy set.
TEST_F(Tidy, MisusedOptionsAreUsageErrors) {
    writeFile(work_ / "a.vb", abacus);
    const auto names = namesIn(work_);
    const std::vector<std::vector<std::string>> misuses = {
        {"list", "--zip"},
        {"scan", "--tosort", "ToSort"},
        {"rename", "--tosort", "."},
        {"move", "--tosort", "VBoyRen/"},
        {"rename", "--tosort", "../work/VBoyDupes"},
        {"rename", "--tosort"},
    };
    for (const auto& args : misuses) {
        SCOPED_TRACE(args[0] + " " + args[1] + (args.size() > 2 ? " " + args[2] : ""));
        const RunResult r = runAccounted(args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("--"), std::string::npos) << r.err;
        EXPECT_EQ(namesIn(work_), names);
    }
}

} // namespace
