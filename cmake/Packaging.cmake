# Packages: a .deb on Linux (cpack -G DEB), a zip on Windows (cpack -G ZIP).
set(CPACK_PACKAGE_NAME tracert-location)
set(CPACK_PACKAGE_VENDOR "tracert-location developers")
set(CPACK_PACKAGE_CONTACT "tracert-location developers <maintainers@tracert-location.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Trace the route to a host and show where every hop is located")
# Debian shows the description as it stands, so no line may pass 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "${PROGRAM_DESCRIPTION_WRAPPED}
The trace can be stopped, and the whole list copied to the clipboard as text;
tracert-location-cli prints the same list in a terminal.")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The programs link statically, so the executables and a readme are the whole package; the
  # builder is there for users who make their own database from a CSV.
  if(BUILD_WINDOW)
    install(TARGETS tracert-location RUNTIME DESTINATION .)
  endif()
  install(TARGETS qqwry-build RUNTIME DESTINATION .)
  # Text files in CR LF, for the editors of older Windows.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/readme-windows.txt.in
                 ${CMAKE_BINARY_DIR}/packaging/readme.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  # data/notices.cmake wrote THIRD-PARTY-NOTICES.txt and the world database's licence notice.
  install(FILES ${CMAKE_BINARY_DIR}/packaging/readme.txt ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
                ${CMAKE_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt
          DESTINATION .)
  # The world file beside the program, with its licence notice.
  if(TARGET world_database)
    install(FILES ${CMAKE_BINARY_DIR}/bin/tracert-location-world.mmdb
                  ${CMAKE_BINARY_DIR}/packaging/tracert-location-world-LICENSE.txt DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
else()
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  # The builder is for users who make their own database from a CSV.
  install(TARGETS qqwry-build RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Not beside the program: a database there would be found before the user's own. The CSV it
  # is built from shows qqwry-build's input (its manual page builds it).
  install(FILES ${CMAKE_BINARY_DIR}/bin/qqwry-demo.dat DESTINATION ${doc_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/data/special-ranges.csv DESTINATION ${doc_dir}/examples)
  # The world file in the data directory, where discovery takes it last.
  if(TARGET world_database)
    install(FILES ${CMAKE_BINARY_DIR}/bin/tracert-location-world.mmdb
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${DATA_INSTALL_SUBDIR})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/tracert-location-world-LICENSE.txt
            DESTINATION ${doc_dir})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/readme-linux.txt.in
                 ${CMAKE_BINARY_DIR}/packaging/README @ONLY)
  # data/notices.cmake wrote the copyright file with the world database's stanza.
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README ${CMAKE_BINARY_DIR}/packaging/copyright
          DESTINATION ${doc_dir})
  # A package without a Debian revision is a native one, whose changelog is changelog.gz;
  # --no-name keeps the time of the build out of it.
  set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND sh -c "gzip -9 --no-name --stdout \"$0\" >\"$1\""
            ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The Qt 6, C++ runtime and C library packages, with versions, from the binaries' own needs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The readme's "location update", for a newer libloc database to convert, is that package's.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS location)
  # xz: the world file takes a third less than with gzip (50 MB against 75 MB), as Debian's own
  # packages are compressed.
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

include(CPack)
