# Sourced by the world benchmarks (bash, from the top of the tree): the bench build and the pinned
# open data (fetched into the cache as the build does).
#   open_data_work NAME TARGET...  builds the targets in build-bench, sets tarballs to the fetch
#                                  script's list and work to a fresh folder that goes at exit
#   open_data_unpack MATCH FILE... extracts the files into $work from the tarball on the line of
#                                  the list that the awk pattern MATCH matches

open_data_work() {
  local name=$1
  shift
  command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is missing" >&2; exit 1; }
  tarballs=$(data/fetch-open-data.sh)
  cmake --preset bench >/dev/null
  cmake --build build-bench --target "$@" -j2 >/dev/null
  work=$(mktemp -d "${TMPDIR:-/tmp}/$name-XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

open_data_unpack() {
  local match=$1
  shift
  tar -xzf "$(awk "$match {print \$2}" <<<"$tarballs")" -C "$work" "$@"
}
