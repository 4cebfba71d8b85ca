#!/usr/bin/env bash
# Builds DIST_DIR/Plexudo-VERSION-ARCH.msi from one Windows build folder with Debian's wixl. The
# files it installs are listed in windows/package/files; VERSION is the project's version unless
# PLEXUDO_PACKAGE_VERSION names another (the upgrade test builds a newer one that way).
set -euo pipefail
build=$(cd "${1:?usage: build.sh BUILD_DIR DIST_DIR}" && pwd)
mkdir -p "${2:?usage: build.sh BUILD_DIR DIST_DIR}"
dist=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
arch=$(cat "$build/plexudo-arch")
version=${PLEXUDO_PACKAGE_VERSION:-$(head -n 1 "$root/VERSION")}
wxs="$build/Plexudo-$version-$arch.wxs"
python3 "$here/make_wxs.py" --arch "$arch" --version "$version" --idl "$root/windows/plexudo.idl" \
  --files "$here/files" --output "$wxs"
# wixl takes the package's platform from -a and says so about Package/@Platform; nothing else.
(cd "$build" && wixl -a "$arch" -o "$dist/Plexudo-$version-$arch.msi" "$wxs")
echo "$dist/Plexudo-$version-$arch.msi"
