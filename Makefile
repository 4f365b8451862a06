# make run     install what is missing, build, start the program (under Xvfb when there is no display)
# make test    install what is missing, build, run every test; warnings are errors in its builds,
#              and it builds the Release configuration of the package as well
# make install install the program (PREFIX, default /usr/local; DESTDIR for a staging folder)
# make package build the Debian package in $(RELEASE_DIR) (Release, installs into /usr)
# make fuzz    build the fuzz targets with clang and run each for FUZZ_SECONDS (make test runs
#              each for FUZZ_RUNS inputs, from its seeds in tests/fuzz/corpus/)
# make unit-sanitized  build and run the unit tests under AddressSanitizer and UBSan (make test does)
# make bench   install what is missing (with the benchmarks' reference programs), build, run every
#              benchmark: the Google Benchmark programs, then bench/startup's start-up and
#              working day (both need root)
BUILD_DIR ?= build
FUZZ_DIR ?= build-fuzz
RELEASE_DIR ?= build-release
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 20000
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
JOBS ?= $(shell nproc)
FUZZ_TARGETS := $(patsubst tests/fuzz/%.cpp,fuzz_%,$(wildcard tests/fuzz/*_fuzz.cpp))

.PHONY: all deps configure build test run install release-build package bench fuzz fuzz-build fuzz-runs unit-sanitized clean

# Warnings fail the builds of make test (CI); other builds keep what their folder has (a fresh
# folder: warnings only).
test: WERROR = ON
WERROR_FLAG = $(if $(WERROR),-DZIRU_WERROR=$(WERROR))

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build fuzz-runs unit-sanitized release-build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The configuration packagers use, in a folder of its own: the program only, no tests or
# benchmarks.
release-build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DZIRU_BUILD_TESTS=OFF -DZIRU_BUILD_BENCH=OFF $(WERROR_FLAG)
	cmake --build $(RELEASE_DIR) -j $(JOBS)

package: release-build
	cd $(RELEASE_DIR) && cpack

# The fuzz targets need clang and an instrumented shell core: a build tree of their own.
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZIRU_BUILD_FUZZERS=ON -DZIRU_BUILD_BENCH=OFF \
	  $(WERROR_FLAG)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	@set -e; for target in $(FUZZ_TARGETS); do \
	  corpus=$(FUZZ_DIR)/corpus/$$target; mkdir -p $$corpus; echo "== $$target"; \
	  $(FUZZ_DIR)/tests/fuzz/$$target $$corpus tests/fuzz/corpus/$${target#fuzz_} \
	    -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1; \
	done

# A bounded number of inputs per target, so that a run costs the same each time; new inputs go to
# the build tree, never into the checked-in seeds (the first corpus folder is the one written).
fuzz-runs: fuzz-build
	@set -e; for target in $(FUZZ_TARGETS); do \
	  corpus=$(FUZZ_DIR)/corpus-runs/$$target; rm -rf $$corpus; mkdir -p $$corpus; \
	  echo "== $$target: $(FUZZ_RUNS) runs"; \
	  log=$(FUZZ_DIR)/$$target.log; \
	  if $(FUZZ_DIR)/tests/fuzz/$$target $$corpus tests/fuzz/corpus/$${target#fuzz_} \
	       -runs=$(FUZZ_RUNS) -artifact_prefix=$(FUZZ_DIR)/ -print_final_stats=1 >$$log 2>&1; then \
	    grep -E '^(Done|stat::number_of_executed_units)' $$log; \
	  else tail -n 40 $$log; echo "FAIL: $$target (log: $$log)"; exit 1; fi; \
	done

# The unit tests only (the program itself is checked end to end in the main tree), instrumented.
unit-sanitized: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZIRU_BUILD_BENCH=OFF \
	  -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target unit-tests
	@# No leak check: every test's application is kept alive by its windows' handlers, which
	@# hold it (the program's lives until the process ends), so each test would report it.
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) -L unit --output-on-failure -j $(JOBS)

# The start-up benchmark exits 77 where the machine cannot run it (no root); that is not a failure.
bench: build
	scripts/install-deps --bench
	@set -e; for b in $(BUILD_DIR)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; \
	done
	@echo "== bench/startup"; status=0; \
	/usr/bin/python3 bench/startup/startup_bench.py --binary $(BUILD_DIR)/src/ziru-desktop || status=$$?; \
	[ $$status -eq 0 ] || [ $$status -eq 77 ]
	@echo "== bench/startup/working_day"; status=0; \
	/usr/bin/python3 bench/startup/working_day.py --binary $(BUILD_DIR)/src/ziru-desktop || status=$$?; \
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
	rm -rf $(BUILD_DIR) $(RELEASE_DIR)
