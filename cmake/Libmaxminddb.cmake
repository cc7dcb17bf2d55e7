# libmaxminddb for the cross build: Debian's source package, pinned by the SHA-256 of its orig
# tarball (as the .dsc lists it), fetched at configure time into the cache outside the source
# tree, built from a copy (its configure_file writes into its source tree) and linked statically.
set(LIBMAXMINDDB_VERSION 1.7.1)
set(LIBMAXMINDDB_SHA256 fae04c5b681e7fcadb8443635a7ca01f6ebf921fbb2bd7babda0fdc6dac7c711)

execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh libmaxminddb
                        ${LIBMAXMINDDB_VERSION} ${LIBMAXMINDDB_SHA256}
                OUTPUT_VARIABLE libmaxminddb_tarball OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  message(FATAL_ERROR "libmaxminddb ${LIBMAXMINDDB_VERSION}: the pinned Debian source package "
                      "cannot be had (scripts/fetch-debian-source.sh said ${fetched})")
endif()

include(ExternalProject)
set(prefix ${CMAKE_BINARY_DIR}/libmaxminddb)
set(library ${prefix}/lib/${CMAKE_STATIC_LIBRARY_PREFIX}maxminddb${CMAKE_STATIC_LIBRARY_SUFFIX})
ExternalProject_Add(libmaxminddb_build
  URL ${libmaxminddb_tarball}
  URL_HASH SHA256=${LIBMAXMINDDB_SHA256}
  PREFIX ${prefix}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX=${prefix} -DCMAKE_INSTALL_LIBDIR=lib
             -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=OFF
  BUILD_BYPRODUCTS ${library})
file(MAKE_DIRECTORY ${prefix}/include)

# Its own exported target would carry PACKAGE_VERSION as a compile definition into every user;
# this one carries only the header and the library (and ws2_32, which it calls).
add_library(maxminddb_static STATIC IMPORTED GLOBAL)
set_target_properties(maxminddb_static PROPERTIES IMPORTED_LOCATION ${library}
                      INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
                      INTERFACE_LINK_LIBRARIES ws2_32)
add_dependencies(maxminddb_static libmaxminddb_build)
