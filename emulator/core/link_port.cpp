#include "core/link_port.h"

#include "core/console.h"

namespace {

enum : uint32_t { kCCR = 0x00, kCCSR = 0x04, kCDTR = 0x08, kCDRR = 0x0C };

} // namespace

uint8_t linkRead(const Console& c, uint32_t offset) {
    const LinkPort& l = c.link;
    switch (offset) {
    case kCCR: return l.CCR | 0x04;
    case kCCSR: return l.CCSR | 0x04;
    case kCDTR: return l.CDTR;
    case kCDRR: return l.CDRR;
    default: return 0;
    }
}

void linkWrite(Console& c, uint32_t offset, uint8_t value) {
    LinkPort& l = c.link;
    switch (offset) {
    case kCCR: l.CCR = (value & 0xFD) | 0x69; break;
    case kCCSR: l.CCSR = (value & 0xFA) | 0x60; break;
    case kCDTR: l.CDTR = value; break;
    default: break; // CDRR ignores writes
    }
}
