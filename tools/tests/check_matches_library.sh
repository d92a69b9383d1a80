#!/usr/bin/env bash
# `quarmel-sign check` (native) and quarmel-check.exe (the library, under
# Wine) on the same folders: each pair must agree on the result (passed or
# failed), on the trace words of the failure and on the name of the file it
# names, and the native check's failure record (folder_verdict) on the
# library's: its failure word and the failing path below the folder. The
# folders are those make_bases writes and a table of folders made with
# quarmel-sign: indexes as the tool writes them, hand-written indexes signed
# with `sign`, bases changed after indexing, names and texts in the code
# pages 1252 and 932 (the library under a Japanese locale, the native check
# with --code-page 932), and indexes generated at random (entries, byte
# order marks, UTF-16 of either order, zero units, separators, dots and
# blanks, releases). The check program of the build with the development
# strong key, when given, is compared with `check --strong-key` on folders
# indexed with and without that key.
#   check_matches_library.sh WORK_DIR MAKE_BASES QUARMEL_CHECK QUARMEL_SIGN SOURCE_DIR
#                            [STRONG_CHECK [FOLDER_VERDICT [LOCALE_DIR]]]
# Exits 77 (skipped) when QUARMEL_SIGN, the native preset's tool, is not built.
set -euo pipefail
work=$1 make_bases=$2 check=$3 tool=$4 source=$5 strong_check=${6:-}
verdict_tool=${7:-$(dirname "$tool")/tests/folder_verdict} locale_dir=${8:-$(dirname "$check")/../locale}
wine_run="$source/scripts/wine-run.sh"
[ -x "$tool" ] || { echo "skipped: $tool is not built (cmake --build --preset native)"; exit 77; }
[ -x "$verdict_tool" ] || { echo "skipped: $verdict_tool is not built (cmake --build --preset native)"; exit 77; }
code_page=1252  # the ANSI code page of both sides
key="$source/tests/keys/development.key"
strong_key="$source/tests/keys/development-strong.key"
strong_pub="$source/tests/keys/development-strong.pub"
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
failures=0

mkdir -p "$work"
root=$(mktemp -d "$work/matches.XXXXXX")
trap 'rm -rf "$root"' EXIT
"$wine_run" "$make_bases" "$(winpath "$root")"

