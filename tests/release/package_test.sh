#!/usr/bin/env bash
# Checks the .deb that the deb_build test made: its files and dependencies; installs it into a
# throwaway root and starts the installed program there through its launcher link.
# Usage: package_test.sh DEB_DIR WORK_DIR VERSION [WORLD_FILE] (the world file that the build
# made, tracert-location-world.mmdb, which the package must then carry)
set -uo pipefail

source "$(dirname "$0")/checks.sh"
deb_dir=$1 work=$2 version=$3 world=${4:-}
pass() { echo "ok: $*"; }

require_tools dpkg-deb dpkg dpkg-query objdump man
find_deb "$deb_dir"

rm -rf "$work"
mkdir -p "$work"
program_pid=
cleanup() {
  if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

# --- the package -----------------------------------------------------------------------------
arch=$(dpkg --print-architecture)
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/^ [A-Z]/p'

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(basename "$deb") == "tracert-location_${version}_${arch}.deb" ]] ||
  fail "file name $(basename "$deb")"
[[ $(field Package) == tracert-location ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), expected $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"

mkdir -p "$work/contents"
dpkg-deb --extract "$deb" "$work/contents"

# --- the file list ---------------------------------------------------------------------------
# "mode owner path[ -> target]" for everything that is not a directory.
dpkg-deb --contents "$deb" |
  awk '$1 !~ /^d/ { line = $1 " " $2; for (i = 6; i <= NF; ++i) line = line " " $i; print line }' |
  sort >"$work/files"
echo "--- files"
cat "$work/files"

expected_files=(
  "-rwxr-xr-x root/root ./usr/lib/tracert-location/tracert-location"
  "-rwxr-xr-x root/root ./usr/lib/tracert-location/tracert"
  "lrwxrwxrwx root/root ./usr/bin/tracert-location -> ../lib/tracert-location/tracert-location"
  "-rwxr-xr-x root/root ./usr/lib/tracert-location/tracert-location-cli"
  "lrwxrwxrwx root/root ./usr/bin/tracert-location-cli -> ../lib/tracert-location/tracert-location-cli"
  "-rwxr-xr-x root/root ./usr/bin/qqwry-build"
  "-rw-r--r-- root/root ./usr/share/applications/tracert-location.desktop"
  "-rw-r--r-- root/root ./usr/share/metainfo/invalid.tracert_location.TracertLocation.metainfo.xml"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/tracert-location.svg"
  "-rw-r--r-- root/root ./usr/share/doc/tracert-location/README"
  "-rw-r--r-- root/root ./usr/share/doc/tracert-location/copyright"
  "-rw-r--r-- root/root ./usr/share/doc/tracert-location/route-map-NOTICE.txt"
  "-rw-r--r-- root/root ./usr/share/doc/tracert-location/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/doc/tracert-location/qqwry-demo.dat"
  "-rw-r--r-- root/root ./usr/share/doc/tracert-location/examples/special-ranges.csv"
)
icon_sizes=(16 22 24 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
  expected_files+=("-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/tracert-location.png")
done
# A page for every command on the PATH, and one for the private tracert.
man_pages=(tracert-location tracert-location-cli qqwry-build tracert-location-tracert)
for page in "${man_pages[@]}"; do
  expected_files+=("-rw-r--r-- root/root ./usr/share/man/man1/$page.1.gz")
done
if [[ -n $world ]]; then
  expected_files+=(
    "-rw-r--r-- root/root ./usr/share/tracert-location/tracert-location-world.mmdb"
    "-rw-r--r-- root/root ./usr/share/doc/tracert-location/tracert-location-world-LICENSE.txt"
  )
fi
for entry in "${expected_files[@]}"; do
  grep -qxF -- "$entry" "$work/files" || fail "missing or wrong: $entry"
done
# Anything else must at least sit where this package's files belong.
while read -r mode owner path rest; do
  case $path in
    ./usr/bin/* | ./usr/lib/tracert-location/* | ./usr/share/applications/tracert-location.desktop | \
      ./usr/share/icons/hicolor/*/apps/tracert-location.* | ./usr/share/doc/tracert-location/* | \
      ./usr/share/man/man1/* | ./usr/share/metainfo/* | ./usr/share/tracert-location/*) ;;
    *) fail "unexpected file $path" ;;
  esac
  [[ $owner == root/root ]] || fail "$path belongs to $owner"
done <"$work/files"
# A database beside the program would be found before the user's own.
grep -q '/usr/lib/tracert-location/.*\.dat' "$work/files" && fail "a database beside the program"
dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' | grep -q . &&
  fail "directories without mode 755"

# --- the dependencies ------------------------------------------------------------------------
depends=$(field Depends)
echo "--- Depends: $depends"
# The readme's "location update" needs the package that brings the command.
grep -q 'location update' "$work/contents/usr/share/doc/tracert-location/README" 2>/dev/null &&
  ! tr ',' '\n' <<<"$(field Suggests)" | grep -qx ' *location *' &&
  fail "the readme says 'location update', but Suggests: '$(field Suggests)' lacks location"
# Package names in Depends, alternatives included.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort -u)

# Every shared library that an executable in the package needs must come from a package that
# the package depends on.
needed_packages=()
for binary in "$work"/contents/usr/lib/tracert-location/* "$work"/contents/usr/bin/*; do
  [[ -L $binary ]] && continue
  for soname in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
    library=$(ldconfig -p | awk -v name="$soname" '$1 == name { print $NF; exit }')
    if [[ -z $library ]]; then
      fail "$(basename "$binary") needs $soname, which this system does not have"
      continue
    fi
    owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -n 1 | cut -d: -f1)
    [[ -z $owner ]] && owner=$(dpkg -S "$library" 2>/dev/null | head -n 1 | cut -d: -f1)
    if [[ -z $owner ]]; then
      fail "no package owns $library"
      continue
    fi
    needed_packages+=("$owner")
    grep -qxF "$owner" <<<"$depends_names" ||
      fail "$(basename "$binary") needs $soname from $owner, which Depends lacks"
  done
done
echo "--- packages the binaries' libraries come from: $(printf '%s\n' "${needed_packages[@]}" | sort -u | tr '\n' ' ')"
for qt in libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qxF "$qt" <<<"$depends_names" || fail "Depends lacks $qt"
done

# Every dependency is met by what this machine has installed, so apt-get install ./file.deb
# here needs nothing from a network.
IFS=',' read -ra relations <<<"$depends"
for relation in "${relations[@]}"; do
  met=
  IFS='|' read -ra alternatives <<<"$relation"
  for alternative in "${alternatives[@]}"; do
    read -r name op wanted <<<"$(sed -E 's/^ *([^ (]+) *(\(([<>=]+) *([^)]+)\))?.*/\1 \3 \4/' <<<"$alternative")"
    installed=$(dpkg-query -W -f '${db:Status-Abbrev} ${Version}' "$name" 2>/dev/null | awk '$1 == "ii" { print $2 }')
    [[ -z $installed ]] && continue
    if [[ -z $op ]] || dpkg --compare-versions "$installed" "$op" "$wanted"; then
      met=yes
      break
    fi
  done
  [[ -n $met ]] || fail "dependency not met on this machine:$relation"
done

# --- installed into a throwaway root ---------------------------------------------------------
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
if [[ $(id -u) == 0 ]]; then
  # The root holds no other package, so its dependencies are checked against this machine above.
  if dpkg --root="$root" --force-depends --install "$deb" >"$work/dpkg.log" 2>&1 &&
    dpkg --root="$root" --status tracert-location | grep -qx 'Status: install ok installed'; then
    pass "dpkg installed the package into $root"
  else
    cat "$work/dpkg.log"
    fail "dpkg could not install the package into a throwaway root"
  fi
else
  echo "not root: unpacking with dpkg-deb --extract instead of installing"
  dpkg-deb --extract "$deb" "$root"
fi

launcher=$root/usr/bin/tracert-location
program=$root/usr/lib/tracert-location/tracert-location
if [[ $(readlink -f "$launcher") == "$(readlink -f "$program")" && -x $program ]]; then
  pass "the launcher link resolves to the program"
else
  fail "the launcher link $(readlink "$launcher") does not resolve to $program"
fi
[[ -x $root/usr/lib/tracert-location/tracert ]] || fail "no tracert beside the program"
# The terminal program beside the window program, started through its link.
cli=$root/usr/bin/tracert-location-cli
if [[ $(readlink -f "$cli") == "$(readlink -f "$root/usr/lib/tracert-location/tracert-location-cli")" &&
      $("$cli" --version 2>&1) == "tracert-location-cli $version" ]]; then
  pass "tracert-location-cli starts through its link"
else
  fail "tracert-location-cli does not start through its link"
fi
if [[ -n $world ]]; then
  # Where discovery looks from the program's directory for the world file; the old files are gone.
  if cmp -s "$root/usr/lib/tracert-location/../../share/tracert-location/tracert-location-world.mmdb" \
    "$world"; then
    pass "the world file lies where the installed program looks for it"
  else
    fail "no world file at ../../share/tracert-location/ from the program"
  fi
  grep -q 'qqwry-world.dat\|qqwry6-world.dat' "$work/files" &&
    fail "the package still carries qqwry-world.dat or qqwry6-world.dat"
  # A MaxMind DB file: its metadata marker lies in its last 128 KiB.
  tail -c 131072 "$world" | grep -aq $'\xab\xcd\xefMaxMind.com' ||
    fail "the world file is no MaxMind DB file"
  # The notices name the licence and the credit of the source the file was made from.
  notice=$root/usr/share/doc/tracert-location/tracert-location-world-LICENSE.txt
  copyright=$root/usr/share/doc/tracert-location/copyright
  if grep -aq 'IP Geolocation by DB-IP' "$world"; then
    for wanted in 'CC BY 4.0' 'IP Geolocation by DB-IP' 'https://db-ip.com' 'dated 20' \
      'RouteViews' 'Number Resource' 'tracert-location-world.mmdb'; do
      grep -q "$wanted" "$notice" || fail "the world database's licence notice lacks: $wanted"
    done
    for wanted in 'License: CC-BY-4.0' 'IP Geolocation by DB-IP' 'Attribution 4.0 International' \
      'tracert-location-world.mmdb'; do
      grep -q "$wanted" "$copyright" || fail "the copyright file lacks: $wanted"
    done
  else
    grep -q 'CC BY-SA 4.0' "$notice" ||
      fail "the world database's licence notice does not name CC BY-SA 4.0"
    grep -q 'License: CC-BY-SA-4.0' "$copyright" || fail "the copyright file lacks CC-BY-SA-4.0"
  fi
fi

desktop=$root/usr/share/applications/tracert-location.desktop
grep -qx 'Type=Application' "$desktop" || fail "the desktop entry is not an application"
exec_word=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[[ -n $exec_word && -x $root/usr/bin/$exec_word ]] ||
  fail "the desktop entry starts '$exec_word', which the package does not put in /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -n $icon ]] || fail "the desktop entry names no icon"
# The desktop entry's icon in every size, each as large as its folder says.
for size in "${icon_sizes[@]}"; do
  icon_file=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [[ ! -f $icon_file ]]; then
    fail "the desktop entry's icon '$icon' is not in the package at ${size}x${size}"
  elif command -v identify >/dev/null; then
    actual=$(identify -format '%wx%h' "$icon_file")
    [[ $actual == "${size}x${size}" ]] || fail "the icon in ${size}x${size}/ is $actual"
  fi
done
grep -q '<svg ' "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" 2>/dev/null ||
  fail "the desktop entry's icon '$icon' has no scalable picture"
echo "--- icons: $(cd "$root/usr/share/icons/hicolor" && echo */apps/"$icon".*)"
grep -q 'qqwry-demo.dat' "$root/usr/share/doc/tracert-location/README" ||
  fail "the readme does not say how to use the demo database"

# The installed manual pages render, each with its name and the package's version.
pages=()
for page in "${man_pages[@]}"; do
  pages+=("$root/usr/share/man/man1/$page.1.gz")
done
"$(dirname "$0")/man_test.sh" "$version" "${pages[@]}" || fail "the installed manual pages"
# A file that an example reads is one the package brings, named where it lies, or one of the
# npm tarball that the example unpacks into package/.
for page in "${pages[@]}"; do
  for input in $(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null |
    sed -n '/^EXAMPLES/,/^[A-Z]/p' | grep -o '[^ ]*\.csv'); do
    [[ ( $input == /* && -f $root$input ) || $input == package/* ]] ||
      fail "$(basename "$page"): an example reads $input, which the package does not ship there"
  done
done

# --- the installed program starts and runs the tracert beside it ------------------------------
# A decoy on the only PATH entry: run, it leaves a mark.
decoy=$work/decoy
home=$work/home
mkdir -p "$decoy" "$home"
chmod 700 "$home"
# Only shell builtins: the PATH it runs with holds nothing else.
printf '#!/bin/sh\n: >"%s/decoy-ran"\n' "$work" >"$decoy/tracert"
chmod 755 "$decoy/tracert"

(cd "$home" && exec env -i HOME="$home" XDG_RUNTIME_DIR="$home" PATH="$decoy" \
  QT_QPA_PLATFORM=offscreen "$launcher" 127.0.0.1) >"$work/program.log" 2>&1 &
program_pid=$!

# The runner pauses a second after each read, so its child (running, or exited and not yet
# reaped) is there to be seen for at least that long.
child_seen=
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  for child in $(cat /proc/"$program_pid"/task/*/children 2>/dev/null); do
    comm=$(cat /proc/"$child"/comm 2>/dev/null)
    exe=$(readlink /proc/"$child"/exe 2>/dev/null)
    if [[ -n $exe ]]; then
      child_seen="$comm running $exe"
    elif [[ -n $comm ]]; then
      child_seen="$comm (exited, not yet reaped)"
    fi
    if [[ -n $exe && $exe != "$(readlink -f "$root/usr/lib/tracert-location/tracert")" ]]; then
      fail "the program ran $exe"
    fi
  done
  [[ -n $child_seen ]] && break
  sleep 0.05
done
sleep 0.5
if kill -0 "$program_pid" 2>/dev/null; then
  pass "the installed program is running (offscreen)"
else
  wait "$program_pid"
  fail "the installed program ended early with status $?"
  cat "$work/program.log"
fi
if [[ $child_seen == tracert* ]]; then
  pass "the program started its child: $child_seen"
else
  fail "no tracert child seen (${child_seen:-none})"
fi
[[ -e $work/decoy-ran ]] && fail "the program ran the tracert on PATH instead of its own"
cleanup
program_pid=

finish "all package checks passed"
