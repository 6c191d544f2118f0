# The front door: `make run` shows Brantivo at work, `make test` runs every test.
# Both install what is missing on a Debian machine first, each only what it
# needs: `make run` the build's packages, Xvfb and xclip, `make test` all.
# `make` and `make install` install no system packages, as elsewhere: the
# configure step names a missing one, and `make deps` installs them.
# The builds themselves are CMake's presets (CMakePresets.json), which work
# without this file too: `cmake --preset asan && cmake --build --preset asan
# && ctest --preset asan`, and so on.

BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps run-deps test-deps configure build run test test-fuzz test-sanitizers bench windows test-windows test-current-desktops test-fresh-clone install clean

all: build

# The build's packages, on Debian and its derivatives (as root).
deps:
	scripts/install-deps.sh build

run-deps:
	scripts/install-deps.sh run

test-deps:
	scripts/install-deps.sh test

# The tests are built where every package they need is installed
# (BRANTIVO_TESTS=AUTO: configure's status line names any that is missing);
# make test asks for them, and its configure fails without one. A package the
# program's build needs stops the configure, which names it.
configure:
	@echo cmake --preset dev -B $(BUILD) $(TESTS_FLAG) $(CMAKE_FLAGS)
	@cmake --preset dev -B $(BUILD) $(TESTS_FLAG) $(CMAKE_FLAGS) || \
	  { echo "The configure step failed; where a package is missing (named above), 'sudo make deps' installs the build's packages on Debian, and docs/developing.md names them elsewhere." >&2; exit 1; }

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what the run needs: the program, and tone_report, which tells
# which tone was played when the run happens on a private Xvfb.
run: run-deps configure
	cmake --build $(BUILD) --target brantivo tone_report -j $(JOBS)
	scripts/run-demo.sh $(BUILD)

test: TESTS_FLAG = -DBRANTIVO_TESTS=ON
test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-package
	$(MAKE) test-fuzz
	$(MAKE) test-sanitizers

# The fuzz targets, built with clang in their own tree and run for a bounded
# time (FUZZ_SECONDS) from the committed seeds; what they discover stays in
# the build tree.
FUZZ_SECONDS ?= 30
test-fuzz: test-deps
	cmake --preset fuzz -DBRANTIVO_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build --preset fuzz
	ctest --preset fuzz

