# make run   install what is missing, build, start the program (under Xvfb when there is no display)
# make test  install what is missing, build, run every test
# make fuzz  build the fuzz targets with clang and run each for FUZZ_SECONDS (make test builds them)
# make bench install what is missing (with the benchmarks' reference programs), build, run every
#            benchmark: the Google Benchmark programs, then bench/startup (needs root)
BUILD_DIR ?= build
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
FUZZ_TARGETS := $(patsubst tests/fuzz/%.cpp,fuzz_%,$(wildcard tests/fuzz/*_fuzz.cpp))

.PHONY: all deps configure build test run bench fuzz fuzz-build clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build fuzz-build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The fuzz targets need clang and an instrumented shell core: a build tree of their own.
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZIRU_BUILD_FUZZERS=ON -DZIRU_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	@set -e; for target in $(FUZZ_TARGETS); do \
	  corpus=$(FUZZ_DIR)/corpus/$$target; mkdir -p $$corpus; echo "== $$target"; \
	  $(FUZZ_DIR)/tests/fuzz/$$target $$corpus -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1; \
	done

# The start-up benchmark exits 77 where the machine cannot run it (no root); that is not a failure.
bench: build
	scripts/install-deps --bench
	@set -e; for b in $(BUILD_DIR)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; \
	done
	@echo "== bench/startup"; status=0; \
	/usr/bin/python3 bench/startup/startup_bench.py --binary $(BUILD_DIR)/src/ziru-desktop || status=$$?; \
	[ $$status -eq 0 ] || [ $$status -eq 77 ]
	@echo "== bench/faults"; status=0; \
	/usr/bin/python3 bench/faults/flood_bench.py --binary $(BUILD_DIR)/src/ziru-desktop || status=$$?; \
	[ $$status -eq 0 ] || [ $$status -eq 77 ]

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/src/ziru-desktop; \
	else \
	  xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/src/ziru-desktop; \
	fi

clean:
	rm -rf $(BUILD_DIR)
