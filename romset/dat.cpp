// DAT import: Logiqx XML and MAME software lists through expat, clrmamepro text through a
// small tokenizer; the store of the last import beside the program.
#include "dat.h"

#include <algorithm>

#include <strings.h>

#include <dirent.h>

#include <archive.h>
#include <archive_entry.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "atomic_file.h"
#include "messages.h"

namespace {

// Far above any real DAT, low enough that a forged one cannot exhaust memory.
constexpr std::size_t maxImages = 1000000;
constexpr std::size_t maxText = 1024; // longest name or description kept
constexpr int maxDepth = 64;          // nesting of XML elements or clrmamepro blocks

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool allHex(std::string_view text) {
    for (char c : text)
        if (hexDigit(c) < 0) return false;
    return true;
}

bool parseCrc(std::string_view text, std::uint32_t& crc) {
    if (text.empty() || text.size() > 8 || !allHex(text)) return false;
    crc = 0;
    for (char c : text)
        crc = crc << 4 | std::uint32_t(hexDigit(c));
    return true;
}

bool parseSize(std::string_view text, std::uint64_t& size) {
    if (text.empty() || text.size() > 15) return false; // up to a petabyte, decimal
    size = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        size = size * 10 + std::uint64_t(c - '0');
    }
    return true;
}

