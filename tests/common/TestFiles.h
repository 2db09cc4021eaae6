#pragma once
// Reading and writing the files a test sets up or checks.

#include <QByteArray>
#include <QString>

namespace test_files {

// The sample registry of the bundle, which the application shows on a machine without a battery.
inline const QString kSample = QStringLiteral(AMPERVALE_SOURCE_DIR "/resources/samples/SampleNotebook.plist");

// Writes bytes to the file at path (replacing it), making its folder first. A file that cannot be
// written, or is written short, fails the test; the test goes on.
void writeFile(const QString &path, const QByteArray &bytes);

// The bytes of the file at path; empty when it is missing or cannot be read.
QByteArray readFile(const QString &path);

} // namespace test_files
