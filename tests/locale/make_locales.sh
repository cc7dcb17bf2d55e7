#!/bin/sh
# Compiles the locales the locale tests run under into a private directory (for LOCPATH), once.
# usage: make_locales.sh DIR NAME...   with each NAME as language_TERRITORY.CHARMAP[=DIRNAME]
# A machine without localedef or its sources gets none; the tests then say what they skip.
dir=$1
shift
mkdir -p "$dir" || exit 1
if ! command -v localedef >/dev/null || [ ! -d /usr/share/i18n/locales ]; then
  echo "localedef or /usr/share/i18n is missing (package locales): no locales made in $dir"
  exit 0
fi
for entry in "$@"; do
  name=${entry%%=*}
  target=${entry#*=}
  [ -d "$dir/$target" ] && continue
  source=${name%%.*}
  charmap=${name#*.}
  # localedef exits with 1 for mere warnings; what counts is whether the locale was written.
  localedef -i "$source" -f "$charmap" "$dir/$target" >/dev/null 2>&1
  if [ -f "$dir/$target/LC_CTYPE" ]; then
    echo "made $target"
  else
    rm -rf "${dir:?}/$target"
    echo "could not make $target"
  fi
done
exit 0
