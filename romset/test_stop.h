// Points where a test can catch the program: with QUORVBOY_TEST_STOP set to "POINT" or
// "POINT:N", the program stops itself (SIGSTOP) the first (or N-th) time it reaches that
// point, so that a test waiting on it (waitpid with WUNTRACED) can start another instance
// or kill this one exactly there, then continue it. Unset, a point costs one test.
#pragma once

// Points: "locked" (the folder's lock is taken), "identified" (an image was identified,
// not yet filed), "placed" (an image was filed and its
// place recorded), "zip-written" (a zip is written beside its target, not yet named),
// "reports" (the walk is over, the reports not yet written).
void testStopPoint(const char* point);
