#pragma once

#include <QString>

// How values from the address book enter the pages: as text, as a part of a
// link's query, or as a link target when their scheme is one a page may link.
class VxPageText
{
public:
    // Text for an element's content or an attribute value: markup characters
    // and "[" escaped (so no value can bring a placeholder), line ends as breaks.
    static QString Escaped(const QString &text);
    // A query value: every character but the unreserved ones percent-encoded,
    // so that the parameter decoding gives back exactly the text.
    static QString Encoded(const QString &text);
    // The part after "mailto:", "xmpp:" and the like: encoded as a query
    // value, but keeping "@" readable.
    static QString AddressPart(const QString &text);
    // The target of a web link made from a stored address: the address itself
    // when it is an http or https URL, "http://" before it when it names no
    // scheme, and the empty text when it names another scheme (javascript:,
    // data:, file: ...), which no page links.
    static QString WebLinkTarget(const QString &address);
    // A URL for an href attribute: blanks and control characters
    // percent-encoded, the rest escaped as text.
    static QString Href(const QString &url);
    // The note that a list shows only the first `shown` of `total` contacts.
    static QString LimitNote(int shown, int total);
};
