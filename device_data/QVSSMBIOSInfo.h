#pragma once
// The machine's SMBIOS structure table (System Management BIOS, DMTF), split into structures and
// decoded into dictionaries of named fields.
//
// Table format: a sequence of structures, each a 4-byte header (type, length of the formatted area
// including the header, 16-bit handle), the rest of the formatted area (multi-byte fields
// little-endian; text fields are 1-based indexes into the string set, 0 for none) and the string
// set (NUL-terminated texts and one more NUL; an empty set is two NULs).
//
// Walk: every structure up to the end of the data becomes a record, an end-of-table structure
// (type 127) included. A field is added only when it lies wholly inside both the structure's
// formatted area (its length byte) and the table. A length byte below 4, or fewer than 4 bytes
// left for a header, ends the walk (logged); the records read so far are kept. A structure whose
// formatted area reaches the end of the table has no string set: its known-type decoder reports
// failure and the record keeps only its type code (logged). Texts are ISO Latin 1; a text of more
// than 65 characters, or one that runs to the end of the table without its NUL, is accepted whole
// (logged).
//
// The texts come from firmware: show them as plain text only (Qt::PlainText), never as rich text.
//
// Main thread only. Log messages go to the default log object at error level, the class name first.

#include "platform/core/PlistValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>
#include <optional>

class QVSSMBIOSInfo
{
public:
    // One structure: its type and its decoded contents (absent when a known type's decoder
    // reported failure). Contents always hold "StructureName" (from the string table
    // "Localizable"); the fields are texts, unsigned integers of the field's width, the 16-byte
    // "SystemUUID" as data and the type-12 "JumperOrSwitchList" as an array of texts.
    struct Record
    {
        quint8 typeCode = 0;
        std::optional<platform::PlistValue::Dict> contents;
    };

    // The machine's table: the "SMBIOS" data of the first "AppleSMBIOS" registry service that has
    // one, walked on the first call that finds it and kept for the process. nullptr (nothing
    // logged) when no service has such data; the next call then searches again.
    static QVSSMBIOSInfo *systemManagementBIOSInformation();
    // Tests: forget the shared instance.
    static void resetSharedForTesting();

    // Walks a table; nullptr for nil data.
    static std::unique_ptr<QVSSMBIOSInfo> initWithData(const std::optional<QByteArray> &data);
    explicit QVSSMBIOSInfo(const QByteArray &table);
    QVSSMBIOSInfo(const QVSSMBIOSInfo &) = delete;
    QVSSMBIOSInfo &operator=(const QVSSMBIOSInfo &) = delete;

    // The records in table order.
    const QList<Record> &systemManagementStructures() const { return m_structures; }
    // Type -> contents of the records that have contents; of several of one type the later wins.
    // Built on the first call and kept.
    const QMap<quint8, platform::PlistValue::Dict> &recordsByTypeCode();
    // The contents of that type, or nullopt.
    std::optional<platform::PlistValue::Dict> recordForSMBIOSTypeCode(quint8 typeCode);

    // "SMBIOS: <text form of the records>\n".
    QString description() const;

    // The contents of one structure of a known type, or nullopt when the type has no decoder, or
    // the string table is missing. structure holds the structure's bytes from its first header
    // byte, at most up to the end of the table; validLength is its length byte.
    static std::optional<platform::PlistValue::Dict> descriptionForType(quint8 type, QByteArrayView structure,
                                                                      quint8 validLength,
                                                                      const std::optional<QStringList> &stringTable);
    static bool hasDecoderForType(quint8 type);

    // description[key] = strings[stringIndex - 1] when description and strings are given and the
    // index is 1 .. the number of strings; else nothing.
    static void fillDescription(platform::PlistValue::Dict *description, quint8 stringIndex,
                                const QStringList *strings, const QString &key);

private:
    std::optional<Record> currentStructureDescription();
    std::optional<QString> currentString();
    std::optional<QStringList> currentStringArray();
    quint8 byteAt(qsizetype position) const { return quint8(m_table.at(position)); }

    QList<Record> m_structures;
    std::optional<QMap<quint8, platform::PlistValue::Dict>> m_recordsByTypeCode;
    // Used only while the table is walked.
    QByteArray m_table;
    qsizetype m_parserPosition = 0;
    qsizetype m_endPosition = 0;
};
