#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. Idempotent: when
# everything is present it only checks and returns.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
# The win32 threading flavour: binaries without winpthreads' imports.
have_cmd i686-w64-mingw32-g++-win32 || need+=(g++-mingw-w64-i686-win32)
have_cmd i686-w64-mingw32-gcc-win32 || need+=(gcc-mingw-w64-i686-win32)
have_cmd i686-w64-mingw32-windres || need+=(binutils-mingw-w64-i686)
have_cmd g++ || need+=(g++)
have_cmd clang++ || need+=(clang)
# lld-link and llvm-dlltool: quarmelc.lib and the MSVC-style host of quarmelc.dll.
have_cmd lld-link || need+=(lld)
have_cmd llvm-dlltool || need+=(llvm)
have_pkg libclang-rt-14-dev || need+=(libclang-rt-14-dev)
have_pkg libssl-dev || need+=(libssl-dev)
have_pkg zlib1g-dev || need+=(zlib1g-dev)
have_pkg nlohmann-json3-dev || need+=(nlohmann-json3-dev)
have_cmd openssl || need+=(openssl)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
have_pkg googletest || need+=(googletest)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libgmock-dev || need+=(libgmock-dev)
# The Debian package's dependencies; the manual page's and completion's checks.
have_cmd dpkg-shlibdeps || need+=(dpkg-dev)
have_cmd groff || need+=(groff-base)
have_pkg bash-completion || need+=(bash-completion)
# The Debian package's own check (its test and package.sh deb run it).
have_cmd lintian || need+=(lintian)
have_cmd python3 || need+=(python3)
# Ed25519 test vectors for ed25519_test.
have_pkg python3-cryptography-vectors || need+=(python3-cryptography-vectors)
# The check programs' JSON output is validated against tools/check_result.schema.json.
have_pkg python3-jsonschema || need+=(python3-jsonschema)
# The host kit: Authenticode signatures on request, and its test's pkg-config host.
have_cmd osslsigncode || need+=(osslsigncode)
have_cmd pkg-config || need+=(pkgconf)
have_cmd wine || need+=(wine)
have_pkg wine32:i386 || need+=(wine32:i386)
# Strong keys in tokens: p11-kit's PKCS#11 header and proxy module; SoftHSM2
# and pkcs11-tool for the token tests.
have_pkg libp11-kit-dev || need+=(libp11-kit-dev)
have_pkg p11-kit-modules || need+=(p11-kit-modules)
have_cmd softhsm2-util || need+=(softhsm2)
have_cmd pkcs11-tool || need+=(opensc)
# Locale sources for the double-byte code page tests (localedef in the build).
have_pkg locales || need+=(locales)

# The benchmarks' own peers and charts, for bench/run.sh only (--bench):
# minisign beside the publisher's tool, matplotlib for Debian's python3.
if [ "${1:-}" = "--bench" ]; then
  have_cmd minisign || need+=(minisign)
  have_pkg python3-matplotlib || need+=(python3-matplotlib)
fi

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if have_cmd sudo; then SUDO=sudo; else
    echo "setup: missing packages (${need[*]}) and not root" >&2; exit 1
  fi
else
  SUDO=
fi

echo "setup: installing ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
