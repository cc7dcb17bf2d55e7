#!/usr/bin/env bash
# The texts that tell what the program does carry its one description (cmake/Description.cmake):
# the README, the readme the package installs, the AppStream metadata and the desktop entry, the
# two programs' manual pages and --help, and the package's description; and none of the texts
# that ship calls the host an IPv4 address alone.
# Usage: description_test.sh SOURCE_DIR BUILD_DIR SUMMARY DESCRIPTION WINDOW_PROGRAM CLI_PROGRAM
#        MAN_PAGE...
set -uo pipefail
source "$(dirname "$0")/checks.sh"

source_dir=$1 build_dir=$2 summary=$3 description=$4 window=$5 cli=$6
shift 6
require_tools man python3
make_work description

# Lines as wrapped or justified by any of the formats: one space between words.
flat() { tr -s ' \t\r\n' '    ' | sed 's/^ //; s/ $//'; }
wanted=$(flat <<<"$description")
carries() {
  local name=$1 file=$2
  if [[ ! -s $file ]]; then
    fail "$name: nothing at $file"
  elif [[ $(flat <"$file") != *"$wanted"* ]]; then
    fail "$name does not carry the description"
  else
    echo "ok: $name carries the description"
  fi
}

carries README.md "$source_dir/README.md"
carries "the package's readme" "$build_dir/packaging/README"
# The package's own description, as CPack hands it to Debian's control file.
carries "the package's description" "$build_dir/CPackConfig.cmake"

# The metadata's first paragraph is the description and its summary the desktop entry's comment.
metainfo=$build_dir/app/qt/invalid.tracert_location.TracertLocation.metainfo.xml
desktop=$build_dir/app/qt/tracert-location.desktop
python3 - "$metainfo" "$desktop" "$summary" "$description" >"$work/metadata" 2>&1 <<'EOF'
import configparser, sys, xml.etree.ElementTree as ET
metainfo, desktop, summary, description = sys.argv[1:]
root = ET.parse(metainfo).getroot()
first = " ".join(root.find("description").find("p").text.split())
if first != " ".join(description.split()):
    print(f"the metadata's first paragraph is {first!r}")
if root.findtext("summary") != summary:
    print(f"the metadata's summary is {root.findtext('summary')!r}")
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(desktop)
comment = entry.get("Desktop Entry", "Comment", fallback=None)
if comment != summary:
    print(f"the desktop entry's comment is {comment!r}")
EOF
[[ ! -s $work/metadata ]] && echo "ok: the metadata and the desktop entry carry it" ||
  fail "$(cat "$work/metadata")"

# Rendered wide, so that man breaks no line, and hyphenates no word, inside the sentence.
for page in "$@"; do
  LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$page" >"$work/page" 2>/dev/null
  carries "$(basename "$page")" "$work/page"
done

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --help >"$work/window-help" 2>&1 ||
  fail "tracert-location --help exited $?"
carries "tracert-location --help" "$work/window-help"
"$cli" --help >"$work/cli-help" 2>&1 || fail "tracert-location-cli --help exited $?"
carries "tracert-location-cli --help" "$work/cli-help"

# What users read: the host is a name or an address of either family, and so is a hop's address.
shipped=("$source_dir/README.md" "$source_dir"/docs/*.md "$source_dir"/docs/man/*.scd.in
         "$source_dir"/packaging/*.in "$source_dir"/app/qt/*.in "$build_dir/CPackConfig.cmake"
         "$work/window-help" "$work/cli-help")
# Each file flattened first, so that a phrase broken across lines is found too.
ipv4_only=$(python3 - "${shipped[@]}" <<'EOF'
import re, sys
pattern = re.compile(r"(domain name or|host,? an?|HOST,? an?|hop's) (an )?IPv4 address(?!es)"
                     r"(?! or (an )?IPv6)", re.IGNORECASE)
for path in sys.argv[1:]:
    text = " ".join(open(path, encoding="utf-8", errors="replace").read().split())
    for match in pattern.finditer(text):
        print(f"{path}: ...{text[max(0, match.start() - 30):match.end() + 30]}...")
EOF
)
[[ -z $ipv4_only ]] && echo "ok: no text calls the host or a hop's address IPv4 alone" ||
  fail "texts that call the host or a hop's address IPv4 alone: $ipv4_only"

finish "the texts carry the one description"
