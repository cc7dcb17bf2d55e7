# The world database: qqwry-build converts the installed libloc database into bin/qqwry-world.dat,
# beside the program, where discovery takes it when no qqwry.dat of the user's is found. A build
# without libloc (the Windows cross build) takes the file another build made: WORLD_DATABASE.
set(WORLD_DATABASE "" CACHE FILEPATH
    "A qqwry-world.dat made elsewhere, for a build that cannot make one (no libloc)")
set(WORLD_DATABASE_FILE ${CMAKE_BINARY_DIR}/bin/qqwry-world.dat)
get_target_property(converter qqwry-build CONVERTS_LIBLOC)
set(libloc_sources)
foreach(candidate /var/lib/location/database.db /usr/share/libloc-location/location.db)
  if(EXISTS ${candidate})
    list(APPEND libloc_sources ${candidate})
  endif()
endforeach()

if(WORLD_DATABASE)
  if(NOT EXISTS ${WORLD_DATABASE})
    # The windows preset names the Linux build's file, which that build makes.
    message(FATAL_ERROR "WORLD_DATABASE names ${WORLD_DATABASE}, which does not exist. Make it "
            "first with: cmake --preset linux && cmake --build --preset linux --target "
            "world_database (or configure with -DWORLD_DATABASE= for a build without it)")
  endif()
  add_custom_command(
    OUTPUT ${WORLD_DATABASE_FILE}
    COMMAND ${CMAKE_COMMAND} -E copy ${WORLD_DATABASE} ${WORLD_DATABASE_FILE}
    DEPENDS ${WORLD_DATABASE}
    COMMENT "Taking the world location database from ${WORLD_DATABASE}"
    VERBATIM)
elseif(SANITIZE)
  # Instrumented, the conversion of the full database takes seconds and over half a gigabyte, and
  # no test needs its result: the converter's tests under the sanitizers use their own fixtures.
  message(STATUS "World database: not built in a sanitizer build")
  return()
elseif(converter AND libloc_sources)
  add_custom_command(
    OUTPUT ${WORLD_DATABASE_FILE}
    COMMAND qqwry-build --from-libloc ${WORLD_DATABASE_FILE}
    DEPENDS qqwry-build ${libloc_sources}
    COMMENT "Building the world location database from libloc's"
    VERBATIM)
elseif(CMAKE_CROSSCOMPILING)
  message(STATUS "World database: not built, as a cross build cannot convert libloc's; "
                 "-DWORLD_DATABASE=FILE takes one that a Linux build made")
  return()
elseif(NOT converter)
  message(STATUS "World database: not built, as this build has no libloc (package libloc-dev)")
  return()
else()
  message(STATUS "World database: not built, as no libloc database is installed "
                 "(package libloc-database)")
  return()
endif()
add_custom_target(world_database ALL DEPENDS ${WORLD_DATABASE_FILE})
