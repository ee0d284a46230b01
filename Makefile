# make run    install what is missing, build, start morvalink
# make test   install what is missing, build, run every test headless
# make stress build, then run the sanitised suites 50 times each (stops at the first failure) and
#             the bus searches and reads under every fault on every answer and every change point
# make bench  build the benchmarks alone and run them (optimised build)
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)

.PHONY: all deps build run test stress bench clean

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Fast >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# make run DEMO=<configuration> ARGS=<switches>: which simulated set-up, and
# further switches (ARGS=/Intern starts in service mode). The default holds a
# module of every kind that has a dialog.
DEMO_DEFAULT = tests/data/moduledlgs/demo.vdr
DEMO ?= $(DEMO_DEFAULT)
ARGS ?=
DEMO_COPY = $(BUILD)/$(if $(filter $(DEMO_DEFAULT),$(DEMO)),demo.vdr,demo_$(subst /,_,$(DEMO)))

# The program saves into the copy; a newer set-up in the tree replaces it.
$(DEMO_COPY): $(DEMO)
	@mkdir -p $(BUILD)
	cp $(DEMO) $(DEMO_COPY)

# The demo's own RSA key pair for the logger's WLAN keys and file-server
# passwords, made once per build folder (never a key kept in the repository).
$(BUILD)/public.key:
	@mkdir -p $(BUILD)
	cd $(BUILD) && umask 077 && openssl genrsa -out demo-key.pem 2048 2>/dev/null && \
	openssl pkcs8 -topk8 -nocrypt -in demo-key.pem -outform DER | xxd -p > pirvat.key && \
	openssl rsa -in demo-key.pem -pubout -outform DER 2>/dev/null | xxd -p > public.key.tmp && \
	rm -f demo-key.pem && mv public.key.tmp public.key

# Runs in the build folder: the key files and CCP_Protokoll.log are read and
# written in the working folder.
run: build $(DEMO_COPY) $(BUILD)/public.key
	@# Exit code 2 is an ordinary end without saving, not a failure.
	cd $(BUILD) && MORVALINK_CAN=vectorxl:sim=$(abspath $(DEMO)) ./bin/morvalink $(ARGS) -i $(notdir $(DEMO_COPY)); \
	code=$$?; test $$code -eq 0 -o $$code -eq 2

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Races and memory faults show only now and then: one green run proves little.
stress: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --repeat until-fail:50 --stop-on-failure \
		-R '^(tsan|bus_rx_tsan|bus_modulebus_asan)$$' -j $(JOBS)
	@# The bus searches and reads under every fault on every answer, and with a module that
	@# changes before every answer (make test runs one of each kind and a sample of the changes).
	cd $(BUILD) && MORVALINK_EXHAUSTIVE_FAULTS=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -R '^bus_garble(search|_[0-9]+)$$'

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVALINK_TSAN=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
