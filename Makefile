# The two set-up commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz` (CI: about a minute each).
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
# cmake --build runs make again inside this make; without this every step of it
# prints "Entering directory" twice.
MAKEFLAGS += --no-print-directory
PREFIX     ?= /usr/local
WEB_BUILD  ?= build-web
# The web build's libraries live in a per-user cache (scripts/web-versions); set
# VIZBO_WEB_CACHE or VIZBO_WEB_SYSROOT to put them elsewhere.
WEB_SYSROOT := $(shell bash -c '. scripts/web-versions && echo "$$VIZBO_WEB_SYSROOT"')
# Debian's emcc finds its JavaScript helpers through the system's node modules.
export NODE_PATH := /usr/share/nodejs

.PHONY: all deps build run install test test-plain test-asan test-web fuzz bench content tidy format clean \
	web-deps web web-serve

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the game itself: the tests and benchmarks are built by the targets that run them.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vizbo
	./$(BUILD)/vizbo $(ARGS)

# Only what is installed is built (the game; the tests and benchmarks are not), and the
# installed binary is stripped of its debugging symbols.
install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target vizbo
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

test-plain: build
	scripts/run-ctest $(BUILD) --output-on-failure -j $(JOBS)

# The sanitizer build uses clang, whose UBSan also checks float-to-integer conversions.
$(ASAN_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVIZBO_SANITIZE=ON -DVIZBO_BENCH=OFF $(CMAKE_FLAGS)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		scripts/run-ctest $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The libFuzzer targets of fuzz/ (clang), each for FUZZ_SECONDS on a scratch copy of its
# committed corpus, all at once; a crash leaves its input in $(FUZZ_BUILD)/findings.
$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZBO_FUZZ=ON \
		-DVIZBO_TESTS=OFF -DVIZBO_BENCH=OFF $(CMAKE_FLAGS)

fuzz: deps $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

test: test-plain test-asan test-web fuzz

# ---- The browser build -------------------------------------------------------------------
web-deps:
	@bash scripts/install-deps --web
	@bash scripts/build-web-deps

$(WEB_BUILD)/CMakeCache.txt: | web-deps
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel -DVIZBO_WEB_SYSROOT="$(WEB_SYSROOT)" $(CMAKE_FLAGS) \
	|| { rm -f $(WEB_BUILD)/CMakeCache.txt; exit 1; }

# build-web/web/: the folder any static server serves.
web: web-deps $(WEB_BUILD)/CMakeCache.txt
	cmake --build $(WEB_BUILD) -j $(JOBS) --target vizbo web-sw

# Serves the folder on 127.0.0.1 (PORT, default 8080) with gzip, as a host would.
web-serve: web
	node web/serve.mjs $(WEB_BUILD)/web $${PORT:-8080}

# The unit tests that pass under node (the others capture standard error, which node's
# build does not let them), the scripted runner on node against the desktop build, then
# the browser test in chromium.
NODE_TESTS := engine_digest_test util_utf8_test util_gamerand_test engine_timing_test engine_scene_test
test-web: web-deps $(WEB_BUILD)/CMakeCache.txt build
	cmake --build $(WEB_BUILD) -j $(JOBS) --target vizbo vizbo-node web-sw $(NODE_TESTS)
	@for t in $(NODE_TESTS); do node $(WEB_BUILD)/tests/$$t.js --gtest_brief=1 || exit 1; done
	bash tests/web/run-journeys $(BUILD)/vizbo $(WEB_BUILD)/vizbo-node.js
	bash tests/web/run-browser-test $(WEB_BUILD)/web $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

content:
	@bash scripts/install-deps --content
	$(MAKE) -C tools

tidy: build
	run-clang-tidy -p $(BUILD) -quiet 'engine/|shell/|storage/|level/|scenes/|content/|services/|util/'

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
