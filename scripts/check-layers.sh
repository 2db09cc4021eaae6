#!/usr/bin/env bash
# Checks the layering of the sources: app -> support -> device_data -> platform.
#  - A file includes only headers of its own layer and of the layers below it, by their path from
#    the repository root (no "../"), in either form ("..." or <...>).
#  - Only platform/ includes operating-system, udev, D-Bus, libplist or umockdev headers, or the Qt
#    modules that reach the system (DBus, Bluetooth, TextToSpeech, Network); and of platform/ only
#    the backends and their private headers do: the interfaces (platform/*.h) and the generic
#    libraries (platform/core/*.h) are seen by every layer.
#  - The generic libraries (platform/core/) include only platform/core/: no interface, environment
#    or backend of the platform, whatever every layer sees of them is all they see.
#  - The backends (platform/linux/, platform/dump/) are included by platform/ only; the fakes
#    (platform/fake/) by tests only.
#  - The Linux backends live in one folder per subsystem (platform/linux/<subsystem>/, none loose in
#    platform/linux/), and a subsystem includes only its own headers and those of the subsystems
#    below it (linux_sees): sysfs/ reads the kernel's files and events for power/, machine/ and
#    bluetooth/; registry/ puts the power supplies and the Bluetooth batteries together; the tray/
#    uses the desktop/'s X11 helpers; process/ stands alone.
#  - The table of the subsystems holds itself to their floors (linux_floors): a subsystem sees only
#    subsystems on a floor below its own (no arrow back up, none sideways), and no subsystems see
#    each other round a circle. Widening what a subsystem sees fails here before any include uses it.
#  - A feature of the application (a file under app/<feature>/) sees the application through
#    app/common/ApplicationContext.h, never the application controller app/ApplicationDelegate.h.
# Prints every offending include as "file:line: reason" (a fault of the tables as "table: reason")
# and exits 1 when there is one.
# Usage: scripts/check-layers.sh [repository root]
# CHECK_LAYERS_TABLE names a bash file read after the tables below, to change them (the layering
# test's probes do, e.g. linux_sees[sysfs]="sysfs registry"); unset, the tables stand as written.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}

# The layers, lowest first; each one sees those below it.
layers=(platform device_data support app)
declare -A rank=()
for i in "${!layers[@]}"; do rank[${layers[i]}]=$i; done
# The subsystems of platform/linux/ and the subsystems each one sees (its own included).
declare -A linux_sees=(
  [sysfs]="sysfs"
  [power]="power sysfs"
  [machine]="machine sysfs"
  [bluetooth]="bluetooth sysfs"
  [registry]="registry power bluetooth sysfs"
  [process]="process"
  [desktop]="desktop"
  [tray]="tray desktop"
)
# The floors the subsystems stand on, lowest first: a subsystem sees only those on a floor below it.
linux_floors=(
  "sysfs desktop process"
  "power machine bluetooth tray"
  "registry"
)
table="$0"
if [[ -n "${CHECK_LAYERS_TABLE:-}" ]]; then
  table=$CHECK_LAYERS_TABLE
  # shellcheck source=/dev/null
  source "$table"
fi
cd "$root"

# Headers of the system and of the Qt modules that reach it.
os_headers='^(libudev\.h|linux/|asm/|sys/|unistd\.h|fcntl\.h|pwd\.h|grp\.h|dlfcn\.h|poll\.h|termios\.h|dirent\.h|ifaddrs\.h|net/|netinet/|arpa/|dbus/|systemd/|glib|gio/|plist/|umockdev|'
os_headers+='QtDBus|QDBus|QtBluetooth|QBluetooth|QLowEnergy|QtTextToSpeech|QTextToSpeech|QVoice|'
os_headers+='QtNetwork|QNetwork|QLocalServer|QLocalSocket|QTcp|QUdp|QSsl|QHostAddress|QHostInfo|QDnsLookup|QAbstractSocket)'

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# The table of the subsystems: each stands on one floor and sees known subsystems on floors below
# its own; no circle (a depth-first search that meets a subsystem still on its path has closed one).
declare -A floor=()
for i in "${!linux_floors[@]}"; do
  for sub in ${linux_floors[i]}; do
    [[ -n "${floor[$sub]:-}" ]] && fail "$table: platform/linux/$sub/ stands on two floors (linux_floors)"
    floor[$sub]=$i
  done
done
mapfile -t subsystems < <(printf '%s\n' "${!linux_sees[@]}" "${!floor[@]}" | sort -u)
for sub in "${subsystems[@]}"; do
  if [[ -z "${linux_sees[$sub]+set}" ]]; then
    fail "$table: platform/linux/$sub/ stands on a floor but is no subsystem (add it to linux_sees)"
    continue
  elif [[ -z "${floor[$sub]:-}" ]]; then
    fail "$table: platform/linux/$sub/ stands on no floor (add it to linux_floors)"
    continue
  fi
  for to in ${linux_sees[$sub]}; do
    if [[ "$to" == "$sub" ]]; then
      continue
    elif [[ -z "${linux_sees[$to]+set}" ]]; then
      fail "$table: platform/linux/$sub/ sees platform/linux/$to/, no subsystem the layering knows"
    elif [[ -n "${floor[$to]:-}" ]] && (( floor[$to] >= floor[$sub] )); then
      fail "$table: platform/linux/$sub/ sees platform/linux/$to/, an arrow back up ($sub/ stands on floor ${floor[$sub]}, $to/ on floor ${floor[$to]}: a subsystem sees only the floors below its own)"
    fi
  done
