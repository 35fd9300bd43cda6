# A thin wrapper around CMake for the two everyday commands.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test run install clean windows windows-test

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# A build without GoogleTest has no tests: that is a failure here, not a pass.
test: build
	@grep -q '^MAIL2REN_TESTS_BUILT:INTERNAL=ON$$' $(BUILD)/CMakeCache.txt || { \
	  echo "make test: the tests are not built: GoogleTest was not found" \
	    "(Debian/Ubuntu: apt-get install libgtest-dev, as root or with sudo) or MAIL2REN_TESTS is OFF" >&2; exit 1; }
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# A fresh scratch copy of the bundled sample each time, so that a purge never
# touches the shipped files.
# Only the program: the dialogue need not wait for the tests to build.
run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target mail2ren
	rm -rf $(BUILD)/sample-run
	cp -R examples/sample $(BUILD)/sample-run
	cd $(BUILD)/sample-run && ../mail2ren

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(WIN_BUILD)

# Windows: mail2ren.exe cross-built with mingw-w64 (g++-mingw-w64-x86-64),
# linked statically, and packed in a zip with the guide for Windows users and
# the licence (LICENSE.txt, with CR LF for Notepad).
WIN_BUILD ?= build-windows
WIN_TOOLCHAIN = $(CURDIR)/cmake/mingw-w64-x86_64.cmake
# The unit tests need GoogleTest's sources, which a user who only wants the
# exe may lack.
WIN_TESTS ?= $(if $(wildcard /usr/src/googletest/CMakeLists.txt),ON,OFF)
paren := (
VERSION := $(shell sed -n 's/^project$(paren)mail2ren VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WIN_ZIP = $(WIN_BUILD)/mail2ren-$(VERSION)-windows-x64.zip
# The zip unpacks into one folder of its own.
WIN_FOLDER = mail2ren-$(VERSION)

windows:
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  -DMAIL2REN_TESTS=$(WIN_TESTS)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target mail2ren
	rm -rf $(WIN_BUILD)/zip $(WIN_ZIP)
	mkdir -p $(WIN_BUILD)/zip/$(WIN_FOLDER)
	cp $(WIN_BUILD)/mail2ren.exe windows/README-ja.txt $(WIN_BUILD)/zip/$(WIN_FOLDER)/
	sed 's/$$/\r/' LICENSE >$(WIN_BUILD)/zip/$(WIN_FOLDER)/LICENSE.txt
	cd $(WIN_BUILD)/zip && cmake -E tar cf $(abspath $(WIN_ZIP)) --format=zip $(WIN_FOLDER)
	@echo "$(WIN_ZIP)"

# The Windows build's unit tests and the end-to-end suite, run under wine
# (wine64) against mail2ren.exe; the native build provides the test driver.
windows-test:
	$(MAKE) --no-print-directory windows WIN_TESTS=ON
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target mail2ren mail2ren_e2e_tests
	windows/test-under-wine $(WIN_BUILD) $(BUILD)

# Reliability. `make fuzz` builds the fuzz targets with clang (15 or later,
# with libFuzzer: Debian's clang-16 and libclang-rt-16-dev) and runs each for
# FUZZ_SECONDS with FUZZ_JOBS processes (default 1); `make reliability` fuzzes
# with one process a core, runs the full fault-injection campaign and prints
# the figures.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?=

.PHONY: fuzz reliability

fuzz:
	FUZZ_JOBS=$(or $(FUZZ_JOBS),1) tools/fuzz $(FUZZ_SECONDS)

reliability:
	BUILD=$(BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(or $(FUZZ_JOBS),$(JOBS)) tools/reliability-report
