# The commands of the README: `make run`, `make test`, `make sanitize`, `make install` and
# `make package`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: run test build deps clean fuzz sanitize sanitize-asan sanitize-tsan install package

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-main

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The programs, the libretro core and their files into PREFIX (DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package korrin_<version>_<arch>.deb, in $(BUILD).
package: build
	@cd $(BUILD) && cpack -G DEB

# The libFuzzer targets (clang), in $(BUILD)-fuzz; tests/fuzz/run-fuzz.sh runs them.
fuzz:
	@bash scripts/install-deps fuzz
	@cmake -S tests/fuzz -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS)

# The core, video and ROM-set tests (the emulation-thread and picture hand-off tests among
# them) under AddressSanitizer with UndefinedBehaviorSanitizer, then the core and video
# tests under ThreadSanitizer, each in a build of its own with only the targets they need.
SANITIZE_TESTS = core_tests sound_tests video_tests romset_tests
# The threads live in the core (emulation thread, boundary tasks) and the picture hand-off;
# QuorVBoy runs on one thread.
THREAD_TESTS = core_tests video_tests
SANITIZE_CONFIGURE = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g"

sanitize: sanitize-asan sanitize-tsan

sanitize-asan: deps
	@cmake -S . -B build-asan $(SANITIZE_CONFIGURE) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build build-asan -j $(JOBS) --target $(SANITIZE_TESTS)
	@cd build-asan/tests && for t in $(SANITIZE_TESTS); do \
	  echo "== $$t (address, undefined)"; \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ./$$t --gtest_brief=1 || exit 1; done

sanitize-tsan: deps
	@cmake -S . -B build-tsan $(SANITIZE_CONFIGURE) \
	  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target $(THREAD_TESTS)
	@cd build-tsan/tests && for t in $(THREAD_TESTS); do \
	  echo "== $$t (thread)"; \
	  TSAN_OPTIONS=halt_on_error=1 ./$$t --gtest_brief=1 || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz build-asan build-tsan