bool parseSha1(std::string_view text, std::uint32_t sha1[5]) {
    if (text.size() != 40 || !allHex(text)) return false;
    for (int word = 0; word < 5; ++word) {
        std::uint32_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 4 | std::uint32_t(hexDigit(text[std::size_t(word * 8 + i)]));
        sha1[word] = value;
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    return out;
}

// A name that becomes part of a file name: no control characters, no path separators,
// no surrounding spaces.
std::string cleanName(std::string_view raw) {
    std::string name;
    for (char c : raw.substr(0, maxText)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            name += ' ';
        else if (c == '/' || c == '\\')
            name += '-';
        else
            name += c;
    }
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (name == "." || name == "..") return "";
    return name;
}

// One ROM of a game as the DAT gives it, before it is checked.
struct RomFields {
    std::string name, size, crc, sha1, md5, status;
    bool haveSize = false, haveCrc = false, haveSha1 = false, haveMd5 = false;
    long line = 0;
};

struct GameFields {
    std::string name;
    std::string cloneOf;
    std::string description;
    std::vector<RomFields> roms;
};

// Collects games into the import: checks fields, skips what cannot be identified and
// counts why.
class ImportBuilder {
  public:
    explicit ImportBuilder(DatImport& out) : out_(out) {}

    // false with error set when a field has the wrong form.
    bool addGame(const GameFields& game, bool nameFromDescription, std::string& error) {
        const std::string title = cleanName(
            nameFromDescription && !game.description.empty() ? game.description : game.name);
        int added = 0;
        const bool several = game.roms.size() > 1;
        for (const RomFields& rom : game.roms) {
            DatImage image;
            image.rom = cleanName(rom.name);
            if (!rom.haveCrc || rom.crc.empty()) {
                ++out_.skippedNoCrc;
                continue;
            }
            if (!parseCrc(rom.crc, image.crc))
                return fail(error, rom.line, "crc", rom.crc, "a CRC-32 of 8 hexadecimal digits");
            if (!rom.haveSize || rom.size.empty()) {
                ++out_.skippedNoSize;
                continue;
            }
            if (!parseSize(rom.size, image.size))
                return fail(error, rom.line, "size", rom.size, "a size in bytes");
            if (rom.haveSha1 && !rom.sha1.empty()) {
                if (!parseSha1(rom.sha1, image.sha1))
                    return fail(error, rom.line, "sha1", rom.sha1,
                                "a SHA-1 of 40 hexadecimal digits");
                image.hasSha1 = true;
            }
            if (rom.haveMd5 && !rom.md5.empty()) {
                if (rom.md5.size() != 32 || !allHex(rom.md5))
                    return fail(error, rom.line, "md5", rom.md5, "an MD5 of 32 hexadecimal digits");
                image.md5 = lower(rom.md5);
            }
            // A game of several images files each under its own name, so that they do
            // not take each other's place.
            // The stem is cleaned again: "...x.vb" would otherwise give "..".
            image.family = cleanName(game.cloneOf.empty() ? game.name : game.cloneOf);
            if (image.family.empty()) image.family = title;
            image.verified = rom.status == "verified";
            image.badDump = rom.status == "baddump";
            image.game = several ? cleanName(stem(image.rom)) : title;
            if (image.game.empty()) image.game = title;
            if (image.game.empty()) {
                ++out_.skippedNoName;
                continue;
            }
            if (isDuplicate(image)) {
                ++out_.skippedDuplicate;
                continue;
            }
            if (out_.images.size() >= maxImages) {
                error = "more than " + std::to_string(maxImages) + " images";
                return false;
            }
            byCrc_[image.crc].push_back(out_.images.size());
            out_.images.push_back(std::move(image));
            ++added;
        }
        if (added > 0) ++out_.games;
        return true;
    }

  private:
    static std::string stem(const std::string& name) {
        const std::size_t dot = name.rfind('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }

    bool isDuplicate(const DatImage& image) const {
        const auto it = byCrc_.find(image.crc);
        if (it == byCrc_.end()) return false;
        for (std::size_t index : it->second) {
            const DatImage& other = out_.images[index];
            if (other.size != image.size) continue;
            if (other.hasSha1 && image.hasSha1 &&
                std::memcmp(other.sha1, image.sha1, sizeof image.sha1) != 0)
                continue;
            return true;
        }
        return false;
    }

    static bool fail(std::string& error, long line, const char* field, const std::string& value,
                     const char* expected) {
        error = "line " + std::to_string(line) + ": " + field + " \"" + value.substr(0, 64) +
                "\" is not " + expected;
        return false;
    }

    DatImport& out_;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> byCrc_;
};

// ---- XML: Logiqx datafile and MAME software list ----

enum class XmlKind { unknown, logiqx, softwareList };

struct XmlState {
    XML_Parser parser = nullptr;
    ImportBuilder* builder = nullptr;
    DatImport* out = nullptr;
    XmlKind kind = XmlKind::unknown;
    int depth = 0;
    bool inGame = false;
    bool inHeader = false;
    GameFields game;
    std::string* text = nullptr; // element whose character data is being collected
    std::string headerName, headerDescription;
    std::string error;
};

void stopWith(XmlState& s, std::string error) {
    if (s.error.empty()) s.error = std::move(error);
    XML_StopParser(s.parser, XML_FALSE);
}

const char* attribute(const XML_Char** attrs, const char* name, bool& present) {
    for (int i = 0; attrs[i] != nullptr; i += 2) {
        if (std::strcmp(attrs[i], name) == 0) {
            present = true;
            return attrs[i + 1];
        }
    }
    present = false;
    return "";
}

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto& s = *static_cast<XmlState*>(data);
    if (++s.depth > maxDepth) return stopWith(s, "elements nested too deeply");
    if (s.depth == 1) {
        if (std::strcmp(name, "datafile") == 0) {
            s.kind = XmlKind::logiqx;
            s.out->format = "Logiqx XML";
        } else if (std::strcmp(name, "softwarelist") == 0 ||
                   std::strcmp(name, "softwarelists") == 0) {
            s.kind = XmlKind::softwareList;
            s.out->format = "MAME software list";
            bool present;
            const char* description = attribute(attrs, "description", present);
            s.headerName = present ? description : attribute(attrs, "name", present);
        } else {
            return stopWith(s, std::string("not a DAT (its root element is <") + name + ">)");
        }
        return;
    }
    const bool gameElement = s.kind == XmlKind::logiqx ? std::strcmp(name, "game") == 0 ||
                                                             std::strcmp(name, "machine") == 0
                                                       : std::strcmp(name, "software") == 0;
    if (gameElement && !s.inGame) {
        s.inGame = true;
        s.game = GameFields{};
        bool present;
        s.game.name = attribute(attrs, "name", present);
        s.game.cloneOf = attribute(attrs, "cloneof", present);
        return;
    }
    if (s.kind == XmlKind::logiqx && s.depth == 2 && std::strcmp(name, "header") == 0) {
        s.inHeader = true;
        return;
    }
    if (s.inHeader) {
        if (std::strcmp(name, "name") == 0) s.text = &s.headerName;
        if (std::strcmp(name, "description") == 0) s.text = &s.headerDescription;
        if (s.text) s.text->clear();
        return;
    }
    if (!s.inGame) return;
    if (std::strcmp(name, "description") == 0) {
        s.text = &s.game.description;
        s.text->clear();
        return;
    }
    if (std::strcmp(name, "rom") != 0) return;
    bool present;
    // In a software list, a ROM that reloads, continues or fills is a directive for
    // the loader (a mirror of data already listed), not an image of its own.
    const char* loadflag = attribute(attrs, "loadflag", present);
    if (present &&
        (std::strncmp(loadflag, "reload", 6) == 0 || std::strcmp(loadflag, "continue") == 0 ||
         std::strcmp(loadflag, "fill") == 0 || std::strcmp(loadflag, "ignore") == 0))
        return;
    RomFields rom;
    rom.line = long(XML_GetCurrentLineNumber(s.parser));
    rom.name = attribute(attrs, "name", present);
    rom.size = attribute(attrs, "size", rom.haveSize);
    rom.crc = attribute(attrs, "crc", rom.haveCrc);
    rom.sha1 = attribute(attrs, "sha1", rom.haveSha1);
    rom.md5 = attribute(attrs, "md5", rom.haveMd5);
    rom.status = attribute(attrs, "status", present);
    s.game.roms.push_back(std::move(rom));
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    auto& s = *static_cast<XmlState*>(data);
    --s.depth;
    s.text = nullptr;
    if (s.inHeader && std::strcmp(name, "header") == 0) {
        s.inHeader = false;
        return;
    }
    const bool gameElement = s.kind == XmlKind::logiqx ? std::strcmp(name, "game") == 0 ||
                                                             std::strcmp(name, "machine") == 0
                                                       : std::strcmp(name, "software") == 0;
    if (gameElement && s.inGame) {
        s.inGame = false;
        std::string error;
        if (!s.builder->addGame(s.game, s.kind == XmlKind::softwareList, error)) stopWith(s, error);
    }
}

void XMLCALL characterData(void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<XmlState*>(data);
    if (s.text && s.text->size() < maxText)
        s.text->append(text, std::min<std::size_t>(std::size_t(length), maxText - s.text->size()));
}

// Entities are where XML bombs live, and no DAT needs its own.
void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& s = *static_cast<XmlState*>(data);
    stopWith(s, "it declares XML entities, which are refused");
}

bool parseXml(std::string_view text, DatImport& out, std::string& error) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        error = "out of memory";
        return false;
    }
    ImportBuilder builder(out);
    XmlState s;
    s.parser = parser;
    s.builder = &builder;
    s.out = &out;
    XML_SetUserData(parser, &s);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, characterData);
    XML_SetEntityDeclHandler(parser, entityDeclaration);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    bool ok = true;
    // Parsed in slices: a single call takes an int length.
    constexpr std::size_t slice = 1 << 20;
    for (std::size_t at = 0; ok; at += slice) {
        const std::size_t n = std::min(slice, text.size() - std::min(at, text.size()));
        const bool last = at + n >= text.size();
        if (XML_Parse(parser, text.data() + at, int(n), last) != XML_STATUS_OK) ok = false;
        if (last) break;
    }
    if (!ok) {
        if (!s.error.empty()) {
            error = s.error;
        } else {
            const XML_Error code = XML_GetErrorCode(parser);
            const bool truncated = code == XML_ERROR_NO_ELEMENTS ||
                                   code == XML_ERROR_UNCLOSED_TOKEN ||
                                   code == XML_ERROR_UNCLOSED_CDATA_SECTION;
            error =
                std::string(truncated ? "the XML ends too early" : "it is not well-formed XML") +
                " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                XML_ErrorString(code) + ")";
        }
    } else if (s.kind == XmlKind::unknown) {
        error = "not a DAT";
        ok = false;
    }
    if (ok) out.name = cleanName(s.headerName.empty() ? s.headerDescription : s.headerName);
    XML_ParserFree(parser);
    return ok;
}

