# Set-up and entry points. Every target installs what it needs on a fresh Debian machine.
BUILD_DIR ?= build
SAN_DIR   ?= build-sanitize
JOBS      ?= $(shell nproc)
PACKAGES  := cmake g++ make pkg-config libgtest-dev libgmock-dev libsqlite3-dev libyaml-cpp-dev libcli11-dev libxml2-utils

.PHONY: all deps build test test-sanitize demo validate clean

all: build

deps:
	@bash scripts/install-deps.sh $(PACKAGES)

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DPLEXUDO_SANITIZE=ON
	cmake --build $(SAN_DIR) -j $(JOBS)
	cd $(SAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

demo: build
	$(BUILD_DIR)/tools/plexudo-host/plexudo-host demo

validate: build
	$(BUILD_DIR)/tools/plexudo-host/plexudo-host validate

clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR)
