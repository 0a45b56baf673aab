#!/usr/bin/env bash
# tools/setup.sh [WHAT ...]
# Installs the Debian packages listed in tools/packages/ for WHAT: play (building the
# instrument and playing it), test (that and the tests), ci (everything; the default), or
# one list by its name, such as ci/format. Needs root or sudo. Quiet when everything is
# present; waits while another apt or dpkg process holds the package lock.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
packages=$here/packages

lists=()
for what in "${@:-ci}"; do
  case $what in
    play) lists+=("$packages"/play/*.txt) ;;
    test) lists+=("$packages"/play/*.txt "$packages"/test/*.txt) ;;
    ci) lists+=("$packages"/*/*.txt) ;;
    *)
      [[ -f $packages/$what.txt ]] || { echo "setup: no package list $what" >&2; exit 2; }
      lists+=("$packages/$what.txt") ;;
  esac
done

mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
mapfile -t present < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${wanted[@]}" \
                         2>/dev/null | awk '$1 == "ii" { print $2 }' | sort -u)
mapfile -t missing < <(comm -23 <(printf '%s\n' "${wanted[@]}") <(printf '%s\n' "${present[@]}"))
((${#missing[@]} == 0)) && exit 0

sudo=()
if [[ $(id -u) != 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: installing packages needs root or sudo" >&2; exit 1; }
  sudo=(sudo)
fi
echo "setup: installing ${missing[*]} (for ${*:-ci}, with what they depend on)" >&2
# sudo clears the environment: the settings go on env's command line.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes
     apt-get -qq -o DPkg::Lock::Timeout=900)
# apt-get waits for dpkg's lock by itself, but not for the package lists' lock that another
# apt-get update holds: that one is tried again for up to 15 minutes.
for ((waited = 0; ; waited += 10)); do
  report=$("${apt[@]}" update 2>&1 >/dev/null) && break
  if ((waited >= 900)) || ! grep -q 'Could not get lock' <<<"$report"; then
    printf '%s\n' "$report" >&2
    exit 1
  fi
  ((waited > 0)) || echo "setup: waiting for another apt process to finish" >&2
  sleep 10
done
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