// ---- clrmamepro text ----

class CmpReader {
  public:
    explicit CmpReader(std::string_view text) : text_(text) {}

    enum class Kind { end, open, close, word };
    struct Token {
        Kind kind = Kind::end;
        std::string text;
        bool quoted = false;
    };

    // false when a quoted string is cut off by the end of the text.
    bool next(Token& token) {
        while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) {
            if (text_[at_] == '\n') ++line_;
            ++at_;
        }
        token = Token{};
        if (at_ >= text_.size()) return true;
        const char c = text_[at_];
        if (c == '(' || c == ')') {
            token.kind = c == '(' ? Kind::open : Kind::close;
            ++at_;
            return true;
        }
        token.kind = Kind::word;
        if (c == '"') {
            const std::size_t close = text_.find('"', at_ + 1);
            if (close == std::string_view::npos) return false;
            token.text = std::string(text_.substr(at_ + 1, close - at_ - 1));
            token.quoted = true;
            for (char t : token.text)
                line_ += t == '\n';
            at_ = close + 1;
            return true;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && std::strchr(" \t\r\n()\"", text_[at_]) == nullptr)
            ++at_;
        token.text = std::string(text_.substr(start, at_ - start));
        return true;
    }
    long line() const { return line_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    long line_ = 1;
};

