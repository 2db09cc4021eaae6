#pragma once
// The system-facts backend served from a registry dump's contents:
//   "sysctl"           dict name -> integer (8 bytes, little-endian), string (UTF-8 + NUL) or data
//                      (as is); other kinds are logged and left out
//   "OperatingSystem"  dict: "Name", "Version" (absent: "14.0"), "Build" (absent: the sysctl
//                      "kern.osversion"), optional "PrettyVersion" (absent: Version) and "Kernel",
//                      "Platform" ("macOS" marks the other platform's OS)
//   "HostUUID", "ComputerName"  strings
//   "Processes"        array of dicts {"pid", "command", "euid"}
// A missing part answers its "not available" value; nothing comes from the live system except the
// effective user ID of this process.

#include "platform/core/PlistValue.h"
#include "platform/SystemFacts.h"

#include <memory>

namespace platform {

// A new dump backend. Never nullptr.
std::unique_ptr<SystemFacts> createDumpSystemFacts(const PlistValue::Dict &contents);

} // namespace platform
