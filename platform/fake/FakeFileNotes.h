#pragma once
// File notes for tests: the list of each test environment, kept in memory as the live list keeps
// them; a test reads what was noted through take() and failingSaves().

#include "platform/FileNotes.h"

namespace platform {

class FakeFileNotes : public FileNotes
{
};

} // namespace platform
