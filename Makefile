# make run   install what is missing, build, start the program (under Xvfb when there is no display)
# make test  install what is missing, build, run every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/src/ziru-desktop; \
	else \
	  xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/src/ziru-desktop; \
	fi

clean:
	rm -rf $(BUILD_DIR)
