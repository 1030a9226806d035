# korvane: `make demo` runs the demo app, `make test` runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)

DEBIAN_PACKAGES := build-essential cmake pkg-config liblua5.3-dev libcurl4-openssl-dev \
  nlohmann-json3-dev libzip-dev libpng-dev libjpeg62-turbo-dev libgtest-dev libgmock-dev \
  libbenchmark-dev clang lua5.3 lua-inspect lua-socket libsqlite3-dev liblmdb-dev lua-sql-sqlite3 \
  openssl

.PHONY: all deps build test demo bench clean

all: build

deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" -eq 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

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

clean:
	rm -rf $(BUILD)
