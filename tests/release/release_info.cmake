# Runs cmake/Release.cmake as the build does, for a version given with -DPROJECT_VERSION=...,
# and prints what it found: cmake -DPROJECT_SOURCE_DIR=... -DPROJECT_VERSION=... -P this file
set(PROJECT_NAME tracert-location)
include(${PROJECT_SOURCE_DIR}/cmake/Release.cmake)
message("release ${PROJECT_VERSION} of ${RELEASE_DATE}, epoch ${RELEASE_EPOCH}")
