# What the program does, said once: the metadata, the desktop entry, the manual pages, the
# readmes, the package's description and --help take it from here; the README carries it too.
set(PROGRAM_SUMMARY "Trace the route to a host and show where every hop is, on a list and a map")
set(PROGRAM_DESCRIPTION
    "Traces the route to a host, a domain name or an IPv4 or IPv6 address, and shows beside \
every hop where its address is located, draws the route on a map, saves it as a JSON or CSV \
document, watches it in rounds of probes with each hop's loss, latency and jitter, and reads \
traces made elsewhere (RIPE Atlas, mtr, Trippy, traceroute and tracert).")

# wrap_words(OUT WIDTH TEXT): TEXT in lines of at most WIDTH columns, broken between words.
function(wrap_words out width text)
  string(REPLACE " " ";" words "${text}")
  set(lines "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER width)
      string(APPEND lines "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()

# Debian shows a package's description as it stands, and the readmes are read in a terminal.
wrap_words(PROGRAM_DESCRIPTION_WRAPPED 79 "${PROGRAM_DESCRIPTION}")
