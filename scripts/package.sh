#!/usr/bin/env bash
# Builds the Debian package from the build in build/ (bringing it up to date
# first; after scripts/test.sh there is nothing to build) and checks it:
# lintian, the desktop entry, the AppStream entry and the manual pages as they
# are in the package; then installs it with apt-get, runs it and purges it
# (tests/packaging/install_test.sh). The package is build/package/*.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
[ -f build/CPackConfig.cmake ] || cmake --preset default
cmake --build build
start=$SECONDS

rm -rf build/package
cpack --config build/CPackConfig.cmake >build/cpack.log 2>&1 || { cat build/cpack.log; exit 1; }
debs=(build/package/kelvora_*.deb)
deb=${debs[0]}
echo "Built $deb"
dpkg-deb -f "$deb" Package Version Architecture Section Depends

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Errors fail; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
desktop-file-validate "$contents/usr/share/applications/kelvora.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml ||
    fail "appstreamcli validate"
for page in "$contents"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page") renders with warnings: $warnings"
done
echo "Package built and checked in $((SECONDS - start)) s"
[ "$failures" -eq 0 ] || exit 1

bash tests/packaging/install_test.sh "$deb"
echo "Package step took $((SECONDS - start)) s"
