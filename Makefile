# Thin wrapper over CMake. `make run` and `make test` do all set-up on a fresh Debian 12 machine.
BUILD      ?= build
SAN_BUILD  ?= build-san
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local

.PHONY: all deps build run test test-san bench fuzz format clean install package

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DMORLITH_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

# Only the viewer and what it links, with only the packages it needs.
run:
	@./scripts/install-deps.sh --run
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target morlith
	@./scripts/run-viewer.sh $(BUILD)

test: build test-san
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The parser suites again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMORLITH_SANITIZE=ON -DMORLITH_TESTS=ON -DMORLITH_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(SAN_BUILD) -j $(JOBS) --target morlith-parser-suites
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L parser

# Installs the programs, the sample content and the desktop integration under PREFIX.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package: $(BUILD)/morlith_VERSION_amd64.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The peers are installed first and CMake runs again, so that it finds them on a fresh machine.
bench: deps
	@./scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORLITH_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	@./scripts/run-benchmarks.sh $(BUILD)

# libFuzzer targets, built with clang into build-fuzz/.
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORLITH_FUZZ=ON -DMORLITH_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target morlith-fuzzers

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz
