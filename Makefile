# A thin wrapper around CMake for the two everyday commands.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test run install clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# A fresh scratch copy of the bundled sample each time, so that a purge never
# touches the shipped files.
run: build
	rm -rf $(BUILD)/sample-run
	cp -R examples/sample $(BUILD)/sample-run
	cd $(BUILD)/sample-run && ../mail2ren

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
