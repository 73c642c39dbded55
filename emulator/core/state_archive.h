// The two directions of a state file behind one interface, so that every chip lists the
// fields it saves once, in one function template (`stateFields`), for both: StateWriter
// appends them to a state file, StateReader reads them back and checks them. A chip's
// function calls u8/u16/u32/bytes for each field in file order, check() for what a read
// value must satisfy, and appended() around fields added to the end of a section later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/state_file.h"

class StateWriter {
  public:
    static constexpr bool kReading = false;

    explicit StateWriter(const Sha1Digest& image) : builder_(image) {}

    // Starts a section; true: fill it.
    bool section(std::string_view name) {
        builder_.begin(name);
        return true;
    }
    // Starts an optional section when `present`; true: fill it.
    bool optionalSection(std::string_view name, bool present) { return present && section(name); }

    void u8(uint8_t& v) { builder_.put8(v); }
    void u16(uint16_t& v) { builder_.put16(v); }
    void u32(uint32_t& v) { builder_.put32(v); }
    void bytes(void* p, size_t size) { builder_.putBytes(p, size); }
    template <class Message> void check(bool, Message&&) {}
    // Fields a later layout appended to the end of a section.
    template <class Fields> void appended(Fields&& fields) { fields(); }

    std::vector<uint8_t> finish() const { return builder_.finish(); }

  private:
    StateFileBuilder builder_;
};

// Reads from a parsed file. The first fault (a missing or short section, a value out of
// range) is kept in error() with the section it was found in; reads after it yield zeros.
class StateReader {
  public:
    static constexpr bool kReading = true;

    explicit StateReader(const ParsedStateFile& file) : file_(file) {}

    // Starts a required section; false (and the fault recorded) when it is missing.
    bool section(std::string_view name) {
        if (!open(name)) {
            fail(std::string("section ") + std::string(name) + " is missing");
            return false;
        }
        return true;
    }
    // Starts an optional section; false when the file has none.
    bool optionalSection(std::string_view name, bool) { return open(name); }

    void u8(uint8_t& v) {
        need(1);
        v = reader_.get8();
    }
    void u16(uint16_t& v) {
        need(2);
        v = reader_.get16();
    }
    void u32(uint32_t& v) {
        need(4);
        v = reader_.get32();
    }
    void bytes(void* p, size_t size) {
        need(size);
        reader_.getBytes(p, size);
    }
    // Fields a later layout appended to the end of a section: read where the section holds
    // them; an older, shorter one leaves them at the defaults the caller set.
    template <class Fields> void appended(Fields&& fields) {
        if (!name_.empty() && size_ > needed_) fields();
    }
    // message() is called only for the fault, as "section NAME: " + message().
    template <class Message> void check(bool ok, Message&& message) {
        if (!ok && !failed() && !short_()) fail("section " + name_ + ": " + message());
    }

    // Ends the last section; true when nothing was wrong.
    bool finish() {
        close();
        return !failed();
    }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    bool open(std::string_view name) {
        close();
        const StateSection* s = failed() ? nullptr : file_.find(name);
        if (!s) return false;
        name_ = std::string(name);
        size_ = s->body.size();
        needed_ = 0;
        reader_ = StateSectionReader(s->body);
        return true;
    }
    // A section shorter than its fields: the fault is its length, found at its end.
    void close() {
        if (name_.empty()) return;
        if (short_() && !failed())
            fail("section " + name_ + " has " + byteCount(size_) + ", at least " +
                 std::to_string(needed_) + " expected");
        name_.clear();
        reader_ = StateSectionReader({});
    }
    bool short_() const { return needed_ > size_; }
    void need(size_t size) { needed_ += size; }
    void fail(std::string message) {
        if (!failed()) error_ = std::move(message);
    }
    static std::string byteCount(size_t n) {
        return std::to_string(n) + (n == 1 ? " byte" : " bytes");
    }

    const ParsedStateFile& file_;
    StateSectionReader reader_{{}};
    std::string name_;
    size_t size_ = 0;
    size_t needed_ = 0;
    std::string error_;
};
