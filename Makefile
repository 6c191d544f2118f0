# The front door: `make run` shows Brantivo at work, `make test` runs every test.
# Both install what is missing on a Debian machine first.

BUILD ?= build
JOBS ?= 2
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps test-deps build run test test-fuzz bench install clean

all: build

deps:
	scripts/install-deps.sh build

test-deps:
	scripts/install-deps.sh test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTIVO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Without a display the run happens on a private Xvfb, which needs the test tools.
run: test-deps build
	scripts/run-demo.sh $(BUILD)

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-fuzz

# The fuzz targets, built with clang in their own tree and run for a bounded
# time from the committed seeds; what they discover stays in the build tree.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
test-fuzz: test-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRANTIVO_WERROR=ON -DBRANTIVO_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target scan_fuzz -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus/scan
	$(FUZZ_BUILD)/tests/scan/scan_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ \
	  -dict=tests/scan/fuzz/scan.dict $(FUZZ_BUILD)/corpus/scan tests/scan/fuzz/corpus

# Every Google Benchmark program (bench/*_bench.cpp, listed in
# bench/CMakeLists.txt), built for speed and run one after another.
BENCH_BUILD ?= build-bench
bench: test-deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBRANTIVO_WERROR=ON -DBRANTIVO_BENCHMARKS=ON -DBRANTIVO_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target benchmarks -j $(JOBS)
	for program in $(BENCH_BUILD)/bench/*_bench; do $$program || exit 1; done

# Honours PREFIX and DESTDIR.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-*
