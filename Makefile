# The project's two commands: `make run` and `make test`. Both install what is missing.
.PHONY: run test bench fuzz debug setup tools firmware host clean

# JOBS=N bounds both the build (compile and link jobs) and ctest (tests at once); default: every
# processor of the machine.
JOBS ?= $(shell nproc)
BUILD := cmake --build --parallel $(JOBS)
HOST_TREE := build/host
FW_TREE := build/fw-tree

setup:
	@scripts/setup

# fwimage first: the firmware tree uses it to make TE images, rebase and assemble flash.
tools: setup
	@cmake --preset host >/dev/null
	@$(BUILD) --preset host --target fwimage

firmware: tools
	@cmake --preset firmware >/dev/null
	@$(BUILD) --preset firmware

host: firmware
	@$(BUILD) --preset host

run: firmware
	@scripts/run-qemu

test: host
	@ctest --preset host -j$(JOBS)
	@ctest --preset firmware -j$(JOBS)

# gdb on a boot stopped at the reset vector: make debug [FLASH=path/to/flash.img]
FLASH ?=
debug: firmware
	@scripts/debug-qemu $(FLASH)

bench: host
	@$(BUILD) --preset host --target bench
	@$(HOST_TREE)/bench/decompress_bench
	@$(HOST_TREE)/bench/decompress_bench64
	@$(HOST_TREE)/bench/decoder_guest_bench
	@$(HOST_TREE)/bench/nvram_bench
	@$(HOST_TREE)/bench/sha256_bench
	@scripts/hash-bench
	@scripts/verify-bench

fuzz: host
	@scripts/run-fuzz long

clean:
	rm -rf build
