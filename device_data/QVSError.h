#pragma once
// An error answered as a value: a domain, a code and a user-info dictionary (the localized
// description under NSLocalizedDescriptionKey, when there is one).
//
// The POSIX domain's codes are the fixed numbers of the system whose error space the application
// speaks (78 "function not implemented", 96 "no message available"); they are deliberately not
// taken from the build platform's <errno.h>, whose numbers differ.

#include <QString>
#include <QVariantMap>

inline const QString NSPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString NSLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");

struct QVSError
{
    static constexpr qint64 kPOSIXNotImplemented = 78;   // ENOSYS of that system
    static constexpr qint64 kPOSIXNoData = 96;           // ENODATA of that system

    QString domain;
    qint64 code = 0;
    QVariantMap userInfo = {};

    static QVSError posix(qint64 code) { return QVSError{NSPOSIXErrorDomain, code}; }

    QString localizedDescription() const { return userInfo.value(NSLocalizedDescriptionKey).toString(); }

    bool operator==(const QVSError &o) const { return domain == o.domain && code == o.code && userInfo == o.userInfo; }
    bool operator!=(const QVSError &o) const { return !(*this == o); }
};
