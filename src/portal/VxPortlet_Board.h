#pragma once

#include "VxPortlet.h"

// The portal's board of articles: the start page's sidebar, the list of all
// articles, one article's page and the form for a new one, which it stores
// when the form is posted.
class VxPortlet_Board : public VxPortlet
{
public:
    using VxPortlet::VxPortlet;

    // "sub" = "portlet": the sidebar; "new": store the posted article, then
    // the list; "form": the form; any other "sub": the empty text. Without
    // "sub", "article" (a Base64 row id) gives that article, else the list.
    QString HandleRequest(VxPortletRequest &request) override;

    // The template with "[[portletItems]]" holding links to the first
    // eleven articles; the second text is not read. Empty when the articles
    // could not be read.
    QString GetPortletHTML(const QString &templateText, const QString &unused);
    // The template with "[[portletItems]]" holding links to every article;
    // empty when the articles could not be read.
    QString GetArticleList(const QString &templateText, const QString &unused);
    // The article's page; the empty text when no article has the row id or
    // it could not be read.
    QString GetArticleHTML(const QString &templateText, const QString &base64RowID);
    // Stores one article; false when the database refused it (nothing is
    // stored then).
    bool NewArticle(const QString &title, const QString &teaser, const QString &fullText, const QString &docURL,
                    const QString &imageURL);

private:
    // The links, or nothing when the articles could not be read.
    std::optional<QString> Items(int last);
    std::optional<QList<Dictionary>> Article(const QString &base64RowID);
    static QString ArticlePage(const QString &templateText, const Dictionary &row);
    QString StoreArticle(VxPortletRequest &request);
};
