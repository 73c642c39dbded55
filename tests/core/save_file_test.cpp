// Save files are never lost: every case loads an image with "RAM" on, changes cartridge
// RAM, stops, and then looks at the bytes of the old file, the new one and the folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/core_access.h"
#include "host/runner/machine.h"
#include "host/runner/save_file.h"
#include "services/settings.h"
#include "test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class RecordingMessages : public MessageSink {
  public:
    void message(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// What one load-play-stop round gave.
struct Outcome {
    bool stopOk = false;
    std::vector<std::string> messages;
};

// The RAM the game "played" into cartridge RAM: no byte equal to the files' patterns.
std::vector<uint8_t> playedRam() {
    std::vector<uint8_t> ram(kSaveFileSize);
    for (size_t k = 0; k < ram.size(); ++k)
        ram[k] = static_cast<uint8_t>(0x80 | (k * 13 % 127));
    return ram;
}

std::vector<uint8_t> savePattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<uint8_t>(k % 127);
    return bytes;
}

Outcome loadPlayStop(const std::string& image) {
    RecordingMessages messages;
    setMessageSink(&messages);
    Outcome outcome;
    {
        CMachine machine;
        if (machine.LoadImage(image)) {
            const std::vector<uint8_t> ram = playedRam();
            std::copy(ram.begin(), ram.end(), korrin::consoleOf(machine.core()).cartridgeRam);
            outcome.stopOk = machine.Stop();
        } else {
            messages.texts.emplace_back("the image did not load");
        }
    }
    setMessageSink(nullptr);
    outcome.messages = messages.texts;
    return outcome;
}

// The same round in a child process under another user id, for what root may always do
// (read a file of mode 000, write into a folder of mode 555).
Outcome loadPlayStopAsOtherUser(const std::string& image) {
    if (geteuid() != 0) return loadPlayStop(image);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {false, {"no pipe"}};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        std::string report = "0";
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            const Outcome outcome = loadPlayStop(image);
            report = outcome.stopOk ? "1" : "0";
            for (const std::string& m : outcome.messages)
                report += m + "\n";
        } else {
            report += "setuid failed\n";
        }
        const ssize_t written = write(pipeFds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome;
    if (report.empty()) return {false, {"the child reported nothing"}};
    outcome.stopOk = report[0] == '1';
    size_t start = 1;
    for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        outcome.messages.push_back(report.substr(start, end - start));
    return outcome;
}

// A tmpfs of its own, 128 KiB, unmounted when the object goes.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& where) : path_(where) {
        fs::create_directories(where);
        mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, "size=128k,mode=0755") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Takes every free block with one file.
    void fill() const {
        const std::vector<uint8_t> block(4096, 0xEE);
        FILE* f = fopen((path_ / "filler").c_str(), "wb");
        if (!f) return;
        setvbuf(f, nullptr, _IONBF, 0);
        while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        while (fwrite(block.data(), 1, 1, f) == 1) {
        }
        fclose(f);
    }

  private:
    fs::path path_;
    bool mounted_ = false;
    std::string error_;
};

enum class After { replaced, kept, created };

struct SaveCase {
    const char* name;
    // Puts game.vb and the old save in place; returns the folder that holds them.
    std::function<fs::path(const fs::path& dir)> prepare;
    bool otherUser; // run as another user than root
    After after;
    bool newFile;        // the RAM went to game.ram.new
    const char* message; // a part of the last message ("" for none); the stop then fails
};

class SaveFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setSettingsStore(&store);
        store.writeInt(kOptions, kRam, 1);
        // Reachable by the other user of the cases that need one.
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override {
        setSettingsStore(nullptr);
        setMessageSink(nullptr);
    }
    MemorySettingsStore store;
    TempDir dir;
};

void writeImage(const fs::path& folder) {
    writeFile((folder / "game.vb").string(), patternImage(1024));
}

// What the save's name holds: the bytes of a regular file, the kind of anything else.
std::string describeEntry(const fs::path& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return "missing";
    if (S_ISDIR(info.st_mode)) return "directory";
    if (S_ISFIFO(info.st_mode)) return "fifo";
    if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
    const std::vector<uint8_t> bytes = readFile(path.string());
    return "file of " + std::to_string(bytes.size()) + " bytes, sum " +
           std::to_string(std::accumulate(bytes.begin(), bytes.end(), size_t{0}));
}

