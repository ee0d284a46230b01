#!/bin/sh
# Installs the Debian packages the build and the tests need, only when missing.
set -e
PACKAGES="cmake ninja-build g++ make ccache pkg-config qt6-base-dev libgl-dev libsimpleini-dev libcrypto++-dev libacl1-dev acl \
libgtest-dev libgmock-dev libbenchmark-dev clang-format fonts-liberation2 locales qt6-translations-l10n openssl xxd tzdata xdg-utils python3 \
xvfb xauth qt6-qpa-plugins"
# libacl1-dev reads the extended ACLs of shared folders; acl's setfacl gives the tests' folders such entries.
# openssl and xxd make the RSA key pairs of the logger-key tests; tzdata gives the time-zone tests their zones;
# xdg-utils gives "Hilfe" its xdg-open to show the manual with; python3 runs the include-order check of the build;
# xvfb, xauth and Qt's xcb platform run the key tests once more under X11's key bindings.
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing >/dev/null
fi
# The number tests run under a German locale; it must exist or they prove nothing.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "Generating locale de_DE.UTF-8"
    $SUDO sh -c "sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen; grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen; locale-gen >/dev/null"
fi