# Runs a Windows program under the code page in force: Wine takes its ANSI
# code page from the locale.
wine_cp() {
  if [ "$code_page" = 932 ]; then
    LOCPATH=$locale_dir LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$wine_run" "$@"
  else
    "$wine_run" "$@"
  fi
}
# The verdict as "passed" or "failed: <trace words> <file name>[ (object
# exist)]", then " | " and the failure record: its word and the failing path
# below the folder.
library_verdict() {  # CHECK_PROGRAM FOLDER
  local output status record
  set +e
  output=$(wine_cp "$1" "$(winpath "$2")" --json | tr -d '\r')
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" = 0 ] || [ "$status" = 1 ] || { echo "exit $status: $output"; return; }
  record=$(python3 -c '
import json, sys
report = json.loads(sys.argv[1])
failure = report["failure"]
if failure is None:
    print("passed")
else:
    path = failure["path"] or ""
    prefix = sys.argv[2] + "\\"
    print("failed " + failure["reason"] + " " + (path[len(prefix):] if path.startswith(prefix) else path))
' "$output" "$(winpath "$2")")
  if [ "$status" = 0 ]; then echo "passed | $record"; return; fi
  echo "$(verdict_of "$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["trace"][0])' "$output")") | $record"
}
native_verdict() {  # FOLDER [OPTIONS]
  local folder=$1 output status record
  shift
  set +e
  output=$("$tool" check --code-page "$code_page" "$@" "$folder")
  status=$?
  record=$("$verdict_tool" --code-page "$code_page" "$@" "$folder")
  set -e
  if [ "$status" = 0 ]; then echo "passed | $record"; return; fi
  [ "$status" = 1 ] || { echo "exit $status: $output"; return; }
  echo "$(verdict_of "$(grep -m1 '^trace: ' <<<"$output" | sed 's/^trace: //')") | $record"
}
# A trace line's words, then the final component of the path it names.
verdict_of() {
  local line=$1 words marker=
  for words in "lock file failed" "invalid file size" "invalid file sign" "invalid xmlname sign" \
               "lock xmlname failed" "xmlname too large" "invalid xmlname release" \
               "xmlname release missing" "xmlname expired" "xmlname stale"; do
    if [ "${line#"$words"}" != "$line" ]; then
      local path=${line#"$words"}
      path=${path# }
      case "$path" in *" (object exist)") marker=" (object exist)"; path=${path% (object exist)} ;; esac
      path=${path##*[\\/]}
      echo "failed: $words${path:+ $path}$marker"
      return
    fi
  done
  echo "failed: unknown trace: $line"
}

# EXPECTED is the trace verdict, or "any" for generated folders, whose
# sides need only agree; RECORD (optional, else not compared with an
# expectation) the failure record.
compare() {  # NAME FOLDER EXPECTED [NATIVE OPTIONS]
  local name=$1 folder=$2 expected=$3
  shift 3
  local library native
  library=$(library_verdict "${check_program:-$check}" "$folder")
  native=$(native_verdict "$folder" "$@")
  last_verdict=$library
  [ "$library" = "$native" ] || fail "$name (code page $code_page): the library says '$library', quarmel-sign check '$native'"
  [ "$expected" = any ] || [ "${library%% | *}" = "$expected" ] ||
    fail "$name (code page $code_page): the library says '$library', expected '$expected'"
}

# For each name, what the lookup hands out after the check: the path below
# the folder, or "not found"; both sides must agree.
compare_lookups() {  # NAME FOLDER LOOKUP...
  local name=$1 folder=$2 library native
  shift 2
  set +e
  library=$("$wine_run" "$check" "$(winpath "$folder")" "$@" | tr -d '\r' | below "$(winpath "$folder")\\" "$@")
  native=$("$tool" check "$folder" "$@" | below "$folder/" "$@")
  set -e
  [ "$library" = "$native" ] || fail "$name lookups: the library hands out
$library
and quarmel-sign check
$native"
  [ -n "$library" ] || fail "$name lookups: nothing handed out"
}
# The lines "NAME: PATH" of the names given, with PREFIX dropped from PATH.
below() {  # PREFIX NAME...
  local prefix=$1 line wanted
  shift
  while IFS= read -r line; do
    for wanted in "$@"; do
      [ "${line#"$wanted: "}" != "$line" ] || continue
      line=${line#"$wanted: "}
      printf '%s: %s\n' "$wanted" "${line#"$prefix"}"
    done
  done
}

signed_index() {  # FOLDER: writes the index from stdin and signs it
  cat >"$1/zeq.dnx"
  "$tool" sign -k "$key" -q "$1/zeq.dnx" 2>/dev/null >/dev/null
}
# Each case "NAME|EXPECTED|INDEX TEXT" (printf's escapes) over the folder $base.
compare_table() {  # CASE...
  local entry name expected text
  for entry in "$@"; do
    IFS='|' read -r name expected text <<<"$entry"
    printf "$text" | signed_index "$base"
    compare "$name" "$base" "$expected"
  done
}
sign_text() { "$tool" info --json "$1" | python3 -c 'import json,sys; print(json.load(sys.stdin)["lines"][-1]["text"])'; }
new_folder() {  # NAME: a folder of two signed bases, indexed by the tool
  local f="$root/$1"
  mkdir -p "$f/sub"
  printf 'main base\n' >"$f/main.dat"
  printf 'second base, in a folder\n' >"$f/sub/other.dat"
  "$tool" index -k "$key" --sign-bases -q "$f" >/dev/null 2>&1
  printf '%s' "$f"
}

for name in good bad_size bad_index no_index; do
  case $name in
    good) expected=passed ;;
    bad_size) expected="failed: invalid file size second.dat" ;;
    bad_index) expected="failed: invalid xmlname sign" ;;
    no_index) expected="failed: lock xmlname failed" ;;
  esac
  compare "make_bases $name" "$root/$name" "$expected"
done