TEST_F(SaveFileTest, AnExistingSaveIsReplacedOnlyWhenReadWhole) {
    const fs::path root = dir.path();
    auto plain = [](size_t size) {
        return [size](const fs::path& d) {
            writeImage(d);
            writeFile((d / "game.ram").string(), savePattern(size));
            return d;
        };
    };
    const SaveCase cases[] = {
        {"no save yet",
         [](const fs::path& d) {
             writeImage(d);
             return d;
         },
         false, After::created, false, ""},
        {"whole save", plain(kSaveFileSize), false, After::replaced, false, ""},
        {"long save keeps its bytes beyond 0x7FFF", plain(40000), false, After::replaced, false,
         ""},
        {"short save", plain(100), false, After::kept, true, "doesn't have a valid size (0x7FFF)"},
        {"empty save", plain(0), false, After::kept, true, "valid size"},
        {"unreadable: a folder under the save's name",
         [](const fs::path& d) {
             writeImage(d);
             fs::create_directory(d / "game.ram");
             writeFile((d / "game.ram" / "inside").string(), savePattern(10));
             return d;
         },
         false, After::kept, true, "could not be read (Is a directory)"},
        {"unreadable: mode 000, read by another user",
         [](const fs::path& d) {
             writeImage(d);
             writeFile((d / "game.ram").string(), savePattern(kSaveFileSize));
             fs::permissions(d / "game.ram", fs::perms::none);
             fs::permissions(d, fs::perms::all);
             fs::permissions(d / "game.vb", fs::perms::owner_read | fs::perms::others_read);
             return d;
         },
         true, After::kept, true, "could not be read (Permission denied)"},
        {"unreadable: a FIFO does not stop the load",
         [](const fs::path& d) {
             writeImage(d);
             mkfifo((d / "game.ram").c_str(), 0644);
             return d;
         },
         false, After::kept, true, "not a regular file"},
        {"unreadable: a dangling symbolic link",
         [](const fs::path& d) {
             writeImage(d);
             fs::create_symlink(d / "elsewhere.ram", d / "game.ram");
             return d;
         },
         false, After::kept, true, "No such file or directory"},
        {"read-only folder",
         [](const fs::path& d) {
             writeImage(d);
             writeFile((d / "game.ram").string(), savePattern(kSaveFileSize));
             fs::permissions(d / "game.ram", fs::perms::owner_read | fs::perms::others_read);
             fs::permissions(d / "game.vb", fs::perms::owner_read | fs::perms::others_read);
             fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
             return d;
         },
         true, After::kept, false, "could not be saved to"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseDir = root / std::to_string(&c - cases);
        fs::create_directory(caseDir);
        const fs::path folder = c.prepare(caseDir);
        const fs::path save = folder / "game.ram";
        const std::string before = describeEntry(save);
        std::vector<uint8_t> oldBytes;
        if (fs::is_regular_file(fs::symlink_status(save))) {
            fs::permissions(save, fs::perms::owner_read, fs::perm_options::add);
            oldBytes = readFile(save.string());
        }

        const std::string image = (folder / "game.vb").string();
        const Outcome outcome = c.otherUser ? loadPlayStopAsOtherUser(image) : loadPlayStop(image);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);

        EXPECT_EQ(outcome.stopOk, *c.message == 0);
        const std::vector<uint8_t> ram = playedRam();
        switch (c.after) {
        case After::created: EXPECT_EQ(readFile(save.string()), ram); break;
        case After::replaced: {
            // The RAM, then whatever the old file held beyond it.
            std::vector<uint8_t> expected = ram;
            expected.insert(expected.end(), oldBytes.begin() + kSaveFileSize, oldBytes.end());
            EXPECT_EQ(readFile(save.string()), expected);
            break;
        }
        case After::kept:
            EXPECT_EQ(describeEntry(save), before);
            if (!oldBytes.empty()) {
                fs::permissions(save, fs::perms::owner_read, fs::perm_options::add);
                EXPECT_EQ(readFile(save.string()), oldBytes);
            }
            break;
        }
        // Kept saves send the RAM beside them, where the folder can take it.
        const fs::path newFile = folder / "game.ram.new";
        EXPECT_EQ(fs::exists(newFile), c.newFile);
        if (c.newFile) {
            EXPECT_EQ(readFile(newFile.string()), ram);
        }

        // The stop's message comes last (after the load's for a short or unreadable file).
        if (*c.message) {
            ASSERT_FALSE(outcome.messages.empty());
            EXPECT_NE(outcome.messages.back().find(c.message), std::string::npos)
                << outcome.messages.back();
            if (c.newFile) {
                EXPECT_NE(outcome.messages.back().find("game.ram.new"), std::string::npos);
            }
        } else {
            EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
        }
        // No temporary file stays behind.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << entry.path();
    }
}

