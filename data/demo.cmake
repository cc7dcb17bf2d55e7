# The demo database: qqwry-build turns special-ranges.csv into bin/qqwry-demo.dat (UTF-8 strings).
# Nothing copies it to qqwry.dat: the .deb carries it as documentation, for users to copy.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
set(DEMO_DATABASE ${CMAKE_BINARY_DIR}/bin/qqwry-demo.dat)
add_custom_command(
  OUTPUT ${DEMO_DATABASE}
  COMMAND qqwry-build ${CMAKE_CURRENT_LIST_DIR}/special-ranges.csv ${DEMO_DATABASE}
  DEPENDS qqwry-build ${CMAKE_CURRENT_LIST_DIR}/special-ranges.csv
  COMMENT "Building the demo location database"
  VERBATIM)
add_custom_target(demo_database ALL DEPENDS ${DEMO_DATABASE})