bool parseClrMamePro(std::string_view text, DatImport& out, std::string& error) {
    CmpReader reader(text);
    ImportBuilder builder(out);
    using Kind = CmpReader::Kind;
    CmpReader::Token token;
    auto truncated = [&] {
        error = "the text ends inside a block (line " + std::to_string(reader.line()) + ")";
        return false;
    };
    auto notDat = [&] {
        error = "not a DAT (line " + std::to_string(reader.line()) + ")";
        return false;
    };
    // Skips a block whose "(" was read; nested blocks included.
    auto skipBlock = [&](int depth) {
        while (depth > 0) {
            if (!reader.next(token) || token.kind == Kind::end) return false;
            if (token.kind == Kind::open && ++depth > maxDepth) return false;
            if (token.kind == Kind::close) --depth;
        }
        return true;
    };

    bool sawBlock = false;
    for (;;) {
        if (!reader.next(token)) return truncated();
        if (token.kind == Kind::end) break;
        if (token.kind != Kind::word || token.quoted) return notDat();
        const std::string key = token.text;
        if (!reader.next(token)) return truncated();
        if (token.kind != Kind::open) return notDat();
        sawBlock = true;
        const bool header = key == "clrmamepro";
        const bool game = key == "game" || key == "machine" || key == "resource";
        if (!header && !game) {
            if (!skipBlock(1)) return truncated();
            continue;
        }
        GameFields fields;
        for (;;) {
            if (!reader.next(token) || token.kind == Kind::end) return truncated();
            if (token.kind == Kind::close) break;
            if (token.kind == Kind::open) {
                if (!skipBlock(1)) return truncated();
                continue;
            }
            const std::string field = token.text;
            if (!reader.next(token) || token.kind == Kind::end) return truncated();
            if (token.kind == Kind::close) break;
            if (token.kind == Kind::word) {
                if (field == "name") fields.name = token.text;
                if (field == "description") fields.description = token.text;
                if (field == "cloneof") fields.cloneOf = token.text;
                continue;
            }
            // A block inside the game: a ROM, or something to pass over.
            if (!game || field != "rom") {
                if (!skipBlock(1)) return truncated();
                continue;
            }
            RomFields rom;
            rom.line = reader.line();
            for (;;) {
                if (!reader.next(token) || token.kind == Kind::end) return truncated();
                if (token.kind == Kind::close) break;
                if (token.kind == Kind::open) {
                    if (!skipBlock(1)) return truncated();
                    continue;
                }
                const std::string name = token.text;
                if (!reader.next(token) || token.kind == Kind::end) return truncated();
                if (token.kind == Kind::close) break;
                if (token.kind == Kind::open) {
                    if (!skipBlock(1)) return truncated();
                    continue;
                }
                if (name == "name") rom.name = token.text;
                if (name == "size") rom.size = token.text, rom.haveSize = true;
                if (name == "crc") rom.crc = token.text, rom.haveCrc = true;
                if (name == "sha1") rom.sha1 = token.text, rom.haveSha1 = true;
                if (name == "md5") rom.md5 = token.text, rom.haveMd5 = true;
                if (name == "flags" && token.text == "nodump") rom.haveCrc = false;
                if (name == "flags" || name == "status") rom.status = token.text;
            }
            fields.roms.push_back(std::move(rom));
        }
        if (header) {
            out.name = cleanName(fields.name.empty() ? fields.description : fields.name);
        } else if (!builder.addGame(fields, false, error)) {
            return false;
        }
    }
    if (!sawBlock) return notDat();
    out.format = "clrmamepro";
    return true;
}

} // namespace

bool parseDatText(std::string_view text, DatImport& out, std::string& error) {
    out = DatImport{};
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos) {
        error = "not a DAT (it holds binary data)";
        return false;
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        error = "the file is empty";
        return false;
    }
    const bool ok = text[first] == '<' ? parseXml(text, out, error)
                                       : parseClrMamePro(text.substr(first), out, error);
    if (!ok) return false;
    if (out.images.empty()) {
        error = "it lists no image with a CRC-32 and a size";
        return false;
    }
    return true;
}

namespace {

bool endsWithNoCase(const std::string& name, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != tail[i])
            return false;
    return true;
}

