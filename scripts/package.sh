#!/usr/bin/env bash
# Builds the Debian packages from the build in build/ (bringing it up to date
# first; after scripts/test.sh there is nothing to build) and checks them:
# lintian on both; the files each lists (tests/packaging/package_files_test.sh);
# for kelvora the desktop entry, the AppStream entry and the manual pages as
# they are in the package; that python3-kelvora's package imports from its files. Then installs both with apt-get, runs
# them and purges them (tests/packaging/install_test.sh). The packages are
# build/package/kelvora_*.deb and build/package/python3-kelvora_*.deb.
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
python_debs=(build/package/python3-kelvora_*.deb)
python_deb=${python_debs[0]}
for built in "$deb" "$python_deb"; do
    echo "Built $built"
    dpkg-deb -f "$built" Package Version Architecture Section Depends Recommends
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Errors fail; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
lintian --fail-on error --tag-display-limit 0 "$python_deb" ||
    fail "lintian reports errors in $(basename "$python_deb")"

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

# The files both packages list: kelvora's manuals and examples, and
# python3-kelvora's Python files (no byte-code: python3 writes its own where
# it may), documents and example, nothing else.
bash tests/packaging/package_files_test.sh "$deb" "$python_deb" || fail "the packages' files"

# python3-kelvora: for every architecture, and the package imports from its
# files alone.
python_contents=$(mktemp -d)
trap 'rm -rf "$contents" "$python_contents"' EXIT
dpkg-deb -x "$python_deb" "$python_contents"
[ "$(dpkg-deb -f "$python_deb" Architecture)" = all ] || fail "python3-kelvora is not Architecture: all"
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$python_contents/usr/lib/python3/dist-packages /usr/bin/python3 -c \
    'import kelvora, sys; sys.exit(0 if kelvora.__file__.startswith(sys.argv[1]) else 1)' \
    "$python_contents" || fail "the package kelvora does not import from python3-kelvora's files"

echo "Packages built and checked in $((SECONDS - start)) s"
[ "$failures" -eq 0 ] || exit 1

bash tests/packaging/install_test.sh "$deb" "$python_deb"
echo "Package step took $((SECONDS - start)) s"
