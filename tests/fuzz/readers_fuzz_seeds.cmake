# Writes the readers fuzzer's seeds: each fixture of the readers' tests behind the byte that picks
# slices of 8 bytes. usage: cmake -DFIXTURES=DIR -DSEEDS=DIR -P readers_fuzz_seeds.cmake
file(MAKE_DIRECTORY ${SEEDS})
string(ASCII 7 slice)
file(GLOB fixtures ${FIXTURES}/*)
foreach(fixture ${fixtures})
  get_filename_component(name ${fixture} NAME)
  file(READ ${fixture} content)
  file(WRITE ${SEEDS}/${name} "${slice}${content}")
endforeach()
