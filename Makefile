# The two commands a newcomer needs:
#   make run    installs what is missing, builds, starts the window
#   make test   installs what is missing, builds, runs every test
# (plain and under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the Windows build under Wine).

# The build folders; their settings are the presets' of CMakePresets.json
# (cmake --preset NAME), which an editor or IDE finds there too.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
BENCH_BUILD ?= build-release
# Debian names the driver after its LLVM version; take whichever is there.
RUN_CLANG_TIDY ?= $(firstword $(shell command -v run-clang-tidy run-clang-tidy-14 2>/dev/null) run-clang-tidy)
WINDOWS_BUILD ?= build-windows
WINDOWS_CMAKE_ARGS ?=

.PHONY: all build deps deps-all test test-plain test-asan tidy format-check shellcheck run install package bench fuzz windows test-windows clean

all: build

# What the Linux build needs (deps), and that with what every test and the
# Windows build need (deps-all): make and make run install only the first.
deps:
	@scripts/install-deps.sh build

deps-all:
	@scripts/install-deps.sh all

$(BUILD)/build.ninja: | deps
	cmake --preset default -B $(BUILD) $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja: | deps-all
	cmake --preset asan -B $(ASAN_BUILD) $(CMAKE_ARGS)

# Each suite ends with a line per skipped test that says why it skipped.
test-plain: deps-all build
	status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	  --output-junit ctest-results.xml || status=$$?; \
	  python3 scripts/skip_reasons.py $(BUILD)/ctest-results.xml; exit $$status

test-asan: deps-all $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	status=0; ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) \
	  --output-junit ctest-results.xml || status=$$?; \
	  python3 scripts/skip_reasons.py $(ASAN_BUILD)/ctest-results.xml; exit $$status

# clang-tidy over the engine and the commands, with the checks of .clang-tidy.
tidy: deps-all build
	$(RUN_CLANG_TIDY) -quiet -p $(BUILD) -j $(JOBS) '/(storage|conversion|cli|main)/[^/]*\.cpp$$' > $(BUILD)/tidy.log 2>&1 \
	  || { grep -E 'error:|warning:' $(BUILD)/tidy.log | grep -v 'warnings generated'; exit 1; }
	@echo "clang-tidy: clean"

# The sources as clang-format lays them out with .clang-format (tables
# that read as tables say so with "clang-format off").
FORMAT_SOURCES = $(shell find storage conversion cli main testing bench fuzz examples \( -name '*.cpp' -o -name '*.h' \) -print)
format-check: deps-all
	@clang-format --dry-run --Werror $(FORMAT_SOURCES)
	@echo "clang-format: clean"

# Every shell script of the project, as shellcheck sees it at warning level.
SHELL_SCRIPTS = $(shell find scripts testing main cli fuzz packaging .ci -type f \( -name '*.sh' -o -name run \) -print) debian/tests/installed-programs
shellcheck: deps-all
	@shellcheck -x -S warning $(SHELL_SCRIPTS)
	@echo "shellcheck: clean"

# The Windows programs and tests, cross-built with MinGW-w64 into
# $(WINDOWS_BUILD)/, and its tests run under Wine as an ordinary user.
$(WINDOWS_BUILD)/build.ninja: | deps-all
	cmake --preset windows -B $(WINDOWS_BUILD) $(WINDOWS_CMAKE_ARGS)

windows: deps-all $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows suite under Wine, then the Linux and the Windows build on the
# same collections.
test-windows: windows build
	ZELVO_LINUX_BUILD=$(BUILD) scripts/test-windows.sh $(WINDOWS_BUILD) -j $(JOBS)

# The portable download for Windows: $(WINDOWS_BUILD)/zelvo-convertor-VERSION-windows-x64.zip
# with the two programs, the README and the licence as text, and the sample
# collection; make test-windows unpacks it and runs it under Wine.
.PHONY: windows-package
windows-package: windows windows-installer
	cmake --build $(WINDOWS_BUILD) --target zelvo-windows-package

# The installer for Windows, made with nsis:
# $(WINDOWS_BUILD)/zelvo-convertor-VERSION-setup.exe installs the window and
# the two commands for all users or for one, with a Start-menu shortcut and
# an uninstaller; make test-windows installs, runs and uninstalls it under Wine.
.PHONY: windows-installer
windows-installer: windows
	cmake --build $(WINDOWS_BUILD) --target zelvo-installer

test: format-check shellcheck tidy test-asan test-plain test-windows

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ "$$QT_QPA_PLATFORM" != offscreen ]; then \
	  echo "No display to show the window on: try 'xvfb-run make run', or convert without a window: $(BUILD)/bin/zelvo-convert PATH"; \
	  exit 1; \
	fi
	$(BUILD)/bin/zelvo-convertor

# Installs the programs, the desktop entry, the icon and the man pages:
#   make install PREFIX=/usr DESTDIR=/tmp/stage
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages in $(BUILD)/package/: the source package and, built
# through debian/ with dpkg-buildpackage, zelvo-convertor and its -dbgsym,
# all checked by lintian at its pedantic level (an error or a warning
# fails).
package: deps-all
	packaging/build-deb.sh . $(BUILD)/package $(JOBS)

# The package of make package installed, run and purged in a clean Debian 12
# chroot by piuparts (root or sudo, and Debian's mirror, are needed).
.PHONY: package-check
package-check: package
	packaging/piuparts.sh $(BUILD)/package

# Two builds of the same sources from two folders ship the same bytes: the
# Debian packages, the Windows programs, zip and installer.
.PHONY: reproducible
reproducible: deps-all
	packaging/reproducible_test.sh . $(BUILD)/reproducible $(JOBS)

# The benchmark against the floor of the engine's OS calls, in Release, the
# window against the engine, and then the Windows build's command against
# its floor under Wine (bench-windows); see bench/README.md for how to read
# their output.  Each runs whatever the one before found; the status is the
# worst of theirs.
bench: deps-all windows
	cmake --preset release -B $(BENCH_BUILD) $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target zelvo-bench zelvo-window-bench
	@worst=0; \
	for run in $(BENCH_BUILD)/bin/zelvo-bench $(BENCH_BUILD)/bin/zelvo-window-bench '$(BENCH_WINDOWS)'; do \
	  echo "$$run"; status=0; $$run || status=$$?; \
	  [ "$$status" -le "$$worst" ] || worst=$$status; \
	done; \
	exit "$$worst"

# The Windows build's zelvo-convert.exe against zelvo-floor.exe, which makes
# the same OS calls and nothing else, under Wine.
BENCH_WINDOWS = scripts/bench-windows.sh $(WINDOWS_BUILD)
.PHONY: bench-windows
bench-windows: windows
	$(BENCH_WINDOWS)

# The fuzzer on the conversion's input files, built with clang, for
# FUZZ_SECONDS (60 unless given).
fuzz: deps-all
	FUZZ_SECONDS=$${FUZZ_SECONDS:-60} fuzz/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) build-fuzz
