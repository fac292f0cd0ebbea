#pragma once

#include "VxPortletRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class VxModelDB_Qvzt;

// A part of the portal that turns the requests of its operation into page
// text: the board and the task list. Each connection of the web server owns
// one of each for its whole life. A portlet keeps nothing from one request to
// the next; it works only from the request, the application database and its
// templates, and leaves the page frame's placeholders ("[[head]]", ...) for
// the server to fill.
class VxPortlet
{
public:
    // The database may be null: the web services have not made it (yet).
    explicit VxPortlet(VxModelDB_Qvzt *database) : myDatabase(database) {}
    virtual ~VxPortlet() = default;
    VxPortlet(const VxPortlet &) = delete;
    VxPortlet &operator=(const VxPortlet &) = delete;

    // The page text for one request; see VxPortletRequest for its status.
    virtual QString HandleRequest(VxPortletRequest &request) = 0;

    // Hooks for installing, removing and backing up a portlet; none has
    // anything to do.
    void Install() {}
    void Uninstall() {}
    void Backup() {}
    // What a portlet without a page of its own shows.
    static QString GetHTML(const QString &text);

    // A form value as stored. The connection has decoded it already, once,
    // so a "+" or "%41" typed into the form is kept as typed.
    static QString Decoded(const QString &value);
    // A column of the given share of 500 pixels, a row (coloured or plain)
    // and a list; the content goes in unchanged.
    static QString htColumn(int percent, const QString &content);
    static QString htRow(const QString &content, bool coloured);
    static QString htTabular(const QString &content, int width);

    // A row id or name as Base64 of its UTF-8 bytes, on one line, as a form
    // field carries it.
    static QString Base64(const QString &text);
    // The same as a link parameter: percent-encoded, since Base64's "+", "/"
    // and "=" would otherwise change on their way back.
    static QString Base64ForLink(const QString &text);
    // The text of a Base64 link parameter as the connection delivers it.
    // Missing padding is accepted, and so is a bare "+" that reached the
    // connection unencoded and arrives as a blank.
    static QString FromBase64(const QString &value);

    // Stored text for a form field's value or a text area: escaped as on a
    // page, with its line ends kept as line ends rather than turned into
    // markup.
    static QString TextForField(const QString &text);

    // The values of a write's fields, in the order of names, each through
    // Decoded. A write is taken only from a POST that carries every field;
    // otherwise nothing, and the request's status becomes 400.
    static std::optional<QStringList> PostedFields(VxPortletRequest &request, const QStringList &names);
    // The answer to a write the database refused, called right after it:
    // the page makePage makes then (or, when it could not be read either, a
    // bare one) with the notice at the top of its content, and the status
    // 503 when another program held the database locked, else 500.
    QString WriteFailed(VxPortletRequest &request, const std::function<QString()> &makePage,
                        const QString &notice) const;
    // A list page as the answer. A list page is empty only when its rows
    // could not be read: then the status is 503, and no empty list stands
    // for rows that are there.
    static QString Listed(VxPortletRequest &request, const QString &page);
    // Whether a read found its row; if not, the status says why: 503 when
    // the database could not be read, 404 when no row has the id.
    static bool Found(VxPortletRequest &request, const std::optional<QList<Dictionary>> &rows);

protected:
    VxModelDB_Qvzt *Database() const { return myDatabase; }

private:
    VxModelDB_Qvzt *myDatabase;
};
