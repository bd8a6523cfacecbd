# Thin wrapper: install what is missing, configure, build what the goal needs, then run or test.
# JOBS sets the build's parallelism (every core by default), e.g. make run JOBS=4.
# CMAKE_OPTIONS are handed to CMake (the build folder is configured again with them), e.g.
# make test CMAKE_OPTIONS=-DTOVIK_WARNINGS_AS_ERRORS=ON as CI does.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_OPTIONS ?=

.PHONY: run test lint build app setup configure bench screenshots clean

setup:
	@bash scripts/install.sh

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_OPTIONS)" ]; then \
	  cmake -S . -B $(BUILD) -G Ninja $(CMAKE_OPTIONS); \
	fi

# The app alone: its executable and the bundle's resources (agent, highlighter, fonts, sounds).
app: configure
	cmake --build $(BUILD) -j $(JOBS) --target Tovik

# The app, every test and the picture programs (benchmarks are built by make bench).
build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: app
	$(BUILD)/Tovik.app/Contents/MacOS/Tovik

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 120

# Only the QML lint check (make test runs it with the other tests). It builds what qmllint needs
# (the QML modules and their libraries), not the tests.
lint: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tovik_kit tovik_chat tovik_shell
	cd $(BUILD) && ctest -L lint --output-on-failure

bench: app
	cmake --build $(BUILD) -j $(JOBS) --target tovik_benchmarks
	bash scripts/bench.sh $(BUILD)

screenshots: build
	bash scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD)
