# The two commands that matter: `make run` and `make test`. Everything installs itself first.
SHELL := /bin/bash
BUILD := build
JOBS ?= 2
CMAKE_FLAGS ?=

UI_SOURCES := $(shell find ui/src ui/static -type f 2>/dev/null) ui/package.json ui/svelte.config.js ui/vite.config.ts

.PHONY: all run test bench install clean bootstrap build host ui server art fuzz

all: build

bootstrap:
	@scripts/bootstrap

# The web UI's build output, which the host compiles into its asset table.
ui/build/index.html: $(UI_SOURCES) | bootstrap
	@echo "Building the web UI"
	@cd ui && npx vite build --logLevel error
	@touch $@

ui: ui/build/index.html

$(BUILD)/CMakeCache.txt: | bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

host: ui/build/index.html $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

build: host

run: build
	@scripts/run

test: build
	@scripts/test

bench: build
	@scripts/bench

server: bootstrap
	npm --prefix server start

install: build
	@scripts/install

clean:
	rm -rf $(BUILD) ui/build ui/.svelte-kit
