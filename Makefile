# Two commands do everything on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, starts the program
#   make check  installs what is missing, builds, runs every test
# And for installing:
#   make install [PREFIX=/usr/local] [DESTDIR=]   installs the build under PREFIX (inside DESTDIR)
#   make package                                  builds tessellon_VERSION_ARCH.deb and lints it
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

FUZZ_SECONDS ?= 20

SOAK_RUNS ?= 300
SOAK_FILES ?= 1000

.PHONY: deps configure build check bench release run sanitize fuzz soak clean install package

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSELLON_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

bench: release
	@bash bench/run-all build-bench

# The Release configuration that `make bench` uses (-O3, warnings as errors), everything in it
# built: programs, tests and benchmarks. CI builds it, so a break at -O3 does not go unseen.
release: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSELLON_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)

# The libFuzzer targets (fuzz/), built with clang in build-fuzz, each run for FUZZ_SECONDS.
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSELLON_FUZZ=ON -DTESSELLON_WERROR=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@bash fuzz/run-all build-fuzz $(FUZZ_SECONDS)

# The soak (tests/soak): SOAK_RUNS runs in the window with commands at random yields and a batch of
# SOAK_FILES pictures stopped at random moments, under the sanitizers, in build-asan.
soak: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSELLON_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS) --target soak_tests
	@cd build-asan && QT_QPA_PLATFORM=offscreen SOAK_RUNS=$(SOAK_RUNS) SOAK_FILES=$(SOAK_FILES) ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp tests/soak/soak_tests

run: build
	@bash scripts/run $(BUILD)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: deps
	@bash scripts/package build-package $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz build-package
