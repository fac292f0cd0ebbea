#pragma once

#include "VxPortlet.h"

// The portal's task list: the start page's sidebar, a small page that
// reloads itself, the lists of all tasks and of the tasks owned by or
// delegated to a name, one task's page, and the form for a new task or for
// editing one, which it stores when the form is posted.
class VxPortlet_Tasks : public VxPortlet
{
public:
    using VxPortlet::VxPortlet;

    // With "sub": "editSave" stores the posted edit and shows the task,
    // "edit" gives the filled form, "new" stores the posted task and shows
    // all tasks, "form" gives the blank form, "portlet" the sidebar,
    // "singlePortlet" the small page; any other "sub" the empty text.
    // Without "sub" the first of "rowid", "ownedBy" and "delegatedTo" that
    // is present decides (each a Base64 text); without any, all tasks.
    QString HandleRequest(VxPortletRequest &request) override;

    // Stores one task; an empty owner or delegate is stored as "none".
    // False when the database refused it (nothing is stored then).
    bool NewTask(const QString &title, const QString &teaser, const QString &description, const QString &owner,
                 const QString &delegate);

    // The views: each takes its template and one text (unused where it
    // takes none) and fills the template's own placeholders. The lists are
    // empty when the tasks could not be read.
    QString GetPortletHTML(const QString &templateText, const QString &unused);
    QString GetSinglePortletHTML(const QString &templateText, const QString &unused);
    QString GetArticleList(const QString &templateText, const QString &unused);
    QString GetTaskOwnedByList(const QString &templateText, const QString &base64Name);
    QString GetTaskesDelegatedToList(const QString &templateText, const QString &base64Name);
    // The task's page; the empty text when no task has the row id or it
    // could not be read.
    QString GetArticleHTML(const QString &templateText, const QString &base64RowID);

private:
    using Rows = std::optional<QList<Dictionary>>;
    Rows Task(const QString &rowID);
    static QString TaskPage(const QString &templateText, const Dictionary &row);
    // The sidebar's links, or nothing when the tasks could not be read.
    std::optional<QString> SidebarItems(bool inMainWindow);
    QString NamedList(const QString &templateText, const QString &name, bool owner);
    QString EditForm(VxPortletRequest &request);
    QString SaveEdit(VxPortletRequest &request);
    QString StoreTask(VxPortletRequest &request);
};
