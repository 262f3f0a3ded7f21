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

# Without GoogleTest CMake builds no tests: say so rather than run nothing.
test: build
	@test -f $(BUILD)/CTestTestfile.cmake || { echo "make test: no tests were built in $(BUILD): GoogleTest was not found (on Debian: apt-get install libgtest-dev libgmock-dev)" >&2; exit 1; }
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $$(nproc)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) out
