# Build speed: a fast linker when one is installed. It only changes how long a build takes, never
# what it builds; -DVELORA_FAST_LINKER=OFF turns it off.

option(VELORA_FAST_LINKER "Link with mold or lld when one is installed" ON)

# The test programs, the CLI and the program each link the static libraries with their debug
# information; mold and lld do that several times faster than the default linker.
if(VELORA_FAST_LINKER AND NOT CMAKE_EXE_LINKER_FLAGS MATCHES "fuse-ld")
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX "-fuse-ld=${linker}" VELORA_LINKER_${linker})
    if(VELORA_LINKER_${linker})
      add_link_options("-fuse-ld=${linker}")
      message(STATUS "Linking with ${linker}")
      break()
    endif()
  endforeach()
endif()
