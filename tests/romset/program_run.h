// Runs QuorVBoy as its own process in a scratch tree: root/prog holds a copy of the
// program (so that QuorVBoy.db and QuorInfo.cfg are scratch too), root/work is the
// directory it runs in. A run can drop to an unprivileged user, so that permissions
// hold even when the tests run as root.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <grp.h>
#include <openssl/evp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quor_support.h"

namespace quortest {

struct RunResult {
    int status = -1;
    std::string out, err;
};

// Every regular file under dir (reports excluded) by its path relative to dir.
inline std::map<std::string, std::string> filesUnder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry :
         fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        const bool report = (name.rfind("VBoy", 0) == 0 && name.ends_with(".txt")) ||
                            name == "Quor_ZIP.txt" || name == "QuorInfo.cfg" ||
                            name == "QuorVBoy.lock" || name == "QuorVBoy.db";
        if (!report) files[entry.path().lexically_relative(dir).string()] = readText(entry.path());
    }
    return files;
}

// A 7z archive of the given members, written by libarchive.
inline void
write7z(const fs::path& path,
        const std::vector<std::pair<std::string, std::vector<unsigned char>>>& members) {
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& [name, bytes] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_size(e, la_int64_t(bytes.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The SHA-256 of bytes, in hexadecimal.
// A CRC32 as DATs write it: eight lowercase hex digits.
inline std::string hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

inline std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The SHA-256 of every file under dir that is no report (see filesUnder), sorted: equal
// lists before and after a run mean that every file's bytes are still there, once.
inline std::vector<std::string> digestsUnder(const fs::path& dir) {
    std::vector<std::string> digests;
    for (const auto& [path, bytes] : filesUnder(dir))
        digests.push_back(sha256Hex(bytes));
    std::sort(digests.begin(), digests.end());
    return digests;
}

// Like digestsUnder, but an archive (.zip, .7z, .rar, .gz) counts by what it holds: the
// SHA-256 of each member's bytes. Equal lists before and after a run that rewrites
// archives mean that every file's contents are still there, once, in some container.
inline std::vector<std::string> contentDigestsUnder(const fs::path& dir) {
    std::vector<std::string> digests;
    for (const auto& [path, bytes] : filesUnder(dir)) {
        const bool archived = path.ends_with(".zip") || path.ends_with(".7z") ||
                              path.ends_with(".rar") || path.ends_with(".gz");
        archive* a = archive_read_new();
        archive_read_support_filter_all(a);
        archive_read_support_format_all(a);
        if (path.ends_with(".gz")) archive_read_support_format_raw(a);
        bool read =
            archived && archive_read_open_memory(a, bytes.data(), bytes.size()) == ARCHIVE_OK;
        std::vector<std::string> members;
        archive_entry* entry = nullptr;
        while (read && archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            if (archive_entry_filetype(entry) == AE_IFDIR) continue;
            std::string data;
            char block[65536];
            la_ssize_t got;
            while ((got = archive_read_data(a, block, sizeof block)) > 0)
                data.append(block, std::size_t(got));
            if (got < 0) read = false;
            members.push_back(sha256Hex(data));
        }
        archive_read_free(a);
        if (read && !members.empty())
            digests.insert(digests.end(), members.begin(), members.end());
        else
            digests.push_back(sha256Hex(bytes));
    }
    std::sort(digests.begin(), digests.end());
    return digests;
}

// The contents of a tree as a sorted list: equal lists mean no file was lost or doubled.
inline std::vector<std::string> contentsOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> contents;
    for (const auto& [path, bytes] : files)
        contents.push_back(bytes);
    std::sort(contents.begin(), contents.end());
    return contents;
}

// A small tmpfs mounted over a directory for the life of the object: another filesystem,
// and one that fills up. Mounting needs privileges; without them mounted() is false and
// why() says so.
class SmallTmpfs {
  public:
    SmallTmpfs(const fs::path& at, std::size_t bytes) : at_(at) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
    }
    ~SmallTmpfs() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    // Fills what is left of it with one file.
    void fill(const fs::path& file) const {
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }

  private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

class ProgramTree : public ::testing::Test {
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
        // An unprivileged run must reach the program and its directory.
        chmod(root_.c_str(), 0755);
        chmod(prog_.c_str(), 0755);
        chmod((prog_ / "QuorVBoy").c_str(), 0755);
        loadKnownImages();
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root_, ignored))
            if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
        fs::remove_all(root_, ignored);
    }

    // unprivileged: as root, the run becomes the user "nobody" (65534). in: the folder
    // it runs in, work_ unless given.
    RunResult run(const std::vector<std::string>& args, bool unprivileged = false,
                  const fs::path& in = {}) {
        const fs::path outPath = root_ / "stdout", errPath = root_ / "stderr";
        const fs::path folder = in.empty() ? work_ : in;
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(127);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (unprivileged && geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(126);
            }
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

} // namespace quortest
