# The host tree: fwimage native, everything that links firmware logic built -m32.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

set(PEI_WARNINGS -Wall -Wextra -Werror)

# Firmware logic compiled for the host: every unit of the system but the real-machine
# processor routines, which the simulated machine replaces.
function(pei_glob_logic out)
  file(GLOB srcs CONFIGURE_DEPENDS
    ${PEI_ROOT}/core/*.cpp ${PEI_ROOT}/image/*.cpp ${PEI_ROOT}/platform/*.cpp
    ${PEI_ROOT}/recovery/*.cpp ${PEI_ROOT}/nvram/*.cpp ${PEI_ROOT}/cmos/*.cpp)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/BearSSL.cmake)
bearssl_add(bearssl_host host)

foreach(dir tools/fwimage tests fuzz bench)
  if(EXISTS ${PEI_ROOT}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endforeach()