// Groups publish their DATs zipped (a .dat or .xml inside), sometimes 7z or gzip.
bool isArchive(const std::string& bytes) {
    return bytes.rfind("PK\x03\x04", 0) == 0 || bytes.rfind("PK\x05\x06", 0) == 0 ||
           bytes.rfind("7z\xBC\xAF\x27\x1C", 0) == 0 || bytes.rfind("\x1f\x8b", 0) == 0;
}

// The one DAT inside an archive: the member named .dat or .xml, or the only member.
// Unpacked with the same limit as a DAT file, counted as it unpacks (a forged size in
// the archive's directory decides nothing).
bool unpackDat(const std::string& packed, std::string& text, std::string& member,
               std::string& error) {
    archive* a = archive_read_new();
    if (a == nullptr) {
        error = "out of memory";
        return false;
    }
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_gzip(a);
    archive_read_support_format_raw(a); // a gzip file holds its data as one "member"
    bool ok = archive_read_open_memory(a, packed.data(), packed.size()) == ARCHIVE_OK;
    std::vector<std::string> dats, others;
    std::string chosen;
    // Two walks: the first picks the member, the second reads it.
    for (int walk = 0; ok && walk < 2; ++walk) {
        if (walk == 1) {
            if (dats.size() > 1) {
                error = "the archive holds several DATs (" + dats[0] + ", " + dats[1] +
                        "): unpack the one to import";
                ok = false;
                break;
            }
            chosen = !dats.empty() ? dats[0] : others.size() == 1 ? others[0] : "";
            if (chosen.empty()) {
                error = others.empty() ? "the archive holds no file"
                                       : "the archive holds no .dat or .xml file";
                ok = false;
                break;
            }
            archive_read_free(a);
            a = archive_read_new();
            archive_read_support_format_zip(a);
            archive_read_support_format_7zip(a);
            archive_read_support_format_tar(a);
            archive_read_support_filter_gzip(a);
            archive_read_support_format_raw(a);
            ok = archive_read_open_memory(a, packed.data(), packed.size()) == ARCHIVE_OK;
        }
        archive_entry* entry = nullptr;
        int status;
        while (ok && (status = archive_read_next_header(a, &entry)) != ARCHIVE_EOF) {
            if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
                ok = false;
                break;
            }
            if (archive_entry_filetype(entry) != AE_IFREG && archive_entry_filetype(entry) != 0)
                continue;
            const char* raw = archive_entry_pathname(entry);
            const std::string name = raw ? raw : "data";
            if (walk == 0) {
                (endsWithNoCase(name, ".dat") || endsWithNoCase(name, ".xml") ? dats : others)
                    .push_back(name);
                continue;
            }
            if (name != chosen) continue;
            if (archive_entry_is_encrypted(entry)) {
                error = "the DAT " + name + " in the archive is encrypted";
                archive_read_free(a);
                return false;
            }
            char buffer[65536];
            for (;;) {
                const la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
                if (got < 0) {
                    ok = false;
                    break;
                }
                if (got == 0) break;
                if (text.size() + std::size_t(got) > datFileLimit) {
                    error = "the DAT " + name + " in the archive is larger than " +
                            std::to_string(datFileLimit >> 20) + " MiB";
                    archive_read_free(a);
                    return false;
                }
                text.append(buffer, std::size_t(got));
            }
            member = name;
            break;
        }
    }
    if (!ok && error.empty()) {
        const char* why = archive_error_string(a);
        error = std::string("the archive cannot be read (") + (why ? why : "damaged") + ")";
    }
    if (ok && member.empty() && error.empty()) {
        error = "the archive cannot be read";
        ok = false;
    }
    archive_read_free(a);
    return ok;
}

} // namespace

bool parseDatFile(const std::string& path, DatImport& out, std::string& error) {
    // O_NONBLOCK: a FIFO named as the DAT must not hang the program before the check.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = "not a regular file";
        return false;
    }
    if (std::uint64_t(info.st_size) > datFileLimit) {
        close(fd);
        error = "the file is larger than " + std::to_string(datFileLimit >> 20) + " MiB";
        return false;
    }
    std::string text(std::size_t(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
    }
    const int readError = errno;
    close(fd);
    if (done < text.size()) {
        error = done == 0 && readError ? std::strerror(readError) : "the file shrank while read";
        return false;
    }
    const std::size_t slash = path.find_last_of("/\\");
    std::string source = slash == std::string::npos ? path : path.substr(slash + 1);
    if (isArchive(text)) {
        std::string unpacked, member;
        if (!unpackDat(text, unpacked, member, error)) return false;
        text = std::move(unpacked);
        // A gzip file's "member" is its data: the file's own name says enough.
        if (member != "data") source += " (" + member + ")";
    }
    if (!parseDatText(text, out, error)) return false;
    out.source = cleanName(source);
    return true;
}

