# The two commands that matter: `make run` and `make test`. Everything installs itself first.
SHELL := /bin/bash
BUILD := build
JOBS ?= 2
CMAKE_FLAGS ?=

UI_SOURCES := $(shell find ui/src ui/static ui/vite -type f 2>/dev/null) ui/package.json ui/svelte.config.js ui/vite.config.ts

.PHONY: all run test bench install uninstall package release package-test clean bootstrap build host ui server art fuzz release-next check format

all: build

bootstrap:
	@scripts/bootstrap

# Our own artwork, generated from a seed whenever the generator changes, then copied into the web
# UI's static files (build/art/host holds what the host compiles in). The region table lives with
# the web UI, which reads it too; the generator draws the masks from it.
ART_STAMP := $(BUILD)/art/.generated
REGION_TABLE := ui/src/lib/core/regions.json
$(ART_STAMP): $(shell find tools/artgen -type f 2>/dev/null) $(REGION_TABLE) | $(BUILD)/CMakeCache.txt
	@echo "Generating the artwork"
	@cmake --build $(BUILD) --target korvane-artgen -j $(JOBS) -- --no-print-directory >/dev/null
	@rm -rf $(BUILD)/art/web $(BUILD)/art/host
	@$(BUILD)/tools/artgen/korvane-artgen --web-out $(BUILD)/art/web --host-out $(BUILD)/art/host --quiet
	@cp -r $(BUILD)/art/web/. ui/static/
	@touch $@

art: $(ART_STAMP)

# The web UI's build output, which the host compiles into its asset table.
ui/build/index.html: $(UI_SOURCES) $(ART_STAMP) | bootstrap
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

# The static checks alone (layout, types, lint: the first stage of `make test`), and the formatter
# that rewrites the tree to the layout the first of them wants.
check: bootstrap
	@scripts/check

format: bootstrap
	@scripts/format

# A signed "next version" of the program in the development server's releases folder, so that a
# running client (`make run`) finds it and updates itself. Built in a tree of its own with the same
# web UI, the same notification clip and the same update key; only the version differs. The tree is
# $(BUILD)/next, so `make clean` removes it with the rest.
NEXT_VERSION ?= 0.4.1
NEXT_BUILD := $(BUILD)/next
release-next: host
	@cmake -S . -B $(NEXT_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TESTS=OFF \
	  -DKORVANE_BUILD_ARTGEN=OFF -DKORVANE_NOTIFICATION_CLIP=$(CURDIR)/$(BUILD)/art/host/notification.mp3 \
	  -DKORVANE_ICON_DIR=$(CURDIR)/$(BUILD)/art/host/icons \
	  -DKORVANE_VERSION=$(NEXT_VERSION) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(NEXT_BUILD) --target korvane-fraktionen-app -j $(JOBS) -- --no-print-directory
	@scripts/release-artifact --version $(NEXT_VERSION) $(NEXT_BUILD)/host/korvane-fraktionen-app

server: bootstrap
	KORVANE_SIMULATOR=$${KORVANE_SIMULATOR:-1} npm --prefix server start

install: build
	@scripts/install

# Removes what `make install` installed into the same PREFIX (its manifest lists it).
uninstall:
	@scripts/uninstall

# The Debian package, built in release mode in build/release (KORVANE_UPDATE_PUBKEY is required);
# the web UI of `make ui` is reused unless one of its settings is given.
package: ui
	@scripts/package

# One version for users: the package, the signed self-update artifact and its feed entry, in
# build/release-out/<version>. KORVANE_RELEASE_KEY names the release key's minisign secret key.
release: ui
	@scripts/release

# Builds the package with a throw-away release key, installs it into this machine, runs the
# installed program under Xvfb and removes the package again (also part of `make test`).
package-test: build
	@flock /tmp/korvane-desktop-e2e.lock node --test host/tests/e2e/package.test.mjs

clean:
	rm -rf $(BUILD) ui/build ui/.svelte-kit
