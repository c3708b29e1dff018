# Thin driver over the CMake presets; see README.md.

.PHONY: all run test deps clean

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

deps:
	./scripts/install-deps

clean:
	rm -rf build
