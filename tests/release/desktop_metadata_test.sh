#!/usr/bin/env bash
# Validates the desktop entry and the AppStream metadata that the .deb installs, as desktops
# and software centres read them. Usage: desktop_metadata_test.sh DEB_DIR WORK_DIR VERSION
set -uo pipefail
source "$(dirname "$0")/checks.sh"

deb_dir=$1 work=$2 version=$3
require_tools dpkg-deb desktop-file-validate appstreamcli
find_deb "$deb_dir"

rm -rf "$work"
mkdir -p "$work"
dpkg-deb --extract "$deb" "$work"
desktop=$work/usr/share/applications/tracert-location.desktop
shopt -s nullglob
metainfo=("$work"/usr/share/metainfo/*.metainfo.xml)
shopt -u nullglob

# Hints count too: a menu that lists the program twice is a fault worth a failure.
if [[ ! -f $desktop ]]; then
  fail "no desktop entry in the package"
else
  report=$(desktop-file-validate "$desktop" 2>&1)
  status=$?
  echo "desktop-file-validate: status $status${report:+, }$report"
  ((status == 0)) && [[ -z $report ]] || fail "desktop-file-validate"
fi

if ((${#metainfo[@]} != 1)); then
  fail "expected one metainfo file, found ${#metainfo[@]}"
else
  file=${metainfo[0]}
  appstreamcli validate --no-net "$file" || fail "appstreamcli validate --no-net"
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$file")
  [[ $(basename "$file") == "$id.metainfo.xml" ]] || fail "the file is not named after its id $id"
  grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$file" ||
    fail "the metadata names no release $version with a date"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$file")
  [[ -f $work/usr/share/applications/$launchable ]] ||
    fail "the metadata launches '$launchable', which the package does not install"
  # A software centre follows every link it shows: a placeholder address leads nowhere.
  placeholders=$(grep -o '<\(url\|image\)[^>]*>[^<]*\.invalid[/<][^<]*' "$file")
  [[ -z $placeholders ]] || fail "the metadata links to placeholder addresses: $placeholders"
fi

finish "desktop entry and metadata valid"