# The runtime's tests under AddressSanitizer with UndefinedBehaviorSanitizer,
# and under ThreadSanitizer, each in a tree of its own that builds only those
# tests and what they need; the test presets leave out the hundred short runs
# in a row, which repeat the other cases' paths and would take minutes there.
test-sanitizers: test-deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# Every benchmark program (bench/*_bench.cpp, listed in
# bench/CMakeLists.txt), built for speed and run one after another.
bench: test-deps
	cmake --preset bench
	cmake --build --preset bench
	for program in build-bench/bench/*_bench; do $$program || exit 1; done

# Windows: a 64-bit brantivo.exe cross-built with mingw-w64 against static
# freeglut, GLEW and OpenAL Soft, which are built once from Debian's sources
# and kept in $(WIN_DEPS); the exe needs nothing but Windows itself.
# test-windows runs the Windows checks under wine on a private Xvfb.
WIN_BUILD ?= build-win
WIN_DEPS ?= build-win-deps
windows:
	scripts/install-deps.sh windows
	JOBS=$(JOBS) scripts/build-windows-deps.sh $(WIN_DEPS)
	cmake --preset windows -B $(WIN_BUILD) -DBRANTIVO_WIN_DEPS=$(abspath $(WIN_DEPS))/prefix
	cmake --build $(WIN_BUILD) -j $(JOBS)
	@echo "built $(WIN_BUILD)/app/brantivo.exe"

test-windows: windows
	scripts/test-windows.sh $(WIN_BUILD)
	$(MAKE) test-package-windows

# The Wayland compositor tests on the desktops as Debian testing ships them
# today (sway, KWin, mutter, labwc, weston, cage, phoc, and wayfire and
# Hyprland where testing has them: the ext data-control protocol, which
# Debian 12's compositors lack), in a Debian testing root that
# scripts/test-current-desktops.sh makes in $(DESKTOPS_BUILD) and brings up to
# date on later runs. Not part of test: testing changes daily.
DESKTOPS_BUILD ?= build-current-desktops
test-current-desktops:
	JOBS=$(JOBS) scripts/test-current-desktops.sh $(DESKTOPS_BUILD)

# The README's first command as a newcomer types it: the committed HEAD
# cloned afresh, make run and make install, in a minimal Debian 12 root that
# holds only build-essential, cmake, git and GoogleTest (as root; the root is
# kept in /var/cache/brantivo-fresh-clone, or BRANTIVO_FRESH_ROOT, and reset
# before every check). CI runs it after test.
test-fresh-clone:
	scripts/test-fresh-clone.sh

# The releases. The Debian package: the program built in a tree of its own
# with Debian's hardening flags, stripped and packed by CPack with the
# dependencies dpkg-shlibdeps finds in it. The Windows zip: the exe that
# test-windows checks, with the README and the licence; the Windows setup
# (NSIS) installs the same three; the checks' zip holds the Windows checks for
# ctest on a Windows machine. test-package installs the package into a
# throwaway root and runs lintian; test-package-windows looks into the zips,
# runs the checks' zip's ctest under wine, and runs the setup, the installed
# program and the uninstaller under wine in a fresh wine prefix.
PACKAGE_BUILD ?= build-package
.PHONY: package test-package package-arm64 test-arm64 package-windows test-package-windows
package:
	scripts/install-deps.sh package
	eval "$$(dpkg-buildflags --export=sh)" && cmake --preset package -B $(PACKAGE_BUILD)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

test-package: test-deps package
	tests/package/deb_test.sh $(PACKAGE_BUILD)

# The arm64 package (Raspberry Pi OS 64-bit, arm64 Debian and Ubuntu): the
# same build cross-compiled with Debian's aarch64 toolchain against the arm64
# libraries, installed as multiarch packages (cmake/aarch64-linux-gnu.cmake),
# with the arm64 flags of dpkg-buildflags. test-arm64 checks the package and
# runs the arm64 program under qemu-user on Xvfb and on sway, with this
# machine's test tools (the dev build in $(BUILD)), and installs the package
# with apt in an arm64 Debian 12 root (scripts/test-arm64.sh, docs/arm64.md).
ARM64_PACKAGE_BUILD ?= build-package-arm64
package-arm64:
	scripts/install-deps.sh package-arm64
	eval "$$(DEB_HOST_ARCH=arm64 dpkg-buildflags --export=sh)" && cmake --preset package-arm64 -B $(ARM64_PACKAGE_BUILD)
	cmake --build $(ARM64_PACKAGE_BUILD) -j $(JOBS)
	cd $(ARM64_PACKAGE_BUILD) && cpack -G DEB

test-arm64: TESTS_FLAG = -DBRANTIVO_TESTS=ON
test-arm64: test-deps configure
	scripts/install-deps.sh test-arm64
	$(MAKE) package-arm64
	cmake --build $(BUILD) --target app_test clipboard_writer silent_owner tone_report -j $(JOBS)
	scripts/test-arm64.sh $(BUILD) $(ARM64_PACKAGE_BUILD)

package-windows: windows
	cd $(WIN_BUILD) && cpack -G ZIP
	cmake --build $(WIN_BUILD) --target setup windows_checks_zip

test-package-windows: package-windows
	tests/package/zip_test.sh $(WIN_BUILD)
	tests/package/setup_test.sh $(WIN_BUILD)

# Installs the project's files only, honouring PREFIX and DESTDIR.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# (--one-file-system: should a killed test-current-desktops have left its
# mounts in place, the host's /dev, /proc and /sys under them stay untouched.)
clean:
	rm -rf --one-file-system build build-*
