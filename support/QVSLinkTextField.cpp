/*
 * Keeps the field's text and optional URL, and rebuilds the label from both whenever either
 * changes. Without a URL the label shows plain, unselectable text. With a URL it shows a rich-text
 * anchor, and activating the anchor opens the URL.
 */
#include "support/QVSLinkTextField.h"

#include <QDesktopServices>

QVSLinkTextField::QVSLinkTextField(QWidget *parent) : QLabel(parent)
{
    // QLabel must not open links itself; the handler below opens m_linkedURL instead, and does
    // nothing once the URL has been cleared.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this] {
        if (!m_linkedURL.isEmpty())
            QDesktopServices::openUrl(m_linkedURL);
    });
    updateFieldShowingString(m_stringValue);
}

void QVSLinkTextField::setStringValue(const QString &text)
{
    m_stringValue = text;
    updateFieldShowingString(text);
}

void QVSLinkTextField::setLinkedURL(const QUrl &url)
{
    m_linkedURL = url;
    updateFieldShowingString(m_stringValue);
}

bool QVSLinkTextField::isSelectable() const
{
    return textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

void QVSLinkTextField::updateFieldShowingString(const QString &text)
{
    if (m_linkedURL.isEmpty()) {
        setTextInteractionFlags(Qt::NoTextInteraction);
        setTextFormat(Qt::PlainText);
        setText(text);
        setCursor(Qt::ArrowCursor);
        return;
    }
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setTextFormat(Qt::RichText);
    // Both parts are HTML-escaped, so a quote in the URL cannot end the href attribute and markup
    // in the text shows as typed.
    setText(QStringLiteral("<a href=\"%1\" style=\"text-decoration: underline;\">%2</a>")
                .arg(m_linkedURL.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
    setCursor(Qt::PointingHandCursor);
}
