# BearSSL: the hashes (SHA-1, SHA-256, SHA-384, SHA-512) and RSA PKCS#1 v1.5 verification of
# the security modules. Its source is Debian's source package, fetched at configure time into
# build/deps/ (scripts/fetch-debian-source: private apt lists, version and SHA-256 pinned
# here); only the files below are compiled, never copied into the tree.
#
# Targets (link them; they carry their include directories):
#   bearssl_ia32  firmware tree: static library for i686-pc-windows-msvc PEIMs
#   bearssl_x64   firmware tree: static library for the x86_64-pc-windows-msvc DXE stand-in
#   bearssl_host  host tree: the same files built -m32 for host tests and the simulated TPM
# Include <bearssl_hash.h> / <bearssl_rsa.h>. The firmware libraries take their mem*
# functions from security/bearssl/ (string.h and the mem_*.cpp routines); the library goes
# only into images that link it, never into the core.
set(BEARSSL_VERSION 0.6+dfsg.1-3)
set(BEARSSL_PINS
  bearssl_0.6+dfsg.1-3.dsc=9bd17e07fc9824b0223dcb4ba14adac17981a4d8f1d63b6655819fe8f2ed98d1
  bearssl_0.6+dfsg.1.orig.tar.xz=102a625bd8f6155260867a50c508df8d8c3f796985dd744df1a68e5cd1a79004
  bearssl_0.6+dfsg.1-3.debian.tar.xz=051264300dffd810e7ea08f8210d3f9f61773dcd322086c0cbd02bee8d1f73df)
set(PEI_DEPS ${PEI_OUT}/deps)
set(BEARSSL_DIR ${PEI_DEPS}/bearssl-${BEARSSL_VERSION})

# Both trees configure one after the other, but a lock keeps two fetches from meeting.
file(MAKE_DIRECTORY ${PEI_DEPS})
file(LOCK ${PEI_DEPS}/bearssl.lock GUARD FILE TIMEOUT 600)
execute_process(
  COMMAND ${PEI_ROOT}/scripts/fetch-debian-source bearssl ${BEARSSL_VERSION} ${PEI_DEPS} ${BEARSSL_PINS}
  RESULT_VARIABLE bearssl_fetch_rc)
file(LOCK ${PEI_DEPS}/bearssl.lock RELEASE)
if(NOT bearssl_fetch_rc EQUAL 0)
  message(FATAL_ERROR "BearSSL ${BEARSSL_VERSION} could not be fetched from Debian's archive "
    "(see the line above). The firmware's hashes and signature checks are built from it; "
    "the build needs the network once, after which build/deps/ keeps the checked source.")
endif()

set(bearssl_files
  hash/sha1.c hash/sha2small.c hash/sha2big.c
  codec/ccopy.c codec/dec32be.c codec/enc32be.c codec/dec64be.c codec/enc64be.c
  int/i31_add.c int/i31_bitlen.c int/i31_decmod.c int/i31_decode.c int/i31_decred.c
  int/i31_encode.c int/i31_fmont.c int/i31_iszero.c int/i31_modpow.c int/i31_modpow2.c
  int/i31_montmul.c int/i31_mulacc.c int/i31_muladd.c int/i31_ninv31.c int/i31_reduce.c
  int/i31_rshift.c int/i31_sub.c int/i31_tmont.c int/i32_div32.c
  rsa/rsa_i31_pub.c rsa/rsa_i31_pkcs1_vrfy.c rsa/rsa_pkcs1_sig_unpad.c)
list(TRANSFORM bearssl_files PREPEND ${BEARSSL_DIR}/src/)
# The RSA step spends nearly all its time in the Montgomery multiplication and the few
# routines around it: those files alone are built for speed (-O3; measured in the guest,
# 4.83 M instructions per RSA-2048 verification at -Os, 4.62 M this way, 416 bytes more
# code). The hashes stay at -Os: -O2 and -O3 gave them nothing (63.4-63.6 per byte).
set(bearssl_fast int/i31_montmul.c int/i31_sub.c int/i31_muladd.c int/i32_div32.c)
list(TRANSFORM bearssl_fast PREPEND ${BEARSSL_DIR}/src/)
set_source_files_properties(${bearssl_fast} PROPERTIES COMPILE_OPTIONS -O3)
# No processor extensions (firmware keeps to general registers) and no OS services.
set(BEARSSL_DEFINES BR_AES_X86NI=0 BR_SSE2=0 BR_POWER8=0 BR_RDRAND=0 BR_USE_URANDOM=0
  BR_USE_WIN32_RAND=0 BR_USE_UNIX_TIME=0 BR_USE_WIN32_TIME=0 BR_INT128=0 BR_UMUL128=0)

# bearssl_add(NAME TRIPLE|host)
function(bearssl_add name triple)
  if(triple STREQUAL "host")
    add_library(${name} STATIC ${bearssl_files})
    target_compile_options(${name} PRIVATE -m32 -O2 -Wall -Wextra)
  else()
    # The C side of the firmware flags: the same code generation, no C++ options.
    add_library(${name} STATIC ${bearssl_files}
      ${PEI_ROOT}/security/bearssl/mem_copy.cpp ${PEI_ROOT}/security/bearssl/mem_fill.cpp
      ${PEI_ROOT}/security/bearssl/mem_move.cpp ${PEI_ROOT}/security/bearssl/mem_compare.cpp)
    target_compile_options(${name} PRIVATE --target=${triple} -ffreestanding -mno-stack-arg-probe
      -mgeneral-regs-only -fno-zero-initialized-in-bss -ffunction-sections -fdata-sections -Os
      -gdwarf-4 -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-std=c++20 -fno-exceptions -fno-rtti -Wall -Wextra -Werror>)
    target_include_directories(${name} SYSTEM BEFORE PUBLIC ${PEI_ROOT}/security/bearssl)
    target_include_directories(${name} PRIVATE ${PEI_ROOT}/include ${PEI_ROOT})
  endif()
  target_compile_definitions(${name} PRIVATE ${BEARSSL_DEFINES})
  target_include_directories(${name} SYSTEM PUBLIC ${BEARSSL_DIR}/inc)
  target_include_directories(${name} PRIVATE ${BEARSSL_DIR}/src)
endfunction()