f=$(new_folder indexed)
compare "as indexed" "$f" passed
f=$(new_folder grown)
printf 'x' >>"$f/sub/other.dat"
compare "base grown" "$f" "failed: invalid file size other.dat"
f=$(new_folder missing)
rm "$f/main.dat"
compare "base missing" "$f" "failed: lock file failed main.dat"
f=$(new_folder tampered)
sed -i 's/main base/main bass/' "$f/main.dat"
compare "base changed, same size" "$f" "failed: invalid file sign main.dat"
f=$(new_folder index_changed)
sed -i 's/main.dat/mainXdat/' "$f/zeq.dnx"
compare "index changed" "$f" "failed: invalid xmlname sign"
f=$(new_folder index_empty)
: >"$f/zeq.dnx"
compare "index empty" "$f" "failed: lock xmlname failed"
f=$(new_folder index_huge)
truncate -s $((32 * 1024 * 1024 + 1)) "$f/zeq.dnx"
compare "index above the size limit" "$f" "failed: xmlname too large"
f=$(new_folder with_release)
"$tool" index -k "$key" --serial 5 --expires 30d -q "$f" >/dev/null 2>&1
compare "index naming a release" "$f" passed

# Hand-written indexes over the bases of one folder.
base=$(new_folder hand)
main_text=$(sign_text "$base/main.dat") other_text=$(sign_text "$base/sub/other.dat")
main_size=$(stat -c %s "$base/main.dat") other_size=$(stat -c %s "$base/sub/other.dat")
: >"$base/empty.dat"
cases=(
  "letter case and a slash|passed|[Bases]\r\n0=Main.DAT,$main_text,$main_size,\r\n1=SUB/other.dat,$other_text,$other_size,"
  "doubled backslashes|passed|[Bases]\r\n0=\\\\\\\\main.dat,$main_text,$main_size,\r\n1=sub\\\\\\\\other.dat,$other_text,$other_size,"
  "quotes, blanks, comments and a gap|passed|; made by hand\r\n[bases]\r\n 0 = \"main.dat,$main_text,$main_size,\"\r\n2=missing.dat,x,1,"
  "a byte order mark|passed|\xef\xbb\xbf[Bases]\r\n0=main.dat,$main_text,$main_size,"
  "no comma after the size|failed: invalid xmlname sign|[Bases]\r\n0=main.dat,$main_text,$main_size"
  "empty name|failed: invalid xmlname sign|[Bases]\r\n0=,$main_text,$main_size,"
  "size without digits|failed: invalid xmlname sign|[Bases]\r\n0=main.dat,$main_text,abc,"
  "second entry cut by the value limit|failed: invalid xmlname sign|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n1=$(printf 'n%.0s' $(seq 4100)),x,1,"
  "no size|failed: invalid xmlname sign|[Bases]\r\n0=main.dat,$main_text"
  "name only|failed: invalid xmlname sign|[Bases]\r\n0=main.dat"
  "empty size|failed: invalid xmlname sign|[Bases]\r\n0=main.dat,$main_text,,"
  "size read as atoi reads it|passed|[Bases]\r\n0=main.dat,$main_text,\t+000${main_size}abc,more,fields"
  "size with a blank and more digits|passed|[Bases]\r\n0=main.dat,$main_text, $main_size 7,"
  "negative size|failed: invalid file size main.dat|[Bases]\r\n0=main.dat,$main_text,-1,"
  "size beyond 32 bits, negative|failed: invalid file size main.dat|[Bases]\r\n0=main.dat,$main_text,-$((4294967296 - main_size)),"
  "size one too small|failed: invalid file size main.dat|[Bases]\r\n0=main.dat,$main_text,$((main_size - 1)),"
  "no entry 0|passed|[Bases]\r\n1=main.dat,x,1,\r\n00=main.dat,x,1,\r\n+0=main.dat,x,1,"
  "an empty entry 0 ends the list|passed|[Bases]\r\n0=\r\n1=main.dat,x,1,"
  "a second [Bases] section is not read|passed|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Bases]\r\n1=gone.dat,x,1,"
  "size beyond 32 bits|failed: invalid file size main.dat|[Bases]\r\n0=main.dat,$main_text,$((main_size + 4294967296)),"
  "text of another base|failed: invalid file sign main.dat|[Bases]\r\n0=main.dat,$other_text,$main_size,"
  "text in other letter case|failed: invalid file sign main.dat|[Bases]\r\n0=main.dat,${main_text,,},$main_size,"
  "empty base|failed: lock file failed empty.dat (object exist)|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n1=empty.dat,x,0,"
  "console device|failed: lock file failed conin\$ (object exist)|[Bases]\r\n0=conin\$,x,1,"
  "folder listed|failed: lock file failed sub (object exist)|[Bases]\r\n0=sub,x,1,"
  "a name Windows cannot hold|failed: lock file failed a?b.dat|[Bases]\r\n0=a?b.dat,x,1,"
  "trailing dot and blank|passed|[Bases]\r\n0=main.dat. ,$main_text,$main_size,"
  "a dot-dot step|passed|[Bases]\r\n0=sub\\\\..\\\\main.dat,$main_text,$main_size,"
  "a release|passed|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=7\r\nExpires=2999-01-01T00:00:00Z"
  "a release expired|failed: xmlname expired|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=7\r\nExpires=2001-01-01T00:00:00Z"
  "a release section in lower case|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[release]\r\nSerial=7"
  "a release section twice|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=7\r\n[Release]\r\nSerial=7"
  "a serial with a leading zero|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=07"
  "a serial quoted|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=\"7\""
  "a comment in the release|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=7\r\n; note"
  "a release without serial|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nExpires=2999-01-01T00:00:00Z"
  "an expiry without seconds|failed: invalid xmlname release|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n[Release]\r\nSerial=7\r\nExpires=2999-01-01T00:00Z"
)
compare_table "${cases[@]}"

