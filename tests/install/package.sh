#!/usr/bin/env bash
# cpack -G DEB from the build tree: the package's control data, its files
# (the programs, the library and its header, the page, the man pages, the
# unit), and the unit checked by systemd-analyze verify against the
# package's own files where systemd is installed.
#   package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing: not a Debian system" >&2; exit 77; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(find "$work/out" -maxdepth 1 -name 'triodex_*.deb')
[ -n "$deb" ] || fail "no triodex_*.deb made: $(ls "$work/out")"

dpkg-deb -I "$deb" >"$work/info"
for want in "Package: triodex" "Version: 1.0.0" "Architecture: $(dpkg --print-architecture)" \
            "Depends: .*libc6" "Section: games" " postinst" " prerm" " postrm"; do
  grep -q -- "$want" "$work/info" || fail "dpkg-deb -I lacks '$want':
$(cat "$work/info")"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for want in /usr/bin/triodex /usr/bin/triodex-gen /usr/bin/triodex-probe /usr/bin/triodex-serve \
            /usr/include/triodex.h /usr/lib/systemd/system/triodex-serve.service \
            /usr/share/triodex/web/index.html /usr/share/doc/triodex/LICENSE; do
  grep -qx -- "$want" "$work/files" || fail "the package lacks $want"
done
grep -q '^/usr/lib/.*libtriodex\.so\.1$' "$work/files" || fail "the package lacks libtriodex.so.1"
grep -q '^/usr/lib/.*pkgconfig/triodex\.pc$' "$work/files" || fail "the package lacks triodex.pc"
if command -v help2man >/dev/null; then
  for p in triodex triodex-gen triodex-probe triodex-serve; do
    grep -qx "/usr/share/man/man1/$p.1.gz" "$work/files" || fail "the package lacks the man page of $p"
  done
fi
if grep -q '/usr/local\|node_modules/chessground/src/' "$work/files"; then
  fail "the package holds files it should not: $(grep '/usr/local\|chessground/src/' "$work/files" | head -3)"
fi

mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
unit=$work/unpacked/usr/lib/systemd/system/triodex-serve.service
grep -q '^ExecStart=/usr/bin/triodex-serve .*--data /var/lib/triodex' "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
grep -q '^prefix=/usr$' "$(find "$work/unpacked" -name triodex.pc)" || fail "triodex.pc does not name /usr"
for option in DynamicUser=yes NoNewPrivileges=yes ProtectSystem=strict ProtectHome=yes PrivateTmp=yes; do
  grep -qx "$option" "$unit" || fail "the unit lacks $option"
done
if command -v systemd-analyze >/dev/null; then
  # The unit as packaged, its program the package's own (verify wants it to
  # exist); the man page it names is the package's, not yet installed.
  mkdir -p "$work/units"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$work/unpacked/usr/bin/|" "$unit" >"$work/units/triodex-serve.service"
  systemd-analyze verify --man=no "$work/units/triodex-serve.service" >"$work/verify" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify")"
  if grep -v '^$' "$work/verify" | grep -q .; then fail "systemd-analyze verify said: $(cat "$work/verify")"; fi
  echo "systemd-analyze verify: the unit passes"
else
  echo "systemd-analyze missing: the unit's verification skipped" >&2
fi
echo "package $(basename "$deb"): $(wc -l <"$work/files") entries as expected"
