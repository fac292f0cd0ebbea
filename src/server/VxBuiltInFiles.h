#pragma once

#include <QString>

// The site's built-in style sheets and browser scripts, as texts with CR line
// ends. "[[emb]]" in them stands for the address of an embedded file; the
// server puts that address in before it sends them.
class VxBuiltInFiles
{
public:
    // The look a style cookie chooses: "1" (or empty) "Sea", "2" "Purist",
    // anything else none (the empty text).
    static QString StyleOf(const QString &styleCookie);
    // The sheet of that look; the empty text for none.
    static QString StyleSheet(const QString &styleCookie);
    // "cookies" or "fontSizer"; anything else: empty.
    static QString Script(const QString &name);
};
