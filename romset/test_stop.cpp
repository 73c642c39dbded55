/*
 * Reads the stop setting once, counts only the calls naming the wanted point, and stops the
 * process when that count is reached.
 */
#include "test_stop.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

void testStopPoint(const char* point) {
    static const char* wanted = std::getenv("QUORVBOY_TEST_STOP");
    if (wanted == nullptr || *wanted == '\0') return;
    static long reached = 0;
    const char* colon = std::strchr(wanted, ':');
    const std::string name = colon ? std::string(wanted, colon) : std::string(wanted);
    if (name != point) return;
    // A missing count means the first matching call; a count that does not parse gives zero, which
    // the count of reached calls, starting at one, never equals.
    const long count = colon ? std::strtol(colon + 1, nullptr, 10) : 1;
    if (++reached == count) std::raise(SIGSTOP);
}
