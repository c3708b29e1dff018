# Thin driver over the CMake presets; see README.md.

.PHONY: all run test windows package windows-package benchmark deps clean

all: deps
	cmake --preset linux
	cmake --build --preset linux

run: deps
	cmake --preset linux
	cmake --build --preset linux --target zavotrin
	./build/linux/zavotrin

test: deps
	cmake --preset linux
	cmake --build --preset linux
	ctest --preset linux
	cmake --preset linux-sanitize
	cmake --build --preset linux-sanitize
	ctest --preset linux-sanitize
	cmake --preset linux-fuzz
	cmake --build --preset linux-fuzz
	ctest --preset linux-fuzz
	cmake --preset windows-x64
	cmake --build --preset windows-x64
	ctest --preset windows-x64

# build/windows-x64/Zavotrin.exe
windows: deps
	cmake --preset windows-x64
	cmake --build --preset windows-x64 --target zavotrin

# build/linux/packages/zavotrin_<version>_amd64.deb
package: all
	cd build/linux && cpack

# build/windows-x64/packages/Zavotrin-<version>-win64.zip
windows-package: windows
	cd build/windows-x64 && cpack

# Figures only, no verdict: see docs/benchmark.md.
benchmark:
	./scripts/benchmark

deps:
	./scripts/install-deps build test windows arm64

clean:
	rm -rf build
