/*
 * Creates a report file at a name that nothing holds yet, then writes UTF-8 lines to it through a
 * line-buffered stdio stream that the ReportFile owns and closes when destroyed.
 */
#include "platform/ReportFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

ReportFile::CreateResult ReportFile::createExclusive(const QString &path)
{
    CreateResult result;
    const QByteArray encoded = QFile::encodeName(path);
    int fd;
    do {
        // The file is created only when the name is free, is readable and writable by its owner
        // alone, and is not kept open across exec.
        fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // O_EXCL reports an existing name (a symbolic link included, whatever it points to) as EEXIST.
        result.status = errno == EEXIST ? Status::NameTaken : Status::Failed;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    std::FILE *stream = ::fdopen(fd, "w");
    if (!stream) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(encoded.constData());
        return result;
    }
    // Line buffering writes out each line as soon as it is complete.
    std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    result.status = Status::Created;
    result.file.reset(new ReportFile(stream, path));
    return result;
}

ReportFile::~ReportFile()
{
    std::fclose(m_stream);
}

bool ReportFile::writeLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream) == size_t(bytes.size());
}

bool ReportFile::flush()
{
    return std::fflush(m_stream) == 0;
}

} // namespace platform
