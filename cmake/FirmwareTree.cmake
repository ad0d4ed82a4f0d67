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
#               [LIBS <static library target>...] [LTO [SPEED_SOURCES ...] [NATIVE_SOURCES ...]])
# Builds ${PEI_FW_OUT}/NAME.efi. XIP images run from flash and may not carry writable data.
# LIBS (e.g. bearssl_ia32, see BearSSL.cmake) are linked after the objects, only the members
# the image uses; their include directories apply to the sources.
# The same objects linked with their DWARF give ${PEI_FW_OUT}/debug/NAME.efi, the symbol file
# gdb loads; its sections hold the same code at other RVAs, so the debugger maps each
# section to where the image's own section runs.
# LTO: the image is built for size (-Oz) and optimized as a whole at link time. SPEED_SOURCES
# keep the firmware's -Os: the units whose loops a boot spends its instructions in, and those
# that come out smaller that way.
# NATIVE_SOURCES stay machine code as compiled: the processor routines and the compiler
# helpers (the code generator calls memcpy and the 64-bit helpers after link-time
# optimization has run, so they must be there as they are), code whose object is checked,
# and code tuned as compiled.
function(pei_add_image name)
  cmake_parse_arguments(A "XIP;LTO" "ENTRY;MACHINE;SUBSYSTEM" "SOURCES;INCLUDES;LIBS;SPEED_SOURCES;NATIVE_SOURCES" ${ARGN})
  if(NOT A_SUBSYSTEM)
    set(A_SUBSYSTEM efi_boot_service_driver)
  endif()
  if(A_MACHINE STREQUAL "x64")
    set(triple x86_64-pc-windows-msvc)
  else()
    set(triple i686-pc-windows-msvc)
  endif()
  # One object library per way of compiling: NAME_obj, and with LTO NAME_fast and NAME_native.
  set(obj_libs ${name}_obj)
  add_library(${name}_obj OBJECT ${A_SOURCES})
  target_compile_options(${name}_obj PRIVATE --target=${triple} ${PEI_FW_FLAGS})
  if(A_LTO)
    target_compile_options(${name}_obj PRIVATE -flto -Oz)
    if(A_SPEED_SOURCES)
      add_library(${name}_fast OBJECT ${A_SPEED_SOURCES})
      target_compile_options(${name}_fast PRIVATE --target=${triple} ${PEI_FW_FLAGS} -flto)
      list(APPEND obj_libs ${name}_fast)
    endif()
    if(A_NATIVE_SOURCES)
      add_library(${name}_native OBJECT ${A_NATIVE_SOURCES})
      target_compile_options(${name}_native PRIVATE --target=${triple} ${PEI_FW_FLAGS})
      list(APPEND obj_libs ${name}_native)
    endif()
  endif()
  set(libs "")
  set(objects "")
  foreach(o ${obj_libs})
    target_include_directories(${o} PRIVATE ${PEI_ROOT}/include ${PEI_ROOT} ${A_INCLUDES})
    foreach(l ${A_LIBS})
      target_link_libraries(${o} PRIVATE ${l})
    endforeach()
    list(APPEND objects $<TARGET_OBJECTS:${o}>)
  endforeach()
  foreach(l ${A_LIBS})
    list(APPEND libs $<TARGET_FILE:${l}>)
  endforeach()
  set(out ${PEI_FW_OUT}/${name}.efi)
  set(xip_flag "")
  if(A_XIP)
    set(xip_flag xip)
  endif()
  set(link_flags /nologo /nodefaultlib /entry:${A_ENTRY} /driver /align:32 /filealign:32
      /subsystem:${A_SUBSYSTEM} /machine:${A_MACHINE} /timestamp:0 /fixed:no /opt:ref)
  set(link_objects ${objects})
  set(lto_link "")
  if(A_LTO)
    # A link in the build tree optimizes the bitcode and keeps the machine code it made (its
    # temporaries, NAME.efi.lto.obj); the image and its symbol file are both linked from that.
    set(lto_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.lto)
    set(lto_link COMMAND ${CMAKE_COMMAND} -E make_directory ${lto_dir}
      COMMAND ${LLD_LINK} ${link_flags} /lldsavetemps /mllvm:-dwarf-linkage-names=Abstract
              /out:${lto_dir}/${name}.efi ${objects} ${libs})
    set(link_objects ${lto_dir}/${name}.efi.lto.obj)
    if(A_NATIVE_SOURCES)
      list(APPEND link_objects $<TARGET_OBJECTS:${name}_native>)
    endif()
  endif()
  # The linker map (debug/NAME.map) lists every function and table with its size.
  add_custom_command(OUTPUT ${out} ${PEI_FW_OUT}/debug/${name}.efi ${PEI_FW_OUT}/debug/${name}.map
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PEI_FW_OUT}/debug
    ${lto_link}
    COMMAND ${LLD_LINK} ${link_flags} /lldmap:${PEI_FW_OUT}/debug/${name}.map /out:${out} ${link_objects} ${libs}
    COMMAND ${LLD_LINK} ${link_flags} /debug:dwarf /out:${PEI_FW_OUT}/debug/${name}.efi ${link_objects} ${libs}
    COMMAND ${PEI_ROOT}/cmake/check-pe ${LLVM_READOBJ} ${out} ${A_MACHINE} ${xip_flag}
    DEPENDS ${obj_libs} ${objects} ${A_LIBS} ${libs} ${PEI_ROOT}/cmake/check-pe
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
# Built for size, but for the units the boot's instruction counts come from. Those whose loops
# are tuned as compiled stay native objects (the decoder), beside the processor routines, the
# image read routine, which is copied and run elsewhere and whose object code is checked, and
# the units whose functions the debugger extension (scripts/gdb/pei.py) and the debugging
# scenario stop in and read the arguments and locals of: the dispatcher, the PEIM call, the
# loaded-image announcement and the hand-off to DXE. The page-table fill, the loader's section
# copy and the board's console, which formats every status line, keep -Os within the
# optimized whole.
set(core_all_srcs ${core_srcs} ${board_core_srcs})
set(core_native_srcs ${core_all_srcs})
list(FILTER core_native_srcs INCLUDE REGEX
  "/core/ia32/|/image/(decompress[^/]*|load_file_read|long_mode)\\.cpp$|/core/(dispatcher|load_peim|core_notifications)\\.cpp$")
