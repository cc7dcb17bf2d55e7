# The release at the top of packaging/changelog: it must carry the project's version, and its
# date is the one that the manual pages and the AppStream metadata show (RELEASE_DATE as
# YYYY-MM-DD, RELEASE_EPOCH in seconds), so that a rebuild gives the same files.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})

file(STRINGS ${changelog} changelog_heads REGEX "^[a-z0-9][a-z0-9.+-]* \\(")
list(GET changelog_heads 0 newest_head)
if(NOT newest_head MATCHES "^${PROJECT_NAME} \\(([^)]*)\\)")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not one of ${PROJECT_NAME}: "
                      "${newest_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, but the "
                      "project's version is ${PROJECT_VERSION}; add an entry for it")
endif()

file(STRINGS ${changelog} changelog_trailers REGEX "^ -- .*>  ")
list(GET changelog_trailers 0 newest_trailer)
string(REGEX REPLACE "^ -- .*>  " "" newest_date "${newest_trailer}")
execute_process(COMMAND date -u -d "${newest_date}" "+%s %Y-%m-%d"
                OUTPUT_VARIABLE release_when OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0 OR NOT release_when MATCHES "^(-?[0-9]+) ([0-9]+-[0-9]+-[0-9]+)$")
  message(FATAL_ERROR "packaging/changelog: cannot read the date \"${newest_date}\"")
endif()
set(RELEASE_EPOCH ${CMAKE_MATCH_1})
set(RELEASE_DATE ${CMAKE_MATCH_2})
