# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Thin driver over the CMake presets; see README.md and docs/development.md.
# Building and running need only a compiler, CMake and the ALSA headers
# (scripts/install-deps build); the package also needs Debian's packaging tools.
# The tests, and the tools they need, are configured only by `make check` (its
# own preset, the quick ones) and `make test` (-DZAVOTRIN_TESTS=ON: all of them);
# a build directory keeps them from then on.

.PHONY: all run check test windows package windows-package arm64 arm64-package armhf armhf-package \
	release benchmark deps check-deps test-deps windows-deps arm64-deps armhf-deps package-deps \
	arm64-package-deps armhf-package-deps release-deps clean

# CMake's generated makefiles are make's children: without this each of them
# announces every folder it enters.
MAKEFLAGS += --no-print-directory

# Every build, and every preset's tests, use as many jobs as the machine has
# cores, counted where it runs (the presets name no number).
jobs = $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL = $(jobs)
export CTEST_PARALLEL_LEVEL = $(jobs)

# A preset's build and tests, with those jobs of their own, outside the
# jobserver of a make -j above them: CTest from CMake 3.29 on would take one of
# its slots for each test, and make test's lanes hold them all.
own_jobs = env MAKEFLAGS=--no-print-directory

# A build step whose progress (its standard output) is held back and shown only
# if it fails; its warnings and errors, on standard error, show as they come.
quietly = @progress=$$($(1)) || { status=$$?; printf '%s\n' "$$progress"; exit $$status; }

all: deps
	cmake --preset linux
	cmake --build --preset linux

# The listing, and before it nothing but what went wrong.
run: deps
	$(call quietly,cmake --preset linux)
	$(call quietly,cmake --build --preset linux --target zavotrin)
	@./build/linux/zavotrin

# The unit and process tests alone (no QEMU, Wine, packages or clang-tidy),
# in build/linux-check: the quick loop while changing the code.
check: check-deps
	cmake --workflow --preset linux-check

# make test: every preset's tests, each preset's side by side, and two lanes
# of presets at once: linux, whose slow tests mostly wait on the archive or
# one emulated CPU, and the others one after another, which compile
# meanwhile. make's output-sync prints each preset's output whole once it
# ends, its ctest summary and any failure's log together.
test: test-deps
	@$(MAKE) -j2 --output-sync=target test-linux test-windows-x86
test-windows-x86: | test-windows-x64
test-windows-x64: | test-linux-armhf
test-linux-armhf: | test-linux-arm64
test-linux-arm64: | test-linux-fuzz
test-linux-fuzz: | test-linux-sanitize

# PRESET's build and tests; the fuzz preset's configuration holds its one
# test already.
test-%:
	cmake --preset $* $(if $(filter linux-fuzz,$*),,-DZAVOTRIN_TESTS=ON)
	$(own_jobs) cmake --build --preset $*
	$(own_jobs) ctest --preset $*

# build/windows-x64/Zavotrin.exe and build/windows-x86/Zavotrin.exe (32-bit)
windows: windows-deps
	cmake --preset windows-x64
	cmake --build --preset windows-x64 --target zavotrin
	cmake --preset windows-x86
	cmake --build --preset windows-x86 --target zavotrin

# The Debian source package and build/linux/packages/zavotrin_<version>_<architecture>.deb,
# built by dpkg-buildpackage (scripts/debian-package).
package: package-deps
	./scripts/debian-package build/linux/packages

# build/windows-x64/packages/Zavotrin-<version>-win64.zip and
# build/windows-x86/packages/Zavotrin-<version>-win32.zip
windows-package: windows
	cd build/windows-x64 && cpack
	cd build/windows-x86 && cpack

# build/linux-arm64/zavotrin (64-bit ARM) and build/linux-armhf/zavotrin
# (32-bit ARMv7), for a Raspberry Pi and other ARM boards
arm64 armhf: %: %-deps
	cmake --preset linux-$@
	cmake --build --preset linux-$@ --target zavotrin

# build/linux-<arch>/packages/zavotrin_<version>_<arch>.deb, cross-built by dpkg-buildpackage
arm64-package armhf-package: %-package: %-package-deps
	./scripts/debian-package --host-arch $* build/linux-$*/packages

# Every release artifact in dist/VERSION/, each built in a clean Debian 12
# tree, with SHA256SUMS, as the user who runs it; see docs/releases.md.
release: release-deps
	./release/release

# Figures only, no verdict: see docs/benchmark.md.
benchmark:
	./scripts/benchmark

deps:
	@./scripts/install-deps build

check-deps:
	./scripts/install-deps build check

test-deps:
	./scripts/install-deps build package test windows arm64 armhf release sign

windows-deps:
	./scripts/install-deps build windows

arm64-deps armhf-deps: %-deps:
	./scripts/install-deps build $*

package-deps:
	./scripts/install-deps build package check

arm64-package-deps armhf-package-deps: %-package-deps:
	./scripts/install-deps build package $*

# Only what makes the trees, reads the changelog, writes the bill of
# materials and signs: every build runs in a clean tree of its own.
release-deps:
	./scripts/install-deps package release sign

clean:
	rm -rf build
