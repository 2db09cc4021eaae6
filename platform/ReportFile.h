#pragma once
// A plain-text report file written line by line: the one file of the application that is not
// written atomically, since a diagnostic report must keep every line written before a crash.
//
// createExclusive() creates a new file and never opens an existing one: the path must not exist,
// not even as a symbolic link (a planted or dangling link fails as a taken name and is not
// followed). The file gets mode 0600 and is not inherited by child processes. Each line is
// handed to the system as soon as it is complete (line-buffered).

#include <QString>

#include <cstdio>
#include <memory>

namespace platform {

class ReportFile
{
public:
    enum class Status {
        Created,     // the file is new and open
        NameTaken,   // something (a file, folder or link) already has that name
        Failed,      // any other failure (folder missing or not writable, ...)
    };

    struct CreateResult
    {
        Status status = Status::Failed;
        std::unique_ptr<ReportFile> file;   // set only when status is Created
        QString error;                      // the system's reason, "" when created
    };

    static CreateResult createExclusive(const QString &path);

    ~ReportFile();   // closes the file
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    const QString &path() const { return m_path; }

    // Writes text as UTF-8 followed by a line feed. Answers false when the write failed.
    bool writeLine(const QString &text);
    // Hands buffered bytes to the system. Answers false when that failed.
    bool flush();

private:
    ReportFile(std::FILE *stream, const QString &path) : m_stream(stream), m_path(path) {}

    std::FILE *m_stream;
    QString m_path;
};

} // namespace platform
