#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a
# desktop finds there: the commands, the program out of PATH, the menu entry,
# the icons at their sizes, the AppStream metadata, the manual pages and the
# Debian documentation files; then runs the desktop's own checkers on them.
# Usage: install_layout.sh BUILD-DIR
build=$1
source "$(dirname "$0")/preamble.sh" cmake

stage="$work/stage"
prefix="$work/prefix"  # an absolute prefix of our own: the stage is $stage$prefix
if ! DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
root="$stage$prefix"
id=br.com.ardelo.Ardelo

# Every file the installation holds, and nothing else.
expected=(
  bin/ardelo
  bin/ardelo-banco
  libexec/ardelo/Ardelo
  libexec/ardelo/ardelo-banco
  libexec/ardelo/ardelo-paradox
  libexec/ardelo/ardelo-server.so
  libexec/ardelo/ardelo-sheets.so
  libexec/ardelo/ardelo-print.so
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/man/man1/ardelo.1.gz
  share/man/man1/ardelo-banco.1.gz
  share/doc/ardelo/copyright
  share/doc/ardelo/changelog.gz
)
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the expected ones (< expected, > installed)"

for command in bin/ardelo bin/ardelo-banco libexec/ardelo/Ardelo libexec/ardelo/ardelo-paradox; do
  [ -x "$root/$command" ] || fail "$command is not executable"
done
# The command path's ardelo-banco is a relative link, so that it finds the
# Paradox reader beside its target wherever the tree is installed.
[ "$(readlink "$root/bin/ardelo-banco")" = ../libexec/ardelo/ardelo-banco ] ||
  fail "bin/ardelo-banco is not a link to ../libexec/ardelo/ardelo-banco"
sh -n "$root/bin/ardelo" || fail "the launcher is not a valid shell script"

# libpq comes with the server module alone, which the command finds beside
# it (also when started through the link in bin).
for binary in libexec/ardelo/Ardelo libexec/ardelo/ardelo-banco; do
  if readelf -d "$root/$binary" | grep -q 'NEEDED.*libpq'; then
    fail "$binary links libpq itself"
  fi
done
readelf -d "$root/libexec/ardelo/ardelo-server.so" | grep -q 'NEEDED.*libpq' || fail "the server module does not link libpq"
# Qt's print support likewise comes with the print module alone, loaded the
# first time the user prints: the window's start maps none of it.
if ldd "$root/libexec/ardelo/Ardelo" | grep -q 'libQt6PrintSupport'; then
  fail "the program maps libQt6PrintSupport at start"
fi
readelf -d "$root/libexec/ardelo/ardelo-print.so" | grep -q 'NEEDED.*libQt6PrintSupport' ||
  fail "the print module does not link libQt6PrintSupport"
# The CSV and spreadsheet libraries come with the sheets module alone,
# loaded the first time one of those files is imported or exported.
for library in libcsv libzip libxlsxwriter; do
  for binary in libexec/ardelo/Ardelo libexec/ardelo/ardelo-banco; do
    if ldd "$root/$binary" | grep -q "$library"; then
      fail "$binary maps $library at start"
    fi
  done
  readelf -d "$root/libexec/ardelo/ardelo-sheets.so" | grep -q "NEEDED.*$library" ||
    fail "the sheets module does not link $library"
done
said=$("$root/bin/ardelo-banco" check "postgresql:///agenda?host=$work/nowhere" 2>&1)
grep -q "s.PGSQL.5432" <<<"$said" || fail "the installed command does not reach the server's engine: $said"
printf 'Nome;Telefone\r\nAna;123\r\n' >"$work/a.csv"
said=$("$root/bin/ardelo-banco" import "$work/a.csv" --into "$work/a.db" 2>&1) ||
  fail "the installed command does not read CSV through its sheets module: $said"

# Each icon is a PNG of the size its folder names.
for size in "${sizes[@]}"; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || continue
  # PNG signature, then the IHDR chunk: width and height, 4 bytes each.
  read -r magic < <(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n'; echo)
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$magic" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
  [ "$width x $height" = "$size x $size" ] || fail "$icon is $width x $height, expected $size x $size"
done

# Compressed as Debian installs them, and readable by man without warnings.
for page in ardelo ardelo-banco; do
  file="$root/share/man/man1/$page.1.gz"
  [ -f "$file" ] || continue
  gzip -t "$file" || fail "$page.1.gz is not a valid gzip file"
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
    LC_ALL=C.UTF-8 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page(1) has no NAME section"
  fi
done
gzip -t "$root/share/doc/ardelo/changelog.gz" 2>/dev/null || fail "changelog.gz is not a valid gzip file"

desktop="$root/share/applications/$id.desktop"
grep -qx 'GenericName\[pt_BR\]=Agenda telefônica' "$desktop" || fail "the menu entry lacks its Portuguese generic name"
grep -qx 'Categories=Office;ContactManagement;Qt;' "$desktop" || fail "the menu entry lacks its categories"
grep -qx "Icon=$id" "$desktop" || fail "the menu entry does not name the icon $id"

if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate warns: $out"
else
  echo "SKIP desktop-file-validate: desktop-file-utils is not installed"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
else
  echo "SKIP appstreamcli: appstream is not installed"
fi

finish
