#include "host/images/image_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

enum class Container { plain, zip, sevenZip, gzip };

// Told by the first bytes, not the name: a renamed archive still opens.
Container containerOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Container::plain; // the plain reader gives the reason
    unsigned char magic[6] = {};
    ssize_t got = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    if (got >= 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0) return Container::zip;
    if (got >= 4 && std::memcmp(magic, "PK\x05\x06", 4) == 0) return Container::zip; // empty
    if (got == 6 && std::memcmp(magic, "7z\xBC\xAF\x27\x1C", 6) == 0) return Container::sevenZip;
    if (got >= 2 && magic[0] == 0x1F && magic[1] == 0x8B) return Container::gzip;
    return Container::plain;
}

bool isImageName(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "vb" || ext == "vboy" || ext == "bin";
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

std::string archiveError(archive* a, const char* what) {
    const char* text = archive_error_string(a);
    return std::string(what) + (text ? std::string(": ") + text : std::string());
}

// Unpacks the entry's data, never more than the cartridge area and one byte: a larger
// member is refused without unpacking the rest (an archive bomb costs 16 MiB at most).
bool unpack(archive* a, ImageRead& out) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[korrin::kMaxImageSize]);
    if (!buffer) {
        out.error = "not enough memory";
        return false;
    }
    size_t size = 0;
    for (;;) {
        uint8_t* to = buffer.get() + size;
        const size_t room = korrin::kMaxImageSize - size;
        if (room == 0) {
            uint8_t extra;
            const la_ssize_t more = archive_read_data(a, &extra, 1);
            if (more > 0) {
                out.error = korrin::imageSizeError(uint64_t{korrin::kMaxImageSize} + 1);
                return false;
            }
            if (more < 0) {
                out.error = archiveError(a, "the archive is damaged");
                return false;
            }
            break;
        }
        const la_ssize_t got = archive_read_data(a, to, room);
        if (got < 0) {
            out.error = archiveError(a, "the archive is damaged");
            return false;
        }
        if (got == 0) break;
        size += static_cast<size_t>(got);
    }
    if (const char* refused = korrin::imageSizeError(size)) {
        out.error = refused;
        return false;
    }
    std::unique_ptr<uint8_t[]> exact(new (std::nothrow) uint8_t[size]);
    if (!exact) {
        out.error = "not enough memory";
        return false;
    }
    std::memcpy(exact.get(), buffer.get(), size);
    out.bytes.data = std::move(exact);
    out.bytes.size = static_cast<uint32_t>(size);
    return true;
}

bool readArchive(const std::string& path, Container container, ImageRead& out) {
    Archive a(archive_read_new());
    if (!a) {
        out.error = "not enough memory";
        return false;
    }
    if (container == Container::gzip) {
        archive_read_support_filter_gzip(a.get());
        archive_read_support_format_raw(a.get());
    } else if (container == Container::zip) {
        archive_read_support_format_zip(a.get());
    } else {
        archive_read_support_format_7zip(a.get());
    }
    if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        const int error = archive_errno(a.get());
        if (error == EACCES || error == EPERM)
            out.error = "permission denied";
        else
            out.error = archiveError(a.get(), "the archive is damaged");
        return false;
    }
    if (container == Container::gzip) {
        archive_entry* entry = nullptr;
        if (archive_read_next_header(a.get(), &entry) != ARCHIVE_OK) {
            out.error = archiveError(a.get(), "the archive is damaged");
            return false;
        }
        std::string name = baseName(path);
        if (name.size() > 3) name.resize(name.size() - 3); // game.vb.gz holds game.vb
        out.member = name;
        return unpack(a.get(), out);
    }
    // Every member is looked at: an archive of several images opens none of them.
    std::vector<std::string> images;
    bool unpacked = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            out.error = archiveError(a.get(), "the archive is damaged");
            return false;
        }
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        const char* pathname = archive_entry_pathname(entry);
        const std::string name = pathname ? pathname : "";
        if (!isImageName(name)) continue;
        images.push_back(name);
        if (images.size() > 1) continue;
        if (archive_entry_is_encrypted(entry)) {
            out.error = "the image " + name + " in the archive is encrypted";
            return false;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > korrin::kMaxImageSize) {
            out.error = korrin::imageSizeError(uint64_t{korrin::kMaxImageSize} + 1);
            return false;
        }
        out.member = baseName(name);
        if (!unpack(a.get(), out)) return false;
        unpacked = true;
    }
    if (images.empty()) {
        out.error = "the archive holds no Virtual Boy image (.vb, .vboy or .bin)";
        return false;
    }
    if (images.size() > 1) {
        out.bytes = ImageBytes{};
        out.error = "the archive holds " + std::to_string(images.size()) + " images (";
        for (size_t i = 0; i < images.size() && i < 4; ++i)
            out.error += (i ? ", " : "") + images[i];
        out.error += images.size() > 4 ? ", ...)" : ")";
        out.error += "; open one of them on its own";
        return false;
    }
    return unpacked;
}

} // namespace

bool readImage(const std::string& path, ImageRead& out) {
    out = ImageRead{};
    const Container container = containerOf(path);
    if (container == Container::plain) {
        out.member = baseName(path);
        return readImageFile(path, out.bytes, out.error);
    }
    if (!readArchive(path, container, out)) {
        out.bytes = ImageBytes{};
        return false;
    }
    return true;
}
