# The two commands of the README: `make run` and `make check`.
.PHONY: run check deps build bench

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j $$(nproc)

run: build
	@bash scripts/run.sh

check: deps
	@bash scripts/check.sh

bench: build
	@bash scripts/bench.sh
