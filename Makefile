# make run   install what is missing, build, start the program (under Xvfb when there is no display)
# make test  install what is missing, build, run every test
# make bench install what is missing (with the benchmarks' reference programs), build, run every
#            benchmark: the Google Benchmark programs, then bench/startup (needs root)
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run bench clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The start-up benchmark exits 77 where the machine cannot run it (no root); that is not a failure.
bench: build
	scripts/install-deps --bench
	@set -e; for b in $(BUILD_DIR)/bench/bench_*; do \
	  [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; \
	done
	@echo "== bench/startup"; status=0; \
	/usr/bin/python3 bench/startup/startup_bench.py --binary $(BUILD_DIR)/src/ziru-desktop || status=$$?; \
	[ $$status -eq 0 ] || [ $$status -eq 77 ]

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/src/ziru-desktop; \
	else \
	  xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/src/ziru-desktop; \
	fi

clean:
	rm -rf $(BUILD_DIR)