// ---- the store ----
//
// A text file: a first line "QUORDAT 1", then "key<TAB>value" lines (source, format,
// name, games, skipped counts), then one line per image:
// "image<TAB>crc<TAB>size<TAB>sha1 or -<TAB>md5 or -<TAB>game<TAB>rom<TAB>family<TAB>dump",
// dump being "verified", "baddump" or "-" (a store written before families ends at rom).
// Names never hold tabs or line ends (cleanName turned them into spaces).

namespace {

constexpr const char* storeMagic = "QUORDAT 1";

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

bool parseCount(std::string_view text, int& value) {
    std::uint64_t n;
    if (!parseSize(text, n) || n > maxImages * 4) return false;
    value = int(n);
    return true;
}

} // namespace

bool saveDatStore(const std::string& path, const DatImport& dat, std::string& error) {
    std::string text = std::string(storeMagic) + "\n";
    text += "source\t" + dat.source + "\n";
    text += "format\t" + dat.format + "\n";
    text += "name\t" + dat.name + "\n";
    text += "games\t" + std::to_string(dat.games) + "\n";
    text += "nocrc\t" + std::to_string(dat.skippedNoCrc) + "\n";
    text += "nosize\t" + std::to_string(dat.skippedNoSize) + "\n";
    text += "duplicate\t" + std::to_string(dat.skippedDuplicate) + "\n";
    text += "noname\t" + std::to_string(dat.skippedNoName) + "\n";
    for (const DatImage& image : dat.images) {
        std::string sha1 = "-";
        if (image.hasSha1) {
            sha1.clear();
            for (std::uint32_t word : image.sha1)
                sha1 += hex8(word);
        }
        text += "image\t" + hex8(image.crc) + "\t" + std::to_string(image.size) + "\t" + sha1 +
                "\t" + (image.md5.empty() ? "-" : image.md5) + "\t" + image.game + "\t" +
                image.rom + "\t" + (image.family.empty() ? image.game : image.family) + "\t" +
                (image.verified  ? "verified"
                 : image.badDump ? "baddump"
                                 : "-") +
                "\n";
    }

    return writeFileAtomically(path, text, error);
}

DatStoreState loadDatStore(const std::string& path, DatImport& out) {
    out = DatImport{};
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? DatStoreState::absent : DatStoreState::damaged;
    struct stat info;
    // The store holds what a DAT within the limit gives, and a little more per line.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        std::uint64_t(info.st_size) > 2 * datFileLimit) {
        close(fd);
        return DatStoreState::damaged;
    }
    std::string text(std::size_t(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += std::size_t(got);
    }
    close(fd);
    if (done < text.size()) return DatStoreState::damaged;

    out.images.reserve(text.size() / 96); // about the length of one image's line
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return DatStoreState::damaged; // cut short
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != storeMagic) return DatStoreState::damaged;
            first = false;
            continue;
        }
        const auto fields = splitTabs(line);
        const std::string_view key = fields[0];
        if (key == "image") {
            DatImage image;
            if ((fields.size() != 7 && fields.size() != 9) || !parseCrc(fields[1], image.crc) ||
                fields[1].size() != 8 || !parseSize(fields[2], image.size) ||
                fields[6].size() > maxText || fields[5].empty() || fields[5].size() > maxText ||
                out.images.size() >= maxImages)
                return DatStoreState::damaged;
            if (fields[3] != "-") {
                if (!parseSha1(fields[3], image.sha1)) return DatStoreState::damaged;
                image.hasSha1 = true;
            }
            if (fields[4] != "-") {
                if (fields[4].size() != 32 || !allHex(fields[4])) return DatStoreState::damaged;
                image.md5 = std::string(fields[4]);
            }
            image.game = std::string(fields[5]);
            image.rom = std::string(fields[6]);
            image.family = image.game;
            if (fields.size() == 9) {
                if (fields[7].empty() || fields[7].size() > maxText) return DatStoreState::damaged;
                image.family = std::string(fields[7]);
                image.verified = fields[8] == "verified";
                image.badDump = fields[8] == "baddump";
            }
            out.images.push_back(std::move(image));
            continue;
        }
        if (fields.size() != 2 || fields[1].size() > maxText) return DatStoreState::damaged;
        const std::string value(fields[1]);
        bool ok = true;
        if (key == "source")
            out.source = value;
        else if (key == "format")
            out.format = value;
        else if (key == "name")
            out.name = value;
        else if (key == "games")
            ok = parseCount(value, out.games);
        else if (key == "nocrc")
            ok = parseCount(value, out.skippedNoCrc);
        else if (key == "nosize")
            ok = parseCount(value, out.skippedNoSize);
        else if (key == "duplicate")
            ok = parseCount(value, out.skippedDuplicate);
        else if (key == "noname")
            ok = parseCount(value, out.skippedNoName);
        if (!ok) return DatStoreState::damaged;
    }
    if (first || out.images.empty()) return DatStoreState::damaged;
    return DatStoreState::loaded;
}

