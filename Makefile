# Set-up and entry points. Every target installs what it needs on a fresh Debian machine.
BUILD_DIR ?= build
SAN_DIR   ?= build-sanitize
REL_DIR   ?= build-release
BENCH_DIR ?= build-bench
JOBS      ?= $(shell nproc)
PACKAGES  := cmake g++ make pkg-config libgtest-dev libgmock-dev libsqlite3-dev libyaml-cpp-dev libcli11-dev libxml2-utils \
             nlohmann-json3-dev libpugixml-dev libedit-dev help2man man-db python3 nodejs
# Plexudo.dll for 64- and 32-bit Windows: cross-built with MinGW-w64 into $(WIN_DIR)/x64 and
# $(WIN_DIR)/x86, tested under Wine (32-bit programs by Debian's wine32), packaged with wixl.
# Linux `make test` needs none of these.
WIN_DIR      ?= build-windows
WIN_ARCHS    ?= x64 x86
DIST_DIR     ?= dist
WIN_PACKAGES := cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
                g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools libwine-dev libwine \
                wine64 wine wine32:i386 fonts-wine libgtest-dev xvfb xauth imagemagick msitools wixl nlohmann-json3-dev python3

.PHONY: all deps build test test-sanitize release bench demo validate sweep fuzz clean windows-deps windows test-windows \
        package-windows test-package-windows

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

# Optimised, with the same warnings as errors.
release: deps
	cmake -S . -B $(REL_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(REL_DIR) -j $(JOBS)

# Benchmarks on an optimised build; they print ratios and never fail on a time.
bench: deps
	@bash scripts/install-deps.sh libbenchmark-dev
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DPLEXUDO_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target plexudo_bench
	$(BENCH_DIR)/bench/plexudo_bench $(BENCH_ARGS)

demo: build
	$(BUILD_DIR)/tools/plexudo-host/plexudo-host demo

validate: build
	$(BUILD_DIR)/tools/plexudo-host/plexudo-host validate

# Every example, once per call of every step with that call failing (docs/reliability.md).
SWEEP_SCENARIOS ?= $(filter-out %.fails.yaml,$(wildcard examples/*.yaml))
sweep: build
	$(BUILD_DIR)/tools/plexudo-host/plexudo-host sweep $(SWEEP_SCENARIOS) $(if $(SWEEP_JUNIT),--junit $(SWEEP_JUNIT))

# The libFuzzer targets of tests/fuzz, built with clang under the sanitizers, each run for
# FUZZ_SECONDS (docs/reliability.md).
FUZZ_DIR      ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_PACKAGES := clang libclang-rt-dev
fuzz: deps
	@bash scripts/install-deps.sh $(FUZZ_PACKAGES)
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXUDO_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target plexudo_fuzzers
	bash tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

windows-deps:
	@bash scripts/install-windows-deps.sh $(WIN_PACKAGES)

windows: windows-deps
	@set -e; for arch in $(WIN_ARCHS); do \
	  cmake -S windows -B $(WIN_DIR)/$$arch -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/windows/toolchain-$$arch.cmake \
	        -DCMAKE_BUILD_TYPE=Release; \
	  cmake --build $(WIN_DIR)/$$arch -j $(JOBS); \
	done

# The Windows tests of each architecture (each with its own Wine prefix in its build folder), the
# scenario corpus through the DLL among them, which needs the Linux host as well; then the
# packages' install and removal in a fresh prefix.
test-windows: windows build
	@set -e; for arch in $(WIN_ARCHS); do \
	  PLEXUDO_HOST=$(CURDIR)/$(BUILD_DIR)/tools/plexudo-host/plexudo-host bash windows/tests/run.sh $(WIN_DIR)/$$arch; \
	done
	@$(MAKE) --no-print-directory test-package-windows

# $(DIST_DIR)/Plexudo-VERSION-ARCH.msi for each architecture.
package-windows: windows
	@set -e; for arch in $(WIN_ARCHS); do bash windows/package/build.sh $(WIN_DIR)/$$arch $(DIST_DIR); done

test-package-windows: package-windows
	bash windows/package/test.sh $(WIN_DIR) $(DIST_DIR) $(WIN_ARCHS)

clean:
	rm -rf $(BUILD_DIR) $(SAN_DIR) $(REL_DIR) $(BENCH_DIR) $(WIN_DIR) $(FUZZ_DIR) $(DIST_DIR)
