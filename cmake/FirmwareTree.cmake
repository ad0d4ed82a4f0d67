# The firmware tree: clang cross builds linked by lld-link into PE32/PE32+ images.
find_program(LLD_LINK lld-link REQUIRED)
find_program(LLVM_READOBJ llvm-readobj REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/FirmwareFlags.cmake)
set(PEI_FW_FLAGS ${PEI_FW_CODE_FLAGS} -gdwarf-4 -mllvm -dwarf-linkage-names=Abstract)
# DWARF for gdb; it never changes the code. Linkage names only on abstract functions, so gdb
# names functions by their source names rather than by MSVC-mangled ones.

include(${CMAKE_CURRENT_LIST_DIR}/BearSSL.cmake)
bearssl_add(bearssl_ia32 i686-pc-windows-msvc)
bearssl_add(bearssl_x64 x86_64-pc-windows-msvc)

# pei_add_image(NAME ENTRY <symbol> MACHINE <x86|x64> [XIP] [SUBSYSTEM <name>] SOURCES ...
#               [LIBS <static library target>...])
# Builds ${PEI_FW_OUT}/NAME.efi. XIP images run from flash and may not carry writable data.
# LIBS (e.g. bearssl_ia32, see BearSSL.cmake) are linked after the objects, only the members
# the image uses; their include directories apply to the sources.
# The same objects linked with their DWARF give ${PEI_FW_OUT}/debug/NAME.efi, the symbol file
# gdb loads; its sections hold the same code at other RVAs, so the debugger maps each
# section to where the image's own section runs.
function(pei_add_image name)
  cmake_parse_arguments(A "XIP" "ENTRY;MACHINE;SUBSYSTEM" "SOURCES;INCLUDES;LIBS" ${ARGN})
  if(NOT A_SUBSYSTEM)
    set(A_SUBSYSTEM efi_boot_service_driver)
  endif()
  if(A_MACHINE STREQUAL "x64")
    set(triple x86_64-pc-windows-msvc)
  else()
    set(triple i686-pc-windows-msvc)
  endif()
  add_library(${name}_obj OBJECT ${A_SOURCES})
  target_compile_options(${name}_obj PRIVATE --target=${triple} ${PEI_FW_FLAGS})
  target_include_directories(${name}_obj PRIVATE ${PEI_ROOT}/include ${PEI_ROOT} ${A_INCLUDES})
  set(libs "")
  foreach(l ${A_LIBS})
    target_link_libraries(${name}_obj PRIVATE ${l})
    list(APPEND libs $<TARGET_FILE:${l}>)
  endforeach()
  set(out ${PEI_FW_OUT}/${name}.efi)
  set(xip_flag "")
  if(A_XIP)
    set(xip_flag xip)
  endif()
  set(link_flags /nologo /nodefaultlib /entry:${A_ENTRY} /driver /align:32 /filealign:32
      /subsystem:${A_SUBSYSTEM} /machine:${A_MACHINE} /timestamp:0 /fixed:no /opt:ref)
  # The linker map (debug/NAME.map) lists every function and table with its size.
  add_custom_command(OUTPUT ${out} ${PEI_FW_OUT}/debug/${name}.efi ${PEI_FW_OUT}/debug/${name}.map
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PEI_FW_OUT}/debug
    COMMAND ${LLD_LINK} ${link_flags} /lldmap:${PEI_FW_OUT}/debug/${name}.map /out:${out} $<TARGET_OBJECTS:${name}_obj> ${libs}
    COMMAND ${LLD_LINK} ${link_flags} /debug:dwarf /out:${PEI_FW_OUT}/debug/${name}.efi $<TARGET_OBJECTS:${name}_obj> ${libs}
    COMMAND ${PEI_ROOT}/cmake/check-pe ${LLVM_READOBJ} ${out} ${A_MACHINE} ${xip_flag}
    DEPENDS ${name}_obj $<TARGET_OBJECTS:${name}_obj> ${A_LIBS} ${libs} ${PEI_ROOT}/cmake/check-pe
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out})
  set_property(TARGET ${name} PROPERTY PEI_IMAGE ${out})
endfunction()

# The core image. A board may replace any file of the shared units by one of the same
# name in board/<board>/core/ (its status-code listener lists, for one).
set(PEI_BOARD qemu CACHE STRING "Board whose additions are linked into the core")
file(GLOB core_srcs CONFIGURE_DEPENDS
  ${PEI_ROOT}/core/*.cpp ${PEI_ROOT}/core/ia32/*.cpp ${PEI_ROOT}/image/*.cpp
  ${PEI_ROOT}/platform/*.cpp ${PEI_ROOT}/recovery/*.cpp ${PEI_ROOT}/nvram/*.cpp ${PEI_ROOT}/cmos/*.cpp)
file(GLOB board_core_srcs CONFIGURE_DEPENDS ${PEI_ROOT}/board/${PEI_BOARD}/core/*.cpp)
foreach(b ${board_core_srcs})
  get_filename_component(bname ${b} NAME)
  list(FILTER core_srcs EXCLUDE REGEX "/${bname}$")
endforeach()
pei_add_image(PeiCore ENTRY CoreEntry MACHINE x86 XIP SOURCES ${core_srcs} ${board_core_srcs})

foreach(dir board/${PEI_BOARD} tests/image/fixtures tests/qemu)
  if(EXISTS ${PEI_ROOT}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

add_test(NAME build.check_pe_rejects_writable_xip
  COMMAND ${PEI_ROOT}/tests/build/check-pe-rejects.sh ${PEI_ROOT} ${LLVM_READOBJ} ${LLD_LINK})
