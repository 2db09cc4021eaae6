/*
 * Makes the live file notes: a plain, empty FileNotes kept in memory.
 */
#include "platform/linux/process/LiveFileNotes.h"

namespace platform {

std::unique_ptr<FileNotes> createLiveFileNotes()
{
    return std::make_unique<FileNotes>();
}

} // namespace platform
