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

.PHONY: deps configure build check bench run sanitize clean install package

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
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSELLON_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target benchmarks
	@bash bench/run-all build-bench

run: build
	@bash scripts/run $(BUILD)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: deps
	@bash scripts/package build-package $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench build-package