printf "[Bases]\r\n0=Main.DAT,$main_text,$main_size,\r\n1=SUB/other.dat,$other_text,$other_size,\r\n2=gone.dat,x,1," |
  signed_index "$base"
compare_lookups "names lowered and normalised" "$base" main.dat Main.DAT other.dat gone.dat
compare_lookups "make_bases bad_size" "$root/bad_size" first.dat second.dat

# Text in UTF-16 with its byte order mark; a base whose name on disk is in
# capitals; the index's own name in capitals.
{ printf '\xff\xfe'; printf "[Bases]\r\n0=main.dat,$main_text,$main_size," | iconv -f ASCII -t UTF-16LE; } |
  signed_index "$base"
compare "UTF-16 text" "$base" passed
cp "$base/main.dat" "$base/CAPS.DAT"
printf "[Bases]\r\n0=caps.dat,$main_text,$main_size," | signed_index "$base"
compare "a name in capitals on disk" "$base" passed
mv "$base/zeq.dnx" "$base/ZEQ.DNX"
compare "the index's name in capitals" "$base" passed
rm "$base/ZEQ.DNX"

# Folders on which the two sides once disagreed: a zero unit in UTF-16 text
# ends nothing but the name or value it stands in; a name ending in a
# separator names no file; a name the code page lacks is no entry.
printf 'x' >"$base/\xc5\x82.dat"
cp "$base/main.dat" "$base/\xc5\x82.dat"
{ printf '\xff\xfe'; printf "[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n\0\r\n[Release]\r\nSerial=7\r\nExpires=2001-01-01T00:00:00Z" |
    iconv -f ASCII -t UTF-16LE; } | signed_index "$base"
compare "UTF-16 text, a zero unit before an expired release" "$base" "failed: xmlname expired"
printf "[Bases]\r\n0=sub\\\\other.dat\\\\,$other_text,$other_size," | signed_index "$base"
compare "a name ending in a backslash" "$base" "failed: lock file failed"
printf "\xef\xbb\xbf[Bases]\r\n0=\xc5\x82.dat,$main_text,$main_size," | signed_index "$base"
compare "UTF-8 text naming a character outside code page 1252" "$base" "failed: invalid xmlname sign"
[ "${last_verdict#* | }" = "failed index-entry zeq.dnx" ] || fail "the name outside the code page: $last_verdict"

