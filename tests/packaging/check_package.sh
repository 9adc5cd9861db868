#!/usr/bin/env bash
# Installs the game into a staging folder and checks what a desktop needs of it, then builds the
# Debian packages and checks what they hold and depend on.
#   check_package.sh <build-dir> <version>
# With Xvfb and xdotool here, also starts the staged game and checks that its window's class is
# the one its menu entry names.
set -euo pipefail

build=$1
version=$2
app_id=game.tessalor.Tessalor
work=$build/package-check
rm -rf "$work"
mkdir -p "$work"
faults=0
fault() { echo "FAIL: $*" >&2; faults=$((faults + 1)); }

# Staged install of the game.
stage=$work/stage
cmake --install "$build" --prefix "$stage" --component game >/dev/null
expected=(
  bin/tessalor
  share/applications/$app_id.desktop
  share/metainfo/$app_id.metainfo.xml
  share/icons/hicolor/scalable/apps/$app_id.svg
  share/doc/tessalor/copyright
  share/doc/tessalor/LICENSE
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  png=$stage/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [ -f "$png" ] && ! file "$png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA"; then
    fault "icon $size is not a $size x $size RGBA PNG: $(file -b "$png")"
  fi
done
for f in "${expected[@]}"; do
  [ -f "$stage/$f" ] || fault "not installed: $f"
done
desktop-file-validate "$stage/share/applications/$app_id.desktop" || fault "desktop entry does not validate"
appstreamcli validate --no-net "$stage/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.txt" 2>&1 \
  || { cat "$work/appstream.txt" >&2; fault "metainfo does not validate"; }
grep -q "<release version=\"${version%%+*}\"" "$stage/share/metainfo/$app_id.metainfo.xml" \
  || fault "metainfo has no release notes for ${version%%+*}"
banner=$(QT_QPA_PLATFORM=offscreen "$stage/bin/tessalor" --version) || fault "staged game does not answer --version"
[ "$banner" = "Tessalor $version" ] || fault "staged game says '$banner', not 'Tessalor $version'"

# The staged game's window carries the class its menu entry names.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$stage/share/applications/$app_id.desktop")
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  display=:$((200 + RANDOM % 500))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  HOME=$work/home XDG_CONFIG_HOME=$work/home/config DISPLAY=$display QT_QPA_PLATFORM=xcb \
    "$stage/bin/tessalor" >/dev/null 2>&1 &
  game=$!
  if DISPLAY=$display timeout 30 xdotool search --sync --class "^$wm_class\$" >/dev/null; then
    echo "window of class '$wm_class' is up"
  else
    fault "no window of class '$wm_class' appeared"
  fi
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
else
  echo "Xvfb or xdotool missing: window class not checked"
fi

# The packages.
cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.txt" 2>&1 \
  || { cat "$work/cpack.txt" >&2; fault "cpack failed"; }
deb=$(ls "$work"/deb/tessalor_*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ]; then
  fault "no tessalor_*.deb was made"
else
  dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents.txt"
  for f in "${expected[@]}"; do
    grep -qx "usr/$f" "$work/contents.txt" || fault "package lacks usr/$f"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = tessalor ] || fault "package name is not tessalor"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fault "package version is not $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6svg6 libqt6websockets6 fonts-noto-color-emoji; do
    echo "$depends" | grep -q "\b$lib\b" || fault "package does not depend on $lib: $depends"
  done
  for server in tessalor-server tessalor-accounts; do
    grep -qx "usr/bin/$server" "$work/contents.txt" && fault "the game's package holds $server"
  done
fi

# The servers' package, made when the servers install (component "server").
server_deb=$(ls "$work"/deb/tessalor-server_*.deb 2>/dev/null | head -n1 || true)
if [ -n "$server_deb" ]; then
  dpkg-deb --contents "$server_deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/server-contents.txt"
  for f in usr/bin/tessalor-server usr/lib/systemd/system/tessalor-server.service; do
    grep -qx "$f" "$work/server-contents.txt" || fault "server package lacks $f"
  done
  grep -qx "usr/bin/tessalor" "$work/server-contents.txt" && fault "the server package holds the game"
  [ "$(dpkg-deb -f "$server_deb" Version)" = "$version" ] || fault "server package version is not $version"
  dpkg-deb -f "$server_deb" Depends | grep -q "\blibqt6websockets6\b" || fault "server package does not depend on libqt6websockets6"
  echo "server package: $(basename "$server_deb")"
fi

if [ "$faults" -ne 0 ]; then
  echo "$faults fault(s)" >&2
  exit 1
fi
echo "package check passed: $(basename "${deb:-none}")"
