#!/usr/bin/env bash
# menu-first-click.sh BUNDLE VIEWCLICKS DISPLAY OUTDIR [RUNS]
# Tries the Windows bundle's main menu as a user meets it under Wine: the editor in a
# Windows host, on a virtual screen (Xvfb on :DISPLAY) with openbox, in a fresh Wine
# prefix for every run; VIEWCLICKS clicks on the display pane's key (VIEW, 6 s
# apart), a 2 s rest on the MENU key (its tooltip shows), one click, 10 s. A run
# counts as "shown" only when more than half of the screen inside the menu's window
# differs from before the click: a mapped but unpainted menu is "lost".
# HOST: the Windows program that opens the editor, with the bundle folder (Z:\...)
# as its one argument; by default our own, build-win/tests/qn_window_host.exe, whose
# "editor at X Y" line says where the editor's top-left corner is. For another host,
# VIEW_X and VIEW_Y give that corner. The keys are found from there at 100 %.
# Needs Xvfb, openbox, xdotool, x11-utils (xwininfo), imagemagick, wine64. Uses the
# X display given: pick one no one else uses.
# Prints one line per run and the totals; exits 1 when any run lost the click, 2 when
# it could not run.
set -u
if [ $# -lt 4 ]; then
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="$(readlink -f "$1")"; n="$2"; disp=":$3"; out="$(mkdir -p "$4" && cd "$4" && pwd)"; runs="${5:-3}"
host="${HOST:-$root/build-win/tests/qn_window_host.exe}"
[ -f "$host" ] || { echo "no host program at $host"; exit 2; }
dll="$bundle/Contents/x86_64-win/$(basename "$bundle")"
[ -f "$dll" ] || { echo "not a Windows VST3 bundle (no $dll): the bundle folder keeps its built name"; exit 2; }
for tool in Xvfb openbox xdotool xwininfo import convert compare; do
  command -v "$tool" > /dev/null || { echo "$tool is missing"; exit 2; }
done
w=/usr/lib/wine/wine64; [ -x $w ] || w=$(command -v wine64)
no_aslr=(bash "$root/tools/no-aslr.sh")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=$disp
shown=0; lost=0
for r in $(seq 1 "$runs"); do
  t="$out/run$r"; rm -rf "$t"; mkdir -p "$t"; export WINEPREFIX="$t/prefix"
  Xvfb $disp -screen 0 2560x1440x24 -nolisten tcp > "$t/xvfb.log" 2>&1 & xp=$!
  sleep 2; openbox > "$t/openbox.log" 2>&1 & op=$!
  timeout 300 "${no_aslr[@]}" $w wineboot --init > /dev/null 2>&1
  "${no_aslr[@]}" $w "$host" "Z:$(echo "$bundle" | sed 's|/|\\|g')" > "$t/host.log" 2>&1 & ep=$!
  sleep 20
  # Where the editor is: as the host says (waiting up to 60 s more for its line on
  # a slow start), else VIEW_X and VIEW_Y (0 22 by default).
  vx="${VIEW_X:-}"; vy="${VIEW_Y:-}"
  if [ -z "$vx" ] || [ -z "$vy" ]; then
    for _ in $(seq 1 60); do grep -q '^editor at' "$t/host.log" && break; sleep 1; done
    said=$(sed -n 's/^editor at \(-\{0,1\}[0-9]*\) \(-\{0,1\}[0-9]*\),.*/\1 \2/p' "$t/host.log" | tail -n 1)
    if [ -n "$said" ]; then vx=${said% *}; vy=${said#* }; else vx=0; vy=22; fi
  fi
  for i in $(seq 1 "$n"); do xdotool mousemove $((vx + 1283)) $((vy + 26)) click 1; sleep 6; done
  xdotool mousemove $((vx + 482)) $((vy + 26)); sleep 2; import -window root "$t/before.png"
  lit=$(convert "$t/before.png" -crop 1480x576+$vx+$vy -colorspace gray -format '%[fx:mean>0.02]' info:)
  if [ "$lit" != 1 ]; then
    echo "run $r: the editor did not open (see $t/before.png and $t/host.log)"
    kill $ep 2> /dev/null; WINEPREFIX="$t/prefix" "$(dirname $w)/wineserver" -k 2> /dev/null
    kill $op $xp 2> /dev/null; exit 2
  fi
  xdotool click 1; sleep 10; import -window root "$t/after.png"
  geo=""
  for id in $(xwininfo -root -tree | awk '/"menu"/ {print $1}'); do
    g=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} /Map State/{s=$3} END{if (s=="IsViewable") print w "x" h "+" x "+" y}')
    [ -n "$g" ] && geo="$g"
  done
  if [ -n "$geo" ]; then
    convert "$t/before.png" -crop "$geo" +repage "$t/before-menu.png"
    convert "$t/after.png" -crop "$geo" +repage "$t/after-menu.png"
    px=$(compare -metric AE "$t/before-menu.png" "$t/after-menu.png" null: 2>&1 | cut -d' ' -f1)
  else
    px=0
  fi
  # Drawn: more than half of the window's pixels changed (a strip of a shadow is not
  # a menu).
  half=0; [ -n "$geo" ] && { wh=${geo%%+*}; half=$(( ${wh%x*} * ${wh#*x} / 2 )); }
  if [ -n "$geo" ] && [ "${px%.*}" -gt "$half" ]; then res=shown; shown=$((shown + 1)); else res=lost; lost=$((lost + 1)); fi
  echo "run $r, toggles $n, editor at $vx $vy: menu window ${geo:-none}, $px pixels changed inside it: $res"
  kill $ep 2> /dev/null; sleep 2; WINEPREFIX="$t/prefix" "$(dirname $w)/wineserver" -k 2> /dev/null
  kill $op $xp 2> /dev/null; wait $xp $op 2> /dev/null
  rm -rf "$t/prefix"
done
echo "toggles $n: shown on the first click $shown, lost $lost"
[ "$lost" -eq 0 ]
