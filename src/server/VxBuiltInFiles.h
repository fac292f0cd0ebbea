#pragma once

#include <QString>

// The site's built-in style sheets and browser scripts, as texts with CR line
// ends. "[[emb]]" in them stands for the address of an embedded file; the
// server puts that address in before it sends them.
class VxBuiltInFiles
{
public:
    // "1" (or empty): the "Sea" sheet; "2": the "Purist" sheet; anything else: empty.
    static QString StyleSheet(const QString &styleCookie);
    // "cookies" or "fontSizer"; anything else: empty.
    static QString Script(const QString &name);
};
