#pragma once

#include "core/Dictionary.h"

#include <QString>

// One request as a portlet sees it: the parameters the connection decoded,
// whether they came in a POST (only a post may change the database), and
// the status the portlet gives its answer.
struct VxPortletRequest
{
    Dictionary parameters; // parameter name -> decoded text
    bool posted = false;
    // 200 unless the portlet says otherwise. With 400 (a write that was not
    // posted, a missing field) and 404 (no such article or task) the
    // portlet's page text is empty and the server answers with its
    // none-available page; with 500 (a write that failed) the page says so.
    int status = 200;

    // Parameter names compare without letter case.
    bool HasParam(const QString &name) const { return parameters.keyWithoutCase(name).isValid(); }
    // The parameter's text, or the empty text when it is absent.
    QString Param(const QString &name) const
    {
        const QVariant key = parameters.keyWithoutCase(name);
        return key.isValid() ? parameters.value(key).toString() : QString();
    }
    // Whether the parameter is present and its text is the word, without
    // letter case.
    bool ParamIs(const QString &name, const char *word) const
    {
        return HasParam(name) && Param(name).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
};