namespace {

void printCounts(const DatImport& dat) {
    logMessage("%d games, %zu images", dat.games, dat.images.size());
    const int skipped =
        dat.skippedNoCrc + dat.skippedNoSize + dat.skippedDuplicate + dat.skippedNoName;
    if (skipped == 0) {
        logMessage("; none skipped\n");
        return;
    }
    logMessage("; %d skipped:", skipped);
    const char* separator = " ";
    auto reason = [&](int count, const char* why) {
        if (count == 0) return;
        logMessage("%s%d %s", separator, count, why);
        separator = ", ";
    };
    reason(dat.skippedNoCrc, "no CRC");
    reason(dat.skippedNoSize, "no size");
    reason(dat.skippedDuplicate, "duplicate");
    reason(dat.skippedNoName, "no name");
    logMessage("\n");
}

} // namespace

std::string userDatStoreDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/QuorVBoy";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/QuorVBoy";
    return "";
}

std::string datStoreFileName(const DatImport& dat) {
    std::string name = dat.name;
    if (name.empty()) {
        name = dat.source.substr(0, dat.source.find(" ("));
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '-';
    if (name.empty() || name[0] == '.') name.insert(0, "DAT ");
    if (name.size() > 200) name.resize(200);
    return name + datStoreExtension;
}

std::vector<std::string> storedDatFiles(const std::string& programDir) {
    std::vector<std::string> files;
    const std::string legacy = programDir + datStoreName;
    struct stat info;
    if (stat(legacy.c_str(), &info) == 0) files.push_back(legacy);
    const std::string dir = userDatStoreDirectory();
    std::vector<std::string> names;
    if (DIR* folder = dir.empty() ? nullptr : opendir(dir.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.size() > std::strlen(datStoreExtension) && name[0] != '.' &&
                name.ends_with(datStoreExtension))
                names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        files.push_back(dir + "/" + name);
    return files;
}

namespace {

// The DAT's name as the user gives it to "dat remove": its store file's name.
std::string storedName(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.ends_with(datStoreExtension))
        name.resize(name.size() - std::strlen(datStoreExtension));
    return name;
}

bool makeFolders(const std::string& path, std::string& error) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    return true;
}

int listDats() {
    const std::vector<std::string> files = storedDatFiles(programDir);
    const std::string dir = userDatStoreDirectory();
    if (files.empty()) {
        logMessage("No DAT imported (%s)\n", dir.c_str());
        return 0;
    }
    int status = 0;
    for (const std::string& file : files) {
        DatImport dat;
        const bool legacy = storedName(file) == file.substr(file.rfind('/') + 1);
        const std::string label = legacy ? std::string(datStoreName) : storedName(file);
        if (loadDatStore(file, dat) != DatStoreState::loaded) {
            logMessage("%s is damaged and is ignored; import the DAT again or remove it (%s)\n",
                       file.c_str(), label.c_str());
            status = 1;
            continue;
        }
        logMessage("Imported DAT: %s: %s (%s%s%s%s)\n", label.c_str(), dat.source.c_str(),
                   dat.format.c_str(), dat.name.empty() ? "" : ", \"", dat.name.c_str(),
                   dat.name.empty() ? "" : "\"");
        printCounts(dat);
        logMessage("Stored in %s%s\n", file.c_str(),
                   legacy ? " (beside the program, from an older install)" : "");
    }
    return status;
}

// Removes one stored DAT file; false (said) when it cannot be.
bool removeStored(const std::string& file) {
    if (unlink(file.c_str()) != 0) {
        logMessage("Cannot remove %s: %s\n", file.c_str(), std::strerror(errno));
        return false;
    }
    logMessage("Removed the imported DAT %s (%s)\n", storedName(file).c_str(), file.c_str());
    return true;
}

} // namespace

