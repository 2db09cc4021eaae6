#pragma once
// The live file notes: the list of this run's notes, in memory (see FileNotes.h).

#include "platform/FileNotes.h"

#include <memory>

namespace platform {

// A new, empty list. Never nullptr.
std::unique_ptr<FileNotes> createLiveFileNotes();

} // namespace platform
