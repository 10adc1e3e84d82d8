#!/usr/bin/env bash
# Installs the build folder into a temporary DESTDIR under /usr and checks what lands there:
# every file in its place, the desktop entry and the AppStream metainfo valid, the icon at every
# size, the manual pages rendering without a warning and naming every option the programs' --help
# names, and the launcher starting the program in the user's configuration folder.
# Usage: check-install.sh BUILD APP_ID VERSION
set -uo pipefail
build=$1
app_id=$2
version=$3

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >"$stage/install.log" 2>&1; then
  cat "$stage/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi
root=$stage/root/usr

# Every file in its place, and nothing that does not belong to the installed program.
expected=(
  bin/tessellon
  bin/tessellon-render
  libexec/tessellon/tessellon
  libexec/tessellon/tessellon-metafile
  libexec/tessellon/tessellon-video.so
  "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml"
  share/icons/hicolor/scalable/apps/tessellon.svg
  share/man/man1/tessellon.1.gz
  share/man/man1/tessellon-render.1.gz
  share/doc/tessellon/copyright
  share/doc/tessellon/changelog.gz
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/tessellon.png")
done
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "missing $file"
done
for program in bin/tessellon bin/tessellon-render libexec/tessellon/tessellon libexec/tessellon/tessellon-metafile; do
  [ -x "$root/$program" ] || fail "$program is not executable"
done
# Private helpers may join the program in libexec/tessellon; anything else is a stray.
while IFS= read -r file; do
  file=${file#"$root/"}
  case " ${expected[*]} " in
  *" $file "*) ;;
  *) case $file in libexec/tessellon/*) ;; *) fail "unexpected file $file" ;; esac ;;
  esac
done < <(find "$root" -type f -o -type l)

# Each PNG is the size its folder says (width and height from the IHDR chunk).
for size in "${sizes[@]}"; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/tessellon.png
  [ -f "$png" ] || continue
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "icon ${size}x${size} is $dims"
done

# The desktop entry and the metainfo validate; the entry starts the installed command.
desktop=$root/share/applications/$app_id.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
grep -qx 'Exec=tessellon %f' "$desktop" || fail "the desktop entry does not run 'tessellon %f'"
grep -qx 'Icon=tessellon' "$desktop" || fail "the desktop entry names another icon"
# No network here: the screenshot's address is checked for its form only.
if ! out=$(appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" 2>&1); then
  fail "appstreamcli validate: $out"
fi

# The licence, GPL-2.0-or-later, in the metainfo and in the copyright file, which refers to
# Debian's own copy of the GPL's text.
grep -q '<project_license>GPL-2.0-or-later</project_license>' "$root/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not give the project's licence as GPL-2.0-or-later"
copyright=$root/share/doc/tessellon/copyright
grep -qx 'License: GPL-2+' "$copyright" || fail "the copyright file does not license the programs under GPL-2+"
grep -q '/usr/share/common-licenses/GPL-2' "$copyright" || fail "the copyright file does not refer to the GPL's text"

# The manual pages render without a warning, and name every option of the programs' --help.
for page in tessellon tessellon-render; do
  file=$root/share/man/man1/$page.1.gz
  [ -f "$file" ] || continue
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || fail "man $page has no $section section"
  done
  grep -q "$version" <<<"$text" || fail "man $page does not name version $version"
  options=$("$root/bin/$page" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)
  [ -n "$options" ] || fail "$page --help names no option"
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "man $page does not describe $option"
  done
  for code in 0 1 2; do
    grep -qE "^ +$code( |\$)" <<<"$text" || fail "man $page does not explain exit status $code"
  done
done

# The installed renderer finds the installed metafile helper: the metafile loads, and only the
# run refuses it (a metafile is not a bitmap the run can draw into). Without the helper the
# message would be "Cannot find the metafile helper ...".
sample=$(cd "$(dirname "$0")/../.." && pwd)/fuzz/corpus/wmf/red_rectangle.wmf
out=$("$root/bin/tessellon-render" --quiet "$sample" -o "$stage/wmf.bmp" 2>&1)
case $out in
*"Can only modify an image if it contains a bitmap") ;;
*) fail "the installed tessellon-render does not load a metafile: $out" ;;
esac
# ...and the installed video library, loaded only for a video: the 3D preview's wiggle is a GIF.
LD_DEBUG=files LD_DEBUG_OUTPUT="$stage/ld" "$root/bin/tessellon-render" --quiet \
  "$root/share/icons/hicolor/64x64/apps/tessellon.png" --wiggle "$stage/wiggle.gif" >/dev/null 2>&1 ||
  fail "the installed tessellon-render does not write a wiggle GIF"
[ -s "$stage/wiggle.gif" ] || fail "the installed tessellon-render wrote no wiggle GIF"
grep -hF "file=$root/" "$stage"/ld.* | grep -qF "libexec/tessellon/tessellon-video.so" ||
  fail "the installed tessellon-render did not load the installed video library"
LD_DEBUG=files LD_DEBUG_OUTPUT="$stage/ld-still" "$root/bin/tessellon-render" --quiet \
  "$root/share/icons/hicolor/64x64/apps/tessellon.png" -o "$stage/still.bmp" >/dev/null 2>&1 ||
  fail "the installed tessellon-render does not render a picture"
! grep -qE "file=.*(tessellon-video|libavcodec)" "$stage"/ld-still.* ||
  fail "the installed tessellon-render loads the video libraries for a still"

# The launcher runs the installed program...
out=$("$root/bin/tessellon" --version 2>&1)
[ "$out" = "tessellon $version" ] || fail "bin/tessellon --version says '$out'"
# ...in $XDG_CONFIG_HOME/tessellon, made when missing, and in ~/.config/tessellon without it:
# the folder is the program's current folder once it runs (offscreen it runs until stopped).
config_check() {
  local label=$1 folder=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$@" "$root/bin/tessellon" >"$stage/run.log" 2>&1 &
  local pid=$! cwd=""
  for _ in $(seq 100); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null)
    [ "$cwd" = "$folder" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$cwd" = "$folder" ] || fail "$label: the program runs in '$cwd', not $folder: $(cat "$stage/run.log")"
}
config_check "XDG_CONFIG_HOME" "$stage/config/tessellon" HOME="$stage/home" XDG_CONFIG_HOME="$stage/config"
config_check "HOME" "$stage/home2/.config/tessellon" HOME="$stage/home2" XDG_CONFIG_HOME=
config_check "relative XDG_CONFIG_HOME" "$stage/home3/.config/tessellon" HOME="$stage/home3" XDG_CONFIG_HOME=rel

if [ $failures -ne 0 ]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "The installed tree is complete and valid."
