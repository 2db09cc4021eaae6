#pragma once
// The files the user is to be told of in this run (a list, SafeFile::FileNotes): a facility, so that
// each environment, and so each test case, keeps its own. Whatever notes a file (the stores through
// the path policy, the folders) and the application that tells the user use FileNotes::shared().
//
// Backends: the live list (createLiveFileNotes, platform/linux/process/LiveFileNotes.h) and
// FakeFileNotes (tests); both keep the notes in memory for the environment's life.

#include "platform/core/SafeFile.h"

#include <memory>

namespace platform {

class FileNotes : public SafeFile::FileNotes
{
public:
    static FileNotes &shared();   // Environment::current().fileNotes()
    static void setShared(std::unique_ptr<FileNotes> notes);   // replaces it there; nullptr restores the backend
};

} // namespace platform
