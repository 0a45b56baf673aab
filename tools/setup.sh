#!/usr/bin/env bash
# tools/setup.sh [WHAT ...]
# Installs the Debian packages listed in tools/packages/ for WHAT: play (building the
# instrument and playing it), test (that and the tests), ci (everything; the default), or
# one list by its name, such as ci/format. Needs root or sudo. Quiet when everything is
# present; waits while another apt or dpkg process holds the package lock.
# A first install takes minutes, so each step says what it does and for how many packages. On
# a terminal apt shows its own output and progress bar; elsewhere (CI's log, a piped run) the
# steps are shown with a line of progress every 5 s (TINELO_SETUP_PROGRESS_MS) while apt works,
# and apt's output only when it fails.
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
say() { echo "setup: $*" >&2; }
started=$SECONDS
say "missing ${#missing[@]} of the ${#wanted[@]} packages for ${*:-ci}: ${missing[*]}"

# apt's own output goes to the terminal, or nowhere.
if [[ -t 2 ]]; then
  exec 3>&2
else
  exec 3>/dev/null
fi
# sudo clears the environment: the settings go on env's command line.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes
     apt-get -o DPkg::Lock::Timeout=900)

say "updating the package lists"
# apt-get waits for dpkg's lock by itself, but not for the package lists' lock that another
# apt-get update holds: that one is tried again for up to 15 minutes.
for ((waited = 0; ; waited += 10)); do
  report=$("${apt[@]}" update 2>&1 >&3) && break
  if ((waited >= 900)) || ! grep -q 'Could not get lock' <<<"$report"; then
    printf '%s\n' "$report" >&2
    exit 1
  fi
  ((waited > 0)) || say "waiting for another apt process to finish"
  sleep 10
done

# The count with what the missing packages depend on, from a dry run.
install=(install -y --no-install-recommends)
plan=$("${apt[@]}" -s "${install[@]}" "${missing[@]}" 2>&1) || { printf '%s\n' "$plan" >&2; exit 1; }
count=$(grep -c '^Inst ' <<<"$plan" || true)
((count == 1)) && count="1 package" || count="$count packages"
say "installing $count (the missing ones with what they depend on)"

if [[ -t 2 ]]; then
  "${apt[@]}" -o Dpkg::Progress-Fancy=1 "${install[@]}" "${missing[@]}" >&2
else
  # apt's status lines (APT::Status-Fd) mark the steps: "dlstatus:" while it downloads,
  # "pmstatus:" once dpkg unpacks and sets up, each with a percentage and what it does. The rest
  # is kept for a failure.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  every=${TINELO_SETUP_PROGRESS_MS:-5000}
  steps() {
    local step="" percent="" doing="" line partial="" status now shown=${EPOCHREALTIME/./}
    local wait=$((every / 1000)).$(printf '%03d' $((every % 1000)))
    progress() {
      if [[ -n $step ]]; then
        say "$step: $percent% ($doing)"
      else
        say "waiting for apt-get"
      fi
      shown=${EPOCHREALTIME/./}
    }
    while :; do
      status=0
      IFS= read -r -t "$wait" line || status=$?
      if ((status > 128)); then
        # Nothing for a while (dpkg works on a large package, or a trigger runs): say where it
        # is all the same. What came of a line so far is kept for the rest of it.
        partial+=$line
        progress
        continue
      fi
      line=$partial$line
      partial=""
      ((status == 0)) || [[ -n $line ]] || break
      case $line in
        dlstatus:* | pmstatus:*)
          local now_step=downloading
          [[ $line == dlstatus:* ]] || now_step="unpacking and setting up"
          if [[ $line =~ ^[a-z]+:([^:]*:)?[^:]*:([0-9]+)(\.[0-9]*)?:(.*)$ ]]; then
            percent=${BASH_REMATCH[2]} doing=${BASH_REMATCH[4]}
          fi
          if [[ $step != "$now_step" ]]; then
            step=$now_step
            say "$step $count"
            shown=${EPOCHREALTIME/./}
          fi ;;
        *) printf '%s\n' "$line" >>"$log" ;;
      esac
      now=${EPOCHREALTIME/./}
      ((now - shown < every * 1000)) || progress
      ((status == 0)) || break
    done
  }
  if ! "${apt[@]}" -q -o APT::Status-Fd=1 "${install[@]}" "${missing[@]}" 2>&1 | steps; then
    say "apt-get failed; the end of what it said:"
    tail -n 40 "$log" >&2
    exit 1
  fi
fi
say "installed $count in $((SECONDS - started)) s"
