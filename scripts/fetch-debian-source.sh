#!/usr/bin/env bash
# Fetches the original tarball of a Debian source package into a cache outside the source tree
# with apt-get (through a private source list, leaving the machine's apt set-up alone), checks it
# against the pinned SHA-256, and prints its path.
# usage: fetch-debian-source.sh PACKAGE VERSION SHA256 ; VERSION is the upstream one (1.7.1).
# The cache is ${XDG_CACHE_HOME:-$HOME/.cache}/tracert-location.
# Exit status: 0 fetched and checked; 3 it cannot be had (no apt-get, archive unreachable); 4 the
# tarball does not have the pinned hash (nothing of it is kept).
set -uo pipefail
package=$1 version=$2 pinned=$3
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tracert-location
tarball=$cache/${package}_${version}.orig.tar.gz

mkdir -p "$cache" || { echo "cannot make the cache $cache" >&2; exit 3; }
if [[ -f $tarball && $(sha256sum "$tarball" | cut -d' ' -f1) != "$pinned" ]]; then
  echo "the cached $tarball is not the pinned tarball; fetching it again" >&2
  rm -f "$tarball"
fi
if [[ ! -f $tarball ]]; then
  command -v apt-get >/dev/null || { echo "apt-get is not installed: cannot fetch $package" >&2; exit 3; }
  # The archive and suite the machine already uses (deb822 or one-line form), else Debian's own.
  uri=$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
  suite=$(sed -n 's/^Suites:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
  if [[ -z $uri ]]; then
    read -r _ uri suite _ < <(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | head -1)
  fi
  uri=${uri:-http://deb.debian.org/debian} suite=${suite:-bookworm}
  scratch=$(mktemp -d "$cache/fetch-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial"
  echo "deb-src $uri $suite main" >"$scratch/sources.list"
  options=(-o "Dir::Etc::SourceList=$scratch/sources.list" -o Dir::Etc::SourceParts=/dev/null
           -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache"
           -o APT::Sandbox::User=root -qq)
  # apt checks what it downloads against the archive's signed index; the pin checks it again.
  if ! apt-get "${options[@]}" update >"$scratch/apt.log" 2>&1 ||
     ! (cd "$scratch" && apt-get "${options[@]}" source --download-only "$package" >>apt.log 2>&1); then
    echo "cannot fetch the source package $package from $uri $suite:" >&2
    tail -3 "$scratch/apt.log" >&2
    exit 3
  fi
  fetched=$scratch/${package}_${version}.orig.tar.gz
  actual=$([[ -f $fetched ]] && sha256sum "$fetched" | cut -d' ' -f1)
  if [[ $actual != "$pinned" ]]; then
    echo "${package}_${version}.orig.tar.gz from $uri does not have the pinned SHA-256:" >&2
    echo "  pinned:  $pinned" >&2
    echo "  fetched: ${actual:-no tarball}" >&2
    exit 4
  fi
  mv "$fetched" "$tarball"
fi
printf '%s\n' "$tarball"
