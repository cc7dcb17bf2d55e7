# Packages: a .deb on Linux (cpack -G DEB), a zip on Windows (cpack -G ZIP).
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME tracert-location)
set(CPACK_PACKAGE_VENDOR "tracert-location developers")
set(CPACK_PACKAGE_CONTACT "tracert-location developers <maintainers@tracert-location.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Trace the route to a host and show where every hop is located")
set(CPACK_PACKAGE_DESCRIPTION
    "A small window that runs a trace to a domain name or IPv4 address and shows, beside every
hop, the location of its address as read from a local location database file (qqwry.dat).
The trace can be stopped, and the whole list copied to the clipboard as text.")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The program links statically, so the executable and a readme are the whole package.
  if(TARGET tracert-location)
    install(TARGETS tracert-location RUNTIME DESTINATION .)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/readme-windows.txt.in
                 ${CMAKE_BINARY_DIR}/packaging/readme.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/readme.txt DESTINATION .)
  # The world database beside the program, under a name the user's own qqwry.dat never has.
  if(TARGET world_database)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/qqwry-world-LICENSE.txt
                   ${CMAKE_BINARY_DIR}/packaging/qqwry-world-LICENSE.txt @ONLY
                   NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/bin/qqwry-world.dat
                  ${CMAKE_BINARY_DIR}/packaging/qqwry-world-LICENSE.txt DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
else()
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
  # The builder is for users who make their own database from a CSV.
  if(TARGET qqwry-build)
    install(TARGETS qqwry-build RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  # Not beside the program: a database there would be found before the user's own.
  if(TARGET demo_database)
    install(FILES ${CMAKE_BINARY_DIR}/bin/qqwry-demo.dat DESTINATION ${doc_dir})
  endif()
  # The world database in the data directory, where discovery takes it last.
  if(TARGET world_database)
    install(FILES ${CMAKE_BINARY_DIR}/bin/qqwry-world.dat
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${DATA_INSTALL_SUBDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/qqwry-world-LICENSE.txt DESTINATION ${doc_dir})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/readme-linux.txt.in
                 ${CMAKE_BINARY_DIR}/packaging/README @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README DESTINATION ${doc_dir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The Qt 6, C++ runtime and C library packages, with versions, from the binaries' own needs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
