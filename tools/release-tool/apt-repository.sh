#!/usr/bin/env bash
# The Linux players' road to new launchers: a signed apt repository of the operator's packages, which
# nginx serves (deploy/nginx/game-service.conf, /apt/) and which the operator's package names in its
# source entry (aptRepository and aptKey of the settings file), so `apt upgrade` brings each release.
# A flat repository (Packages, Release, InRelease in one folder) made with Debian's apt-ftparchive and
# signed with gpg by a key of its own, kept in its own GnuPG home, never in the checkout.
#
#   apt-repository.sh keygen GNUPGHOME "NAME <EMAIL>" PUBLIC_KEY
#       Makes the repository's signing key in GNUPGHOME (made 0700; give a passphrase when gpg asks, or
#       APT_KEY_UNPROTECTED=1 for a key without one, for tests) and writes its public key, binary, to
#       PUBLIC_KEY: the settings file's aptKey. Never replaces a key.
#   apt-repository.sh publish GNUPGHOME REPOSITORY DEB...
#       Adds the packages to REPOSITORY (made if missing; a package already there under the same name and
#       version is refused, since apt would never fetch it again) and writes its indexes, signed. The
#       indexes are written beside and renamed over the old ones, so a player's apt never reads half.
set -euo pipefail

die() { echo "apt-repository: $*" >&2; exit 1; }
usage() { sed -n '/^#   apt-repository.sh/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

keygen() {
  [ $# -eq 3 ] || usage
  local home=$1 uid=$2 public=$3
  [ -e "$public" ] && die "$public exists; nothing was changed"
  mkdir -p "$home" && chmod 700 "$home"
  if GNUPGHOME=$home gpg --batch --list-secret-keys 2>/dev/null | grep -q '^sec'; then
    die "$home already holds a key; nothing was changed"
  fi
  local protection=()
  [ "${APT_KEY_UNPROTECTED:-}" = 1 ] && protection=(--passphrase '' --pinentry-mode loopback)
  GNUPGHOME=$home gpg --batch --quiet "${protection[@]}" --quick-generate-key "$uid" ed25519 sign 3y
  GNUPGHOME=$home gpg --batch --export >"$public.tmp" && mv "$public.tmp" "$public"
  echo "apt-repository: key made in $home; its public key is $public (aptKey of the settings file)"
}

publish() {
  [ $# -ge 3 ] || usage
  local home=$1 repo=$2
  shift 2
  command -v apt-ftparchive >/dev/null || die "apt-ftparchive is missing (apt-get install apt-utils)"
  mkdir -p "$repo"
  local deb name version arch file
  for deb in "$@"; do
    name=$(dpkg-deb -f "$deb" Package) && version=$(dpkg-deb -f "$deb" Version) && arch=$(dpkg-deb -f "$deb" Architecture) \
      || die "$deb is not a Debian package"
    file="${name}_${version}_${arch}.deb"
    [ -e "$repo/$file" ] && die "$file is already in $repo: raise VERSION for a new release"
    cp "$deb" "$repo/.$file.tmp" && mv "$repo/.$file.tmp" "$repo/$file"
  done
  (
    cd "$repo"
    apt-ftparchive packages . >.Packages.tmp
    gzip -9nc .Packages.tmp >.Packages.gz.tmp
    mv .Packages.tmp Packages && mv .Packages.gz.tmp Packages.gz
    apt-ftparchive -o APT::FTPArchive::Release::Origin="${APT_ORIGIN:-launcher}" release . >.Release.tmp
    local sign=(gpg --batch --yes --quiet)
    [ -n "${APT_KEY_PASSPHRASE_FILE:-}" ] && sign+=(--pinentry-mode loopback --passphrase-file "$APT_KEY_PASSPHRASE_FILE")
    GNUPGHOME=$home "${sign[@]}" --clearsign -o .InRelease.tmp .Release.tmp
    GNUPGHOME=$home "${sign[@]}" --detach-sign --armor -o .Release.gpg.tmp .Release.tmp
    mv .Release.tmp Release && mv .Release.gpg.tmp Release.gpg && mv .InRelease.tmp InRelease
  ) || die "writing the indexes of $repo failed"
  chmod -R a+rX "$repo"
  echo "apt-repository: $repo holds $(grep -c '^Package:' "$repo/Packages") package(s), signed"
}

case "${1:-}" in
  keygen) shift; keygen "$@" ;;
  publish) shift; publish "$@" ;;
  *) usage ;;
esac
