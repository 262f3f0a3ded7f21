# The two everyday commands, over CMake.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all build demo test install clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

# The bundled 88 x 400 sample, then the camera photo the whole way: prepared,
# converted and shown as a PNG at the display's proportions.
PHOTO_PREP = --normalize --gamma 1.8

demo: build
	mkdir -p out
	$(BUILD)/vicline samples/dandelion out/preview out/bitmap.bin out/cells.bin out/auxreg.bin out/screen.bin
	@if [ ! -x $(BUILD)/vicline-prep ]; then echo "vicline-prep is not built (libvips missing): photo demo skipped"; else \
	    set -x; \
	    $(BUILD)/vicline-prep $(PHOTO_PREP) samples/dandelion_photo.jpg out/photo && \
	    $(BUILD)/vicline out/photo out/photo_preview out/photo_bitmap.bin out/photo_cells.bin out/photo_auxreg.bin \
	        out/photo_screen.bin && \
	    $(BUILD)/vicline-view --no-swatches out/photo_bitmap.bin out/photo_cells.bin out/photo_auxreg.bin \
	        out/photo_screen.bin out/photo_view; fi

# Without GoogleTest CMake builds no tests: say so rather than run nothing.
test: build
	@test -f $(BUILD)/CTestTestfile.cmake || { echo "make test: no tests were built in $(BUILD): GoogleTest was not found (on Debian: apt-get install libgtest-dev libgmock-dev)" >&2; exit 1; }
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $$(nproc)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) out
