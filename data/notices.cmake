# The notices of the world file, written for the source it is made from: the licence notice
# beside the file, the stanza of the package's copyright file, the section of the Windows
# third-party notices. Packaging installs what this writes under packaging/ in the build tree.
set(notices ${CMAKE_BINARY_DIR}/packaging)
set(licenses ${PROJECT_SOURCE_DIR}/packaging/licenses)
if(WIN32)
  set(newlines CRLF)
else()
  set(newlines UNIX)
endif()

# configure_file, with every line ending as newlines says (CRLF or UNIX), also the lines that
# the substituted texts bring, which configure_file's NEWLINE_STYLE leaves as they are.
function(write_notice template output newlines)
  configure_file(${template} ${output}.in @ONLY)
  file(READ ${output}.in content)
  string(REPLACE "\r\n" "\n" content "${content}")
  if(newlines STREQUAL "CRLF")
    string(REPLACE "\n" "\r\n" content "${content}")
  endif()
  file(WRITE ${output} "${content}")
endfunction()

# "2.3.2026060513" -> "2026-06-05": the packages' versions carry the data's date.
function(package_date note package out)
  if(note MATCHES "${package}@[0-9]+\\.[0-9]+\\.([0-9][0-9][0-9][0-9])([0-9][0-9])([0-9][0-9])")
    set(${out} "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}" PARENT_SCOPE)
  else()
    set(${out} "(see qqwry-build --info)" PARENT_SCOPE)
  endif()
endfunction()

if(WORLD_DATA_SOURCE STREQUAL "open-data")
  string(REGEX REPLACE "^source: npm ([^:;]*).*" "\\1" WORLD_DATA_PACKAGES "${WORLD_DATA_NOTE}")
  string(REPLACE " " "@" WORLD_DATA_PACKAGES "${WORLD_DATA_PACKAGES}")
  string(REPLACE ",@" ", " WORLD_DATA_PACKAGES "${WORLD_DATA_PACKAGES}")
  package_date("${WORLD_DATA_PACKAGES}" "dbip-city-mmdb" WORLD_CITY_DATE)
  package_date("${WORLD_DATA_PACKAGES}" "asn" WORLD_AS_DATE)
  write_notice(${PROJECT_SOURCE_DIR}/packaging/tracert-location-world-LICENSE-open-data.txt
               ${notices}/tracert-location-world-LICENSE.txt ${newlines})
  set(WORLD_DATA_COPYRIGHT "Files: usr/share/tracert-location/*
Copyright: DB-IP.com (https://db-ip.com), the University of Oregon RouteViews
 project (https://www.routeviews.org/), the Number Resource Organization
 (https://www.nro.net/)
License: CC-BY-4.0
Comment: IP Geolocation by DB-IP (https://db-ip.com). The world location
 file, tracert-location-world.mmdb, is made from the npm packages
 ${WORLD_DATA_PACKAGES}: DB-IP's IP to City Lite data
 (dated ${WORLD_CITY_DATE}) and AS data of RouteViews, DB-IP and the NRO (dated
 ${WORLD_AS_DATE}), joined into one MaxMind DB file of IPv4 and IPv6 networks.

")
  file(READ ${licenses}/CC-BY-4.0.dep5 WORLD_DATA_LICENSE_TEXT)
  set(WORLD_DATA_NOTICES "tracert-location-world.mmdb: the world location file
----------------------------------------------------
IP Geolocation by DB-IP (https://db-ip.com).
Made from the npm packages ${WORLD_DATA_PACKAGES}:
DB-IP's IP to City Lite data (https://db-ip.com, dated ${WORLD_CITY_DATE}) and the AS data of
the University of Oregon RouteViews project (https://www.routeviews.org/), DB-IP and the
Number Resource Organization (https://www.nro.net/) (dated ${WORLD_AS_DATE}), joined into one
MaxMind DB file of IPv4 and IPv6 networks.

The data, and the file made from them, are licensed under the Creative Commons
Attribution 4.0 International licence (CC BY 4.0):
https://creativecommons.org/licenses/by/4.0/legalcode
They are provided as-is, without warranties of any kind.


")
elseif(WORLD_DATA_SOURCE STREQUAL "libloc")
  write_notice(${PROJECT_SOURCE_DIR}/packaging/tracert-location-world-LICENSE-libloc.txt
               ${notices}/tracert-location-world-LICENSE.txt ${newlines})
  set(WORLD_DATA_COPYRIGHT "Files: usr/share/tracert-location/*
Copyright: 2017-2022 IPFire Development Team <info@ipfire.org>
License: CC-BY-SA-4.0
Comment: The world location file, tracert-location-world.mmdb, is made from
 the IPFire location database (https://location.ipfire.org/) as Debian's
 libloc-database package ships it: its IPv4 networks with their countries and
 autonomous systems, written as a MaxMind DB file. It is shared under the same
 licence.

")
  file(READ ${licenses}/CC-BY-SA-4.0.dep5 WORLD_DATA_LICENSE_TEXT)
  set(WORLD_DATA_NOTICES "tracert-location-world.mmdb: the world location file
----------------------------------------------------
Made from the IPFire location database (https://location.ipfire.org/),
Copyright (C) 2017-2022 IPFire Development Team <info@ipfire.org>,
as Debian's libloc-database package ships it: its IPv4 networks with their countries and
autonomous systems, written as a MaxMind DB file.

The database, and the file made from it, is licensed under the Creative Commons
Attribution-ShareAlike 4.0 International licence (CC BY-SA 4.0):
https://creativecommons.org/licenses/by-sa/4.0/legalcode
It is provided as-is, without warranties of any kind.


")
else()
  set(WORLD_DATA_COPYRIGHT "")
  set(WORLD_DATA_LICENSE_TEXT "")
  set(WORLD_DATA_NOTICES "")
endif()
string(REGEX REPLACE "\n+$" "\n" WORLD_DATA_LICENSE_TEXT "${WORLD_DATA_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${notices}/copyright @ONLY)
write_notice(${PROJECT_SOURCE_DIR}/packaging/third-party-notices-windows.txt
             ${notices}/THIRD-PARTY-NOTICES.txt CRLF)
