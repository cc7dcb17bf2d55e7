#!/usr/bin/env bash
# The fetch of a pinned Debian source tarball, offline: a cached tarball with the pinned SHA-256 is
# used as it is; one without it is removed and fetched again, and without apt-get that stops with
# status 3, keeping nothing.
# usage: debian_source_fetch_test.sh FETCH_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/debian-source-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$work/cache/tracert-location" "$work/bin"
tarball=$work/cache/tracert-location/libexample_1.0.orig.tar.gz
printf 'pinned bytes' >"$tarball"
pin=$(sha256sum "$tarball" | cut -d' ' -f1)
out=$(XDG_CACHE_HOME=$work/cache "$script" libexample 1.0 "$pin") || fail "a cached pinned tarball: status $?"
[[ $out == "$tarball" ]] || fail "printed $out, not the cached tarball"

printf 'other bytes' >"$tarball"
# A PATH without apt-get: bash and the core tools only.
for tool in bash sha256sum cut mkdir rm sed grep head mktemp; do ln -s "$(command -v "$tool")" "$work/bin/"; done
status=0
XDG_CACHE_HOME=$work/cache PATH=$work/bin "$script" libexample 1.0 "$pin" >"$work/out" 2>"$work/err" ||
  status=$?
((status == 3)) || fail "without apt-get the status is $status, not 3"
grep -q 'is not the pinned tarball' "$work/err" || fail "the stale tarball was not named"
[[ ! -e $tarball ]] || fail "the tarball without the pinned hash was kept"
echo "debian_source_fetch: ok"
