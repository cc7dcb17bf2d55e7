#!/usr/bin/env bash
# Builds the Windows zip with cpack and checks it: the program, the database builder, its readme,
# the licence, the third-party notices, the world file and its licence notice; text files in
# CR LF, a readme that says where the database is looked for, a world file that is the one the
# build made or took, a program that carries the project's version, programs that need no DLL beyond the
# system's own, and a builder that makes a database from a CSV (under wine, when there is one).
# The build's own program folder holds no test stand-in either.
# Usage: windows_zip_test.sh BUILD_DIR WORK_DIR (BUILD_DIR: the windows preset's)
set -uo pipefail
source "$(dirname "$0")/checks.sh"

build=$1 work=$2
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null)
if [[ -z $version ]]; then
  echo "FAILED: $build holds no CPackConfig.cmake with a version"
  exit 1
fi
require_tools cpack unzip x86_64-w64-mingw32-objdump strings

rm -rf "$work"
mkdir -p "$work"
if ! (cd "$build" && cpack -G ZIP -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack did not build the zip"
  exit 1
fi
zip=$work/out/tracert-location-$version-win64.zip
if [[ ! -f $zip ]]; then
  ls "$work/out"
  echo "FAILED: no $zip"
  exit 1
fi

top=tracert-location-$version-win64
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/files"
echo "--- $(basename "$zip")"
cat "$work/files"
texts=(LICENSE.txt THIRD-PARTY-NOTICES.txt tracert-location-world-LICENSE.txt readme.txt route-map-NOTICE.txt)
programs=(tracert-location.exe tracert-location-cli.exe qqwry-build.exe)
databases=(tracert-location-world.mmdb)
printf "$top/%s\n" "${texts[@]}" "${databases[@]}" "${programs[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" ||
  fail "the zip holds other files than the programs, the readme, licence, notices and world file"

# The program finds a tracert.exe beside itself before the system's: a stand-in of the tests
# there would be run by whoever starts the built program.
shopt -s nullglob
for built in "$build"/bin/*.exe; do
  name=$(basename "$built")
  [[ " ${programs[*]} " == *" $name "* ]] || fail "$name lies beside the built program in $build/bin"
done
shopt -u nullglob

unzip -q "$zip" -d "$work/unpacked"
for text in "${texts[@]}"; do
  file=$work/unpacked/$top/$text
  # Every line ends in CR LF, for the editors of older Windows.
  [[ -f $file && $(grep -c $'\r$' "$file") == $(wc -l <"$file") ]] ||
    fail "$text has lines without CR LF"
done
readme=$work/unpacked/$top/readme.txt
exe=$work/unpacked/$top/tracert-location.exe
if [[ -f $readme ]]; then
  grep -q 'qqwry.dat' "$readme" || fail "the readme does not name the database file"
  grep -q 'tracert-location-world.mmdb' "$readme" || fail "the readme does not name the world file"
  grep -q "$version" "$readme" || fail "the readme does not name version $version"
  grep -q 'qqwry-build.exe' "$readme" || fail "the readme does not say how to build a database"
fi
grep -q '^MIT License' "$work/unpacked/$top/LICENSE.txt" 2>/dev/null || fail "LICENSE.txt is not the MIT licence"
notices=$work/unpacked/$top/THIRD-PARTY-NOTICES.txt
for work_of_others in 'mingw-w64 runtime' 'winpthreads' 'GCC Runtime'; do
  grep -q "$work_of_others" "$notices" 2>/dev/null || fail "the third-party notices do not name $work_of_others"
done
world=$work/unpacked/$top/tracert-location-world.mmdb
notice=$work/unpacked/$top/tracert-location-world-LICENSE.txt
if [[ -f $world ]]; then
  cmp -s "$world" "$build/bin/tracert-location-world.mmdb" ||
    fail "tracert-location-world.mmdb is not the one the build made or took"
  # A MaxMind DB file: its metadata marker lies in its last 128 KiB.
  tail -c 131072 "$world" | grep -aq $'\xab\xcd\xefMaxMind.com' ||
    fail "tracert-location-world.mmdb is no MaxMind DB file"
  echo "--- tracert-location-world.mmdb: $(stat -c %s "$world") bytes"
  # The notices name the licence and the credit of the source the file was made from.
  if grep -aq 'IP Geolocation by DB-IP' "$world"; then
    wanted=('CC BY 4.0' 'IP Geolocation by DB-IP' 'https://db-ip.com' 'dated 20' 'RouteViews')
  else
    wanted=('CC BY-SA 4.0')
  fi
  for text in "${wanted[@]}"; do
    grep -q "$text" "$notice" || fail "the licence notice lacks: $text"
    grep -q "$text" "$notices" || fail "the third-party notices lack: $text"
  done
  grep -q 'tracert-location-world.mmdb' "$notices" ||
    fail "the third-party notices do not name tracert-location-world.mmdb"
fi
if [[ -f $exe ]]; then
  # The version resource (UTF-16 texts) and the manifest carry the project's version.
  strings -el "$exe" | grep -qx "$version" || fail "the program's version resource lacks $version"
  grep -aq "name=\"TracertLocation\" version=\"$version\(\.0\)*\"" "$exe" ||
    fail "the program's manifest does not carry version $version"
fi
for program in "${programs[@]}"; do
  file=$work/unpacked/$top/$program
  [[ -f $file ]] || continue
  x86_64-w64-mingw32-objdump -f "$file" | grep -q 'pei-x86-64' || fail "$program is no 64-bit Windows program"
  imports=$(x86_64-w64-mingw32-objdump -p "$file" | awk '/DLL Name:/ { print $3 }')
  echo "--- $program imports: $(tr '\n' ' ' <<<"$imports")"
  # Nothing of the compiler's runtime (libstdc++, libgcc, winpthread): the zip carries no DLL.
  while read -r dll; do
    case ${dll,,} in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | comctl32.dll | comdlg32.dll | \
        shell32.dll | ole32.dll | uxtheme.dll | msvcrt.dll | ucrtbase.dll | ws2_32.dll | \
        iphlpapi.dll | \
        api-ms-win-*.dll) ;;
      *) fail "$program needs $dll, which Windows does not bring" ;;
    esac
  done <<<"$imports"
done

# The builder as it lies in the zip makes a database from a CSV (it has no libloc there).
builder=$work/unpacked/$top/qqwry-build.exe
if [[ -f $builder ]] && command -v wine >/dev/null; then
  printf '# start,end,country,area\n192.0.2.0,192.0.2.255,Documentation, (TEST-NET-1)\n' \
    >"$work/ranges.csv"
  if (cd "$work" && timeout 120 wine "$builder" ranges.csv built.dat) >"$work/builder.log" 2>&1; then
    read -r first last < <(od -An -tu4 -N8 "$work/built.dat")
    size=$(stat -c %s "$work/built.dat")
    ((first >= 8 && last >= first && last + 7 == size)) &&
      grep -aq 'Documentation' "$work/built.dat" ||
      fail "qqwry-build.exe wrote no database of the CSV ($size bytes)"
  else
    cat "$work/builder.log"
    fail "qqwry-build.exe could not build a database from a CSV"
  fi
fi

finish "all zip checks passed"