int runDatCommand(const std::vector<std::string>& args) {
    const bool remove = !args.empty() && args[0] == "remove";
    if ((args.size() > 1 && !remove) || (remove && args.size() != 2)) {
        std::fprintf(stderr, "Usage: %s dat [FILE|remove NAME|clear]\n", programName);
        return 2;
    }
    if (args.empty()) return listDats();
    if (args[0] == "clear") {
        const std::vector<std::string> files = storedDatFiles(programDir);
        if (files.empty()) {
            logMessage("No DAT imported (%s)\n", userDatStoreDirectory().c_str());
            return 0;
        }
        bool removed = true;
        for (const std::string& file : files)
            removed = removeStored(file) && removed;
        return removed ? 0 : 1;
    }
    if (remove) {
        for (const std::string& file : storedDatFiles(programDir)) {
            const std::string name = storedName(file);
            if (strcasecmp(name.c_str(), args[1].c_str()) == 0 ||
                file.substr(file.rfind('/') + 1) == args[1])
                return removeStored(file) ? 0 : 1;
        }
        logMessage("No imported DAT is named '%s' ('%s dat' lists them)\n", args[1].c_str(),
                   programName);
        return 1;
    }

    DatImport dat;
    std::string error;
    if (!parseDatFile(args[0], dat, error)) {
        logMessage("Cannot import %s: %s\n", args[0].c_str(), error.c_str());
        logMessage("The DATs imported before are kept\n");
        return 1;
    }
    const std::string dir = userDatStoreDirectory();
    if (dir.empty()) {
        logMessage("Cannot import %s: neither XDG_DATA_HOME nor HOME names a folder for it\n",
                   args[0].c_str());
        return 1;
    }
    const std::string store = dir + "/" + datStoreFileName(dat);
    struct stat info;
    const bool replacing = stat(store.c_str(), &info) == 0;
    if (!makeFolders(dir, error) || !saveDatStore(store, dat, error)) {
        logMessage("Cannot write %s: %s\n", store.c_str(), error.c_str());
        logMessage("The DATs imported before are kept\n");
        return 1;
    }
    logMessage(
        "%s %s (%s%s%s%s): ", replacing ? "Imported (replacing the DAT of that name)" : "Imported",
        dat.source.c_str(), dat.format.c_str(), dat.name.empty() ? "" : ", \"", dat.name.c_str(),
        dat.name.empty() ? "" : "\"");
    printCounts(dat);
    logMessage("Stored in %s\n", store.c_str());
    return 0;
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms, surrogates or
// values past U+10FFFF), or 0.
size_t utf8SequenceAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    // U+FFFE and U+FFFF are no XML characters either.
    if (length == 3 && lead == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;
    return length;
}

} // namespace

std::string xmlEscape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Names from text DATs are bytes; XML must be UTF-8, so a byte that starts
                // no well-formed sequence becomes U+FFFD.
                const size_t length = utf8SequenceAt(text, i);
                if (length == 0) {
                    out += "\xEF\xBF\xBD";
                    ++i;
                } else {
                    out.append(text.substr(i, length));
                    i += length;
                }
                continue;
            }
            // XML 1.0 cannot carry other control characters at all.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
        ++i;
    }
    return out;
}

std::string fixdatText(const std::string& name, const std::vector<DatImage>& images) {
    std::string out = "<?xml version=\"1.0\"?>\n"
                      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                      "<datafile>\n\t<header>\n\t\t<name>" +
                      xmlEscape(name) + "</name>\n\t\t<description>" + xmlEscape(name) +
                      "</description>\n\t\t<author>" + programName + "</author>\n\t</header>\n";
    for (const DatImage& image : images) {
        const std::string game = xmlEscape(image.game);
        out += "\t<game name=\"" + game + "\">\n\t\t<description>" + game +
               "</description>\n\t\t<rom name=\"" + xmlEscape(image.rom) + "\"";
        if (image.size != 0) out += " size=\"" + std::to_string(image.size) + "\"";
        out += " crc=\"" + hex8(image.crc) + "\"";
        if (image.hasSha1) {
            out += " sha1=\"";
            for (std::uint32_t word : image.sha1)
                out += hex8(word);
            out += "\"";
        }
        if (!image.md5.empty()) out += " md5=\"" + image.md5 + "\"";
        out += "/>\n\t</game>\n";
    }
    return out + "</datafile>\n";
}
