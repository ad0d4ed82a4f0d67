# Builds the sample flash twice, checks that both are bit-identical, and that
# `fwimage inspect` prints the expected tree with no damage reported.
# Inputs: FWIMAGE, LAYOUT, SAMPLE_PE, OUT.
foreach(run 1 2)
  execute_process(COMMAND ${FWIMAGE} flash ${LAYOUT} -D SAMPLE_PE=${SAMPLE_PE} -o ${OUT}/flash${run}.img
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fwimage flash failed (${rc}): ${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/flash1.img ${OUT}/flash2.img RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "two builds of the same layout differ")
endif()
file(SIZE ${OUT}/flash1.img size)
if(NOT size EQUAL 16777216)
  message(FATAL_ERROR "flash image is ${size} bytes")
endif()
execute_process(COMMAND ${FWIMAGE} inspect ${OUT}/flash1.img RESULT_VARIABLE rc OUTPUT_VARIABLE tree ERROR_VARIABLE err)
message("${tree}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fwimage inspect reported damage or failed (${rc}): ${err}")
endif()
set(expected
  "volume @0x00600000 \\[0xFF600000\\] length 0x100000 FFS2 [^\n]*checksum ok"
  "FIRMWARE_VOLUME_IMAGE valid"
  "COMPRESSION size 0x[0-9A-F]+ type 1 expanded [0-9]+\n *section \\+0x00000000 RAW size 0xC\n *section \\+0x0000000C FIRMWARE_VOLUME_IMAGE"
  "volume \\+0x00000010 [^\n]*name 5C60F367-A505-419A-859E-2A4FF6CA6FE5"
  "D6A2CB7F-6A18-4E2F-B43B-9920A733700A \"SampleDxeCore\" DXE_CORE valid"
  "USER_INTERFACE size 0x20: \"SampleDxeCore\""
  "volume @0x00FC0000 \\[0xFFFC0000\\] length 0x40000 FFS2 [^\n]*checksum ok name 8C4E1F3A-6B2D-4A5C-9E8F-7D6C5B4A3928"
  "gPeiAprioriFileNameGuid FREEFORM valid"
  "order: 7A5E4B1D-2C3F-4E6A-9B8C-1D2E3F405162"
  "FLASH_LAYOUT_FILE_GUID FREEFORM valid"
  "entry 0xFF600000 offset 0x00600000 size 0x100000 flags 0x10C"
  "entry 0xFFFC0000 offset 0x00FC0000 size 0x40000 flags 0x2"
  "PEI_CORE valid [^\n]*header ok data ok"
  "TE IA32 subsystem 11 base 0x[0-9A-F]+ entry 0x"
  "PE32 IA32 subsystem 11 base 0xFFFC03A0"
  "PEI_DEPEX [^\n]*: PUSH gEfiPeiCpuIoPpiInstalledGuid PUSH gEfiPeiPciCfg2PpiGuid PUSH gEfiPeiStallPpiGuid NOT OR AND END"
  "file @0x00FFFFD8 \\[0xFFFFFFD8\\] gEfiFfsVolumeTopFileGuid RAW valid size 0x28")
foreach(line IN LISTS expected)
  if(NOT tree MATCHES "${line}")
    message(FATAL_ERROR "inspect output lacks: ${line}")
  endif()
endforeach()
# The reset vector is the last 16 bytes of the flash.
file(READ ${OUT}/flash1.img tail OFFSET 16777200 HEX)
if(NOT tail STREQUAL "9090909090909090909090909090ebfe")
  message(FATAL_ERROR "flash does not end with the reset vector: ${tail}")
endif()
# The flash map: the volumes with the flags of the layout table, to scale, the same twice.
foreach(run 1 2)
  execute_process(COMMAND ${FWIMAGE} map ${OUT}/flash1.img -o ${OUT}/map${run}.svg RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fwimage map failed (${rc}): ${err}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/map1.svg ${OUT}/map2.svg RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "two maps of the same image differ")
endif()
file(READ ${OUT}/map1.svg svg)
foreach(text "<svg " "flags: PUBLISH_POST_MEMORY [|] PUBLISH_FOR_DXE [|] PUBLISH_NESTED" "1 nested volume"
        "flags: PUBLISH_PRE_MEMORY; boot firmware volume" ">NVRAM store</text>" "0xFFFC0000 - 0xFFFFFFFF, 256 KiB")
  if(NOT svg MATCHES "${text}")
    message(FATAL_ERROR "map.svg lacks: ${text}")
  endif()
endforeach()