TEST_F(SaveFileTest, AFullDiskKeepsTheOldSave) {
    SmallDisk disk(dir.path() / "disk");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.error()
                     << "); the full-disk case needs one";
    const fs::path folder = dir.path() / "disk";
    writeImage(folder);
    const std::vector<uint8_t> old = savePattern(kSaveFileSize);
    writeFile((folder / "game.ram").string(), old);

    RecordingMessages messages;
    setMessageSink(&messages);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage((folder / "game.vb").string()));
    const std::vector<uint8_t> ram = playedRam();
    std::copy(ram.begin(), ram.end(), korrin::consoleOf(machine.core()).cartridgeRam);
    disk.fill();
    EXPECT_FALSE(machine.Stop());
    EXPECT_EQ(readFile((folder / "game.ram").string()), old);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("No space left on device"), std::string::npos)
        << messages.texts[0];
    EXPECT_NE(messages.texts[0].find("The old file was kept"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // With room again, the next stop writes it.
    fs::remove(folder / "filler");
    EXPECT_TRUE(machine.Stop());
    EXPECT_EQ(readFile((folder / "game.ram").string()), ram);
}

TEST_F(SaveFileTest, ASaveBehindASymbolicLinkIsWrittenWhereTheLinkPoints) {
    writeImage(dir.path());
    fs::create_directory(dir.path() / "saves");
    writeFile(dir.file("saves/real.ram"), savePattern(kSaveFileSize));
    fs::create_symlink("saves/real.ram", dir.path() / "game.ram");
    const Outcome outcome = loadPlayStop(dir.file("game.vb"));
    EXPECT_TRUE(outcome.stopOk);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "game.ram"));
    EXPECT_EQ(readFile(dir.file("saves/real.ram")), playedRam());
}

TEST_F(SaveFileTest, AFileThatAppearsAfterTheLoadIsNotReplaced) {
    writeImage(dir.path());
    RecordingMessages messages;
    setMessageSink(&messages);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(dir.file("game.vb")));
    writeFile(dir.file("game.ram"), savePattern(kSaveFileSize)); // another program's save
    EXPECT_FALSE(machine.Stop());
    EXPECT_EQ(readFile(dir.file("game.ram")), savePattern(kSaveFileSize));
    EXPECT_TRUE(fs::exists(dir.file("game.ram.new")));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("not read when the image was opened"), std::string::npos);
}

TEST_F(SaveFileTest, RepeatedStopsSayItOnce) {
    writeImage(dir.path());
    writeFile(dir.file("game.ram"), savePattern(10));
    RecordingMessages messages;
    setMessageSink(&messages);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(dir.file("game.vb")));
    ASSERT_EQ(messages.texts.size(), 1u); // the size message of the load
    EXPECT_FALSE(machine.Stop());
    EXPECT_TRUE(machine.Stop()); // nothing new to save, nothing new to say
    EXPECT_EQ(messages.texts.size(), 2u);
    korrin::consoleOf(machine.core()).cartridgeRam[0] ^= 0xFF;
    EXPECT_FALSE(machine.Stop());
    EXPECT_EQ(messages.texts.size(), 3u);
    EXPECT_EQ(readFile(dir.file("game.ram.new"))[0],
              korrin::consoleOf(machine.core()).cartridgeRam[0]);
}

} // namespace
