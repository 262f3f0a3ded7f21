# The two everyday commands, over CMake.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all build demo test install clean wasm wasm-test web serve format format-check

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

# The bundled 88 x 400 sample, then the camera photo the whole way in one step:
# prepared, converted and shown as a PNG at the display's proportions. The
# packages come first; a user who cannot install them still gets what the
# installed ones build, as long as the programs themselves can be built. The
# photo takes vicline-prep's defaults, whose automatic tone is chosen from the
# photo; PHOTO_SETTINGS=... tries other options.
PHOTO_SETTINGS = --no-swatches

demo:
	@tools/install-deps build || { status=$$?; \
	    [ $$status -eq 2 ] && tools/install-deps programs >/dev/null 2>&1 || exit $$status; \
	    echo "make demo: going on with the packages that are installed"; }
	@$(MAKE) --no-print-directory build
	mkdir -p out
	$(BUILD)/vicline -q samples/dandelion out/preview out/bitmap.bin out/cells.bin out/auxreg.bin out/screen.bin
	@if [ ! -x $(BUILD)/vicline-photo ]; then echo "vicline-photo is not built (libvips missing): photo demo skipped"; else \
	    set -x; \
	    $(BUILD)/vicline-photo -q -o out $(PHOTO_SETTINGS) samples/dandelion_photo.jpg; fi

# Every package the tests need must be there; tests that are not built are
# still said to be missing rather than run as nothing.
test:
	@tools/install-deps test
	@$(MAKE) --no-print-directory build
	@test -f $(BUILD)/CTestTestfile.cmake || { echo "make test: no tests were built in $(BUILD): GoogleTest was not found (tools/install-deps test installs it)" >&2; exit 1; }
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $$(nproc)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The library as WebAssembly, with Debian's emscripten: a SIMD128 module and
# a plain one, and a threaded SIMD128 one (shared memory; the page uses it
# where it is cross-origin isolated), each in a build directory of its own.
WASM_BUILDS = simd:-msimd128 plain: threads:-msimd128,-pthread
WASM_JOBS ?= $(shell nproc)
wasm: export NODE_PATH = /usr/share/nodejs
wasm:
	@for variant in $(WASM_BUILDS); do name=$${variant%%:*}; flags=$$(echo $${variant#*:} | tr , " "); \
	    emcmake cmake -S . -B $(BUILD)-wasm-$$name -G Ninja -DCMAKE_BUILD_TYPE=Release \
	        -DVICLINE_TESTS=OFF -DVICLINE_BENCHMARKS=OFF -DVICLINE_PICTURE_TOOLS=OFF -DVICLINE_WASM_NAME=vicline-$$name \
	        "-DCMAKE_CXX_FLAGS=$$flags" "-DCMAKE_C_FLAGS=$$flags" >/dev/null && \
	    cmake --build $(BUILD)-wasm-$$name --target vicline_wasm --parallel $(WASM_JOBS) || exit 1; done

wasm-test: wasm
	VICLINE_WASM_MODULES=$(BUILD)-wasm-simd/vicline-simd.js:$(BUILD)-wasm-plain/vicline-plain.js \
	    VICLINE_WASM_THREADED=$(BUILD)-wasm-threads/vicline-threads.js \
	    node --no-experimental-fetch --test tests/wasm/golden.test.mjs

# The web page, a static folder: the page's own files, the three WebAssembly
# builds (SIMD128, plain, threaded SIMD128), and from npm
# (web/package-lock.json) wasm-vips's core module and fflate, with their
# licences, and the subject gravity's face cascades. npm ci runs only when the lockfile is newer than what is
# installed, so a second build needs no network.
WEB_OUT = out/web
WEB_FILES = index.html style.css app.js dither.js palette.js views.js downloads.js png.js prep.js prep-worker.js convert-worker.js sw.js \
	manifest.webmanifest
web: wasm
	@[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || \
	    (cd web && npm ci --prefer-offline --no-audit --no-fund)
	rm -rf $(WEB_OUT) && mkdir -p $(WEB_OUT)/licences
	cp $(addprefix web/,$(WEB_FILES)) $(WEB_OUT)/
	cp -r web/icons $(WEB_OUT)/
	cp $(BUILD)-wasm-simd/vicline-simd.js $(BUILD)-wasm-simd/vicline-simd.wasm $(WEB_OUT)/
	cp $(BUILD)-wasm-plain/vicline-plain.js $(BUILD)-wasm-plain/vicline-plain.wasm $(WEB_OUT)/
	cp $(BUILD)-wasm-threads/vicline-threads.js $(BUILD)-wasm-threads/vicline-threads.wasm \
	    $(BUILD)-wasm-threads/vicline-threads.worker.js $(WEB_OUT)/
	cp web/node_modules/wasm-vips/lib/vips.js web/node_modules/wasm-vips/lib/vips.wasm $(WEB_OUT)/
	cp web/node_modules/fflate/esm/browser.js $(WEB_OUT)/fflate.js
	cp tools/subject/faces.cascade $(WEB_OUT)/
	cp tools/subject/CASCADES-LICENSE.txt $(WEB_OUT)/licences/face-cascades.txt
	cp LICENSE $(WEB_OUT)/licences/vicline.txt
	cp web/node_modules/wasm-vips/LICENSE $(WEB_OUT)/licences/wasm-vips.txt
	cp web/node_modules/wasm-vips/THIRD-PARTY-NOTICES.md $(WEB_OUT)/licences/wasm-vips-third-party.md
	cp web/node_modules/fflate/LICENSE $(WEB_OUT)/licences/fflate.txt
	cp web/node_modules/pako/dist/pako_deflate.min.js $(WEB_OUT)/pako.js
	cp web/node_modules/pako/LICENSE $(WEB_OUT)/licences/pako.txt
	cp web/node_modules/crc-32/crc32.js $(WEB_OUT)/crc32.js
	cp web/node_modules/crc-32/LICENSE $(WEB_OUT)/licences/crc-32.txt
	node web/precache.mjs $(WEB_OUT)
	@du -cb $(WEB_OUT)/* | tail -1 | awk '{ printf "out/web: %.2f MB\n", $$1 / 1e6 }'

# Serves out/web on 127.0.0.1 with the isolation headers; PORT=... for another port.
PORT ?= 8020
serve: web
	node web/serve.mjs --port $(PORT) $(WEB_OUT)

clean:
	rm -rf $(BUILD) $(BUILD)-wasm-* out

# Every C and C++ file of the project, in the style of .clang-format (Debian's
# clang-format 14): `make format` rewrites them in place, `make format-check`
# (which .ci/run runs) fails, naming each place, where any would change.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = $(shell find src include tools tests bench examples web/wasm -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
format:
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

format-check:
	$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_FILES)