done
declare -A visited=()   # 1: on the path of the search, 2: searched
path=()
search() {
  local sub=$1 to i
  visited[$sub]=1
  path+=("$sub")
  for to in ${linux_sees[$sub]}; do
    [[ "$to" == "$sub" || -z "${linux_sees[$to]+set}" ]] && continue
    if [[ "${visited[$to]:-}" == 1 ]]; then
      for i in "${!path[@]}"; do [[ "${path[i]}" == "$to" ]] && break; done
      local circle="${path[*]:i} $to"
      fail "$table: platform/linux/ subsystems see each other round a circle: ${circle// / -> }"
    elif [[ -z "${visited[$to]:-}" ]]; then
      search "$to"
    fi
  done
  unset 'path[-1]'
  visited[$sub]=2
}
for sub in "${subsystems[@]}"; do
  [[ -n "${linux_sees[$sub]+set}" && -z "${visited[$sub]:-}" ]] && search "$sub"
done

# Every source of platform/linux/ lies in the folder of a known subsystem.
while IFS= read -r -d '' file; do
  sub=${file#platform/linux/}
  if [[ "$sub" != */* ]]; then
    fail "$file: a Linux backend lives in the folder of its subsystem (platform/linux/{${!linux_sees[*]}}/)"
  elif [[ -z "${linux_sees[${sub%%/*}]:-}" ]]; then
    fail "$file: platform/linux/${sub%%/*}/ is no subsystem the layering knows (add it to linux_sees in $0)"
  fi
done < <(find platform/linux -type f \( -name '*.h' -o -name '*.cpp' \) -print0 2>/dev/null | sort -z)

# Every include line as "file:line:text".
while IFS= read -r match; do
  file=${match%%:*}
  rest=${match#*:}
  where="$file:${rest%%:*}"
  line=${rest#*:}
  [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
  kind=${BASH_REMATCH[1]}
  header=${BASH_REMATCH[2]}
  layer=${file%%/*}
  own=${rank[$layer]}
  # Both forms are checked: every library has the repository root as an include folder, so
  # <app/...> reaches a header as surely as "app/...".
  if [[ "$kind" == '"' ]]; then named="\"$header\""; else named="<$header>"; fi
  if [[ "$header" == *..* ]]; then
    fail "$where: includes $named: include by the path from the repository root"
    continue
  fi
  target=${header%%/*}
  if (( ${rank[$target]:--1} > own )); then
    fail "$where: includes $named of the higher layer $target ($layer sees ${layers[*]:0:own+1})"
  elif [[ "$file" =~ ^platform/core/ && -n "${rank[$target]:-}" && ! "$header" =~ ^platform/core/ ]]; then
    fail "$where: includes $named: platform/core/ is generic and includes only platform/core/ (hand it what it needs)"
  elif [[ "$header" =~ ^platform/(linux|dump)/ && "$layer" != platform ]]; then
    fail "$where: includes $named, a backend that only platform/ sees (use the interface in platform/)"
  elif [[ "$header" =~ ^platform/fake/ && ! "$file" =~ ^platform/fake/ ]]; then
    fail "$where: includes $named, a fake that only tests see"
  elif [[ "$header" == app/ApplicationDelegate.h && "$file" =~ ^app/[^/]+/ ]]; then
    fail "$where: includes $named: a feature uses the ApplicationContext, not the application controller"
  elif [[ "$header" =~ ^platform/linux/([^/]+)/ && "$file" =~ ^platform/linux/([^/]+)/ ]]; then
    # Both sides are Linux backends: the includer's subsystem must see the included one.
    from=${file#platform/linux/}; from=${from%%/*}
    to=${header#platform/linux/}; to=${to%%/*}
    sees=" ${linux_sees[$from]:-} "
    if [[ "$sees" != *" $to "* ]]; then
      fail "$where: includes $named: platform/linux/$from/ does not see platform/linux/$to/ (it sees${sees% })"
    fi
  fi
  # A system header may be named in either form. The interfaces (platform/*.h) and the generic
  # libraries' headers (platform/core/*.h) are seen by every layer, so they name none either.
  if [[ "$header" =~ $os_headers ]]; then
    if [[ "$layer" != platform ]]; then
      fail "$where: includes <$header>, an operating-system header that only platform/ may include"
    elif [[ "$file" =~ ^platform/[^/]+\.h$ || "$file" =~ ^platform/core/[^/]+\.h$ ]]; then
      fail "$where: includes <$header> in a header every layer sees (keep it in a .cpp file or a backend header)"
    fi
  fi
done < <(find "${layers[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
         xargs -0 grep -nH -E '^[[:space:]]*#[[:space:]]*include' || true)

if (( failures > 0 )); then
  echo "check-layers: $failures place(s) break the layering (app -> support -> device_data -> platform)" >&2
  exit 1
fi
