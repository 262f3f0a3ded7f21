# The two everyday commands, over CMake.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all build demo test install clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

demo: build
	mkdir -p out
	$(BUILD)/vicline samples/dandelion out/preview out/bitmap.bin out/cells.bin out/auxreg.bin out/screen.bin

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) out
