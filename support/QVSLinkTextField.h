#pragma once
// A one-line text field that can show its text as a link. It is never editable.
//
// Without a linked URL it shows its text as plain text and cannot be selected. With one it shows
// the text (escaped: markup in it shows as typed) underlined as a link, can be selected, and opens
// the linked URL through the desktop (QDesktopServices) when the link is activated.

#include <QLabel>
#include <QUrl>

class QVSLinkTextField : public QLabel
{
    Q_OBJECT
public:
    explicit QVSLinkTextField(QWidget *parent = nullptr);

    QString stringValue() const { return m_stringValue; }
    void setStringValue(const QString &text);
    // An empty URL removes the link.
    QUrl linkedURL() const { return m_linkedURL; }
    void setLinkedURL(const QUrl &url);

    bool isEditable() const { return false; }
    // Ignored: the field never becomes editable.
    void setEditable(bool editable) { Q_UNUSED(editable); }
    bool isSelectable() const;

private:
    void updateFieldShowingString(const QString &text);

    QString m_stringValue;
    QUrl m_linkedURL;
};