# The hand-written table and names of code page 932, the library under a
# Japanese locale: trail bytes 0x5C (U+8868, U+30BD) and a letter (U+30A2,
# 83 41) are no separators and no letters, a half-width katakana is one
# byte, and a lead byte that swallows the dot (81 2E, which the platform
# makes U+30FB) is no entry, though a file of that name is there.
code_page=932
compare_table "${cases[@]}"
mkdir -p "$base/$(printf '\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88')"
for name in '\xe8\xa1\xa8.dat' '\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88/a.dat' '\xe3\x82\xa2.dat' \
            '\xef\xbd\xb1.dat' '\xe3\x82\xbdx.dat' '\xe3\x83\xbbdat'; do
  cp "$base/main.dat" "$base/$(printf "$name")"
done
cases_932=(
  "a trail byte 0x5C|passed|[Bases]\r\n0=\x95\x5c.dat,$main_text,$main_size,"
  "a trail byte 0x5C in a folder's name|passed|[Bases]\r\n0=\x83\x5c\x83\x74\x83\x67\x5ca.dat,$main_text,$main_size,"
  "a trail byte 0x5C then a separator, doubled|passed|[Bases]\r\n0=\x83\x5c\x83\x74\x83\x67\x5c\x5c\x5ca.dat,$main_text,$main_size,"
  "a trail byte that is a capital|passed|[Bases]\r\n0=\x83\x41.dat,$main_text,$main_size,"
  "a capital after a trail byte 0x5C|passed|[Bases]\r\n0=\x83\x5cX.DAT,$main_text,$main_size,"
  "a half-width katakana|passed|[Bases]\r\n0=\xb1.dat,$main_text,$main_size,"
  "a trail byte 0x5C, wrong size|failed: invalid file size 表.dat|[Bases]\r\n0=\x95\x5c.dat,$main_text,1,"
  "a lead byte that swallows the dot|failed: invalid xmlname sign|[Bases]\r\n0=\x81.dat,$main_text,$main_size,"
  "a lead byte at the end of a name|failed: invalid xmlname sign|[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n1=sub\\\\\x82,$main_text,$main_size,"
  "UTF-8 text in code page 932|passed|\xef\xbb\xbf[Bases]\r\n0=\xe8\xa1\xa8.dat,$main_text,$main_size,\r\n1=\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88\\\\a.dat,$main_text,$main_size,"
  "UTF-8 text naming a character outside code page 932|failed: invalid xmlname sign|\xef\xbb\xbf[Bases]\r\n0=main.dat,$main_text,$main_size,\r\n1=\xc5\x82.dat,$main_text,$main_size,"
)
compare_table "${cases_932[@]}"

# Generated indexes under both code pages: the sides must agree on each.
for code_page in 1252 932; do
  generated=$(mktemp -d "$root/generated.XXXXXX")
  python3 "$source/tools/tests/random_indexes.py" "$code_page" "$code_page" "$base" "$base/main.dat" \
    "$main_text" 40 "$generated/indexes"
  kinds=
  for index in "$generated"/indexes/*.ini; do
    signed_index "$base" <"$index"
    compare "generated index $(basename "$index") $(od -An -c "$index" | tr -s ' ' | head -c 300)" "$base" any
    kinds+="${last_verdict#* | }"$'\n'
  done
  # The table reaches passes and failures of several kinds.
  for kind in passed "failed index-entry" "failed base-missing" "failed base-size"; do
    grep -q "^$kind" <<<"$kinds" || fail "generated indexes under code page $code_page: none $kind"
  done
done
code_page=1252

if [ -n "$strong_check" ]; then
  check_program=$strong_check
  f=$(new_folder legacy_only)
  compare "strong library, legacy index" "$f" "failed: invalid xmlname sign" --strong-key "$strong_pub"
  f=$(new_folder strong)
  # A library with strong keys wants the index to name its release.
  "$tool" index -k "$key" --strong-key "$strong_key" --sign-bases --serial 1 -q "$f" >/dev/null 2>&1
  compare "strong library, strong index" "$f" passed --strong-key "$strong_pub"
  unset check_program
fi

[ "$failures" = 0 ] || exit 1
echo "quarmel-sign check and the library agree"
