# Thin wrapper: install what is missing, configure, build, then run or test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build setup bench screenshots clean

setup:
	@bash scripts/install.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/Tovik.app/Contents/MacOS/Tovik

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	bash scripts/bench.sh $(BUILD)

screenshots: build
	bash scripts/screenshots.sh $(BUILD)

clean:
	rm -rf $(BUILD)