set(core_speed_srcs ${core_all_srcs})
list(FILTER core_speed_srcs INCLUDE REGEX "/image/(page_tables|pe_view)\\.cpp$|/board/${PEI_BOARD}/core/")
# The summary that ends a run halted in PEI, and the beep watch, run at most once; the meanings
# lookup, the names of the core's lines and the debug port's writer come out smaller and no
# slower without -Os (measured with the size print and the boot's counts).
list(FILTER core_speed_srcs EXCLUDE REGEX "/board/${PEI_BOARD}/core/(boot_summary|beep_watch_start|status_meaning_lookup|core_line|debug_console)\\.cpp$")
# Units that come out smaller at -Os than at -Oz within the whole (measured with the size
# print: -Oz keeps calls that -Os folds away): most of the variable store's reader, the Super
# I/O set-up, the status-code PPI with its checkpoints and beep patterns, the volume
# publication and the expansion of a nested volume. They are faster too.
set(core_smaller_at_os ${core_all_srcs})
list(FILTER core_smaller_at_os INCLUDE REGEX
  "/nvram/(nvram_store|store_area|store_enum|store_map|variable_ppi)\\.cpp$|/platform/(sio_init|beep_pattern|status_code|checkpoint)\\.cpp$|/recovery/(publish_volume|section_decompress)\\.cpp$")
list(APPEND core_speed_srcs ${core_smaller_at_os})
set(core_size_srcs ${core_all_srcs})
list(REMOVE_ITEM core_size_srcs ${core_speed_srcs} ${core_native_srcs})
# The units kept native for the debugger are built for size like the optimized whole: their
# work is a few calls per PEIM, and -Oz leaves their arguments and locals as readable.
set(core_small_native ${core_native_srcs})
list(FILTER core_small_native INCLUDE REGEX "/image/long_mode\\.cpp$|/core/(dispatcher|load_peim|core_notifications)\\.cpp$")
set_source_files_properties(${core_small_native} PROPERTIES COMPILE_OPTIONS -Oz)
pei_add_image(PeiCore ENTRY CoreEntry MACHINE x86 XIP LTO SOURCES ${core_size_srcs}
  SPEED_SOURCES ${core_speed_srcs} NATIVE_SOURCES ${core_native_srcs})

foreach(dir board/${PEI_BOARD} tests/image/fixtures tests/qemu)
  if(EXISTS ${PEI_ROOT}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()

add_test(NAME build.check_pe_rejects_writable_xip
  COMMAND ${PEI_ROOT}/tests/build/check-pe-rejects.sh ${PEI_ROOT} ${LLVM_READOBJ} ${LLD_LINK})
