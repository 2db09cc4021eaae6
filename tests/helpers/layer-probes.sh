#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small trees, each with one include, and checks its verdict: the
# application's own files may include the application controller, a feature's files may not (they
# use the application context); a Linux backend lies in the folder of its subsystem and includes
# only the subsystems below it; the generic libraries of platform/core/ include only each other;
# the check refuses a table of the subsystems with an arrow back up or a circle, though no include
# uses it yet.
# Usage: layer-probes.sh <repository root>
set -uo pipefail
check="$1/scripts/check-layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# probe <expected: pass|fail> <file> <include line> [what a failure says: a glob pattern]
probe() {
  local says=${4:-"$2:1: includes*ApplicationContext*"}
  local tree="$scratch/tree"
  rm -rf "$tree"
  mkdir -p "$tree/platform" "$tree/device_data" "$tree/support" "$tree/app/common" "$(dirname "$tree/$2")"
  : >"$tree/app/ApplicationDelegate.h"
  : >"$tree/app/common/ApplicationContext.h"
  printf '%s\n' "$3" >"$tree/$2"
  local output verdict=pass
  output=$(bash "$check" "$tree" 2>&1) || verdict=fail
  if [[ "$verdict" != "$1" ]]; then
    echo "FAIL: $2 with '$3': expected $1, got $verdict: $output"
    failures=$((failures + 1))
  elif [[ "$1" == fail && "$output" != *$says* ]]; then
    echo "FAIL: $2 with '$3': the check does not name the file and the way out: $output"
    failures=$((failures + 1))
  fi
}

# table_probe <expected: pass|fail> <change to the tables (bash)> [what a failure says: a glob pattern]:
# the check with its tables so changed, on a tree whose one include the real table allows.
table_probe() {
  local before=$failures
  printf '%s\n' "$2" >"$scratch/table.sh"
  CHECK_LAYERS_TABLE="$scratch/table.sh" probe "$1" platform/linux/registry/LiveRegistry.cpp \
    '#include "platform/linux/power/LivePowerSources.h"' "${3:-}"
  (( failures == before )) || echo "  (the tables changed by: ${2:-nothing})"
}

table_probe pass ''
table_probe pass 'linux_sees[registry]+=" machine"'
table_probe fail 'linux_sees[sysfs]="sysfs registry"' \
  "*table.sh: platform/linux/sysfs/ sees platform/linux/registry/, an arrow back up*"
table_probe fail 'linux_sees[power]+=" bluetooth"; linux_sees[bluetooth]+=" power"' \
  "*table.sh: platform/linux/ subsystems see each other round a circle: bluetooth -> power -> bluetooth*"
# shellcheck disable=SC2016 # the change is bash the check reads
table_probe fail 'linux_sees[tray]+=" process"; linux_floors[1]=${linux_floors[1]/tray/}; linux_floors[0]+=" tray"' \
  "*platform/linux/tray/ sees platform/linux/process/, an arrow back up*"
table_probe fail 'linux_sees[registry]+=" gadgets"' \
  "*platform/linux/registry/ sees platform/linux/gadgets/, no subsystem the layering knows*"
table_probe fail 'linux_sees[gadgets]="gadgets sysfs"' "*platform/linux/gadgets/ stands on no floor*"

probe pass app/main.cpp '#include "app/ApplicationDelegate.h"'
probe pass app/StandardApplicationFeatures.cpp '#include <app/ApplicationDelegate.h>'
probe pass app/history/ApplicationHistory.cpp '#include "app/common/ApplicationContext.h"'
probe fail app/tray/StatusItemController.cpp '#include "app/ApplicationDelegate.h"'
probe fail app/history/ApplicationHistory.cpp '#include "app/ApplicationDelegate.h"'
probe fail app/sheets/InformationSheets.h '#include <app/ApplicationDelegate.h>'
probe fail app/capacity_log/part/Deep.cpp '  #  include "app/ApplicationDelegate.h"'

probe pass platform/core/PathPolicy.h '#include "platform/core/SafeFile.h"'
probe pass platform/core/SafeFile.cpp '#include <sys/stat.h>'
probe fail platform/core/SafeFile.cpp '#include "platform/Clock.h"' \
  "platform/core/SafeFile.cpp:1: includes*platform/core/ is generic and includes only platform/core/*"
probe fail platform/core/TreeRegistry.h '#include <platform/Registry.h>' \
  "platform/core/TreeRegistry.h:1: includes*platform/core/ is generic*"
probe fail platform/core/Readings.cpp '#include "platform/linux/power/PowerSupplyReadings.h"' \
  "platform/core/Readings.cpp:1: includes*platform/core/ is generic*"

probe pass platform/linux/tray/LiveTray.cpp '#include "platform/linux/desktop/X11.h"'
probe pass platform/linux/registry/LiveRegistry.cpp '#include <platform/linux/bluetooth/BluezObjects.h>'
probe pass platform/linux/power/PowerSupplyMapping.h '#include "platform/linux/power/PowerSupply.h"'
probe fail platform/linux/desktop/TaskBar.cpp '#include "platform/linux/tray/LiveTray.h"' \
  "platform/linux/desktop/TaskBar.cpp:1: includes*desktop/ does not see platform/linux/tray/*"
probe fail platform/linux/sysfs/SysfsReader.cpp '#include <platform/linux/power/PowerSupplyMapping.h>' \
  "platform/linux/sysfs/SysfsReader.cpp:1: includes*sysfs/ does not see platform/linux/power/*"
probe fail platform/linux/bluetooth/BluezObjects.cpp '#include "platform/linux/registry/LiveRegistry.h"' \
  "*bluetooth/ does not see platform/linux/registry/*"
probe fail platform/linux/LiveLoose.cpp '#include "platform/Clock.h"' \
  "platform/linux/LiveLoose.cpp: a Linux backend lives in the folder of its subsystem*"
probe fail platform/linux/gadgets/LiveGadget.cpp '#include "platform/Clock.h"' \
  "platform/linux/gadgets/LiveGadget.cpp: platform/linux/gadgets/ is no subsystem*"

exit $((failures > 0))
