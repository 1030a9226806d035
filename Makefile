# korvane: `make demo` runs the demo app, `make test` runs every test (./build.sh installs
# make itself and the packages of packages.txt first, then calls this file).
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build test demo bench install clean

all: build

deps:
	@sh ./build.sh --deps-only

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	$(BUILD)/korvane run --tree examples/demo/main.lua

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in bench/*.sh; do [ -x "$$b" ] && BUILD=$(BUILD) "$$b"; done; true

# `make install PREFIX=/opt/korvane` (default: the prefix CMake was configured with).
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD)
