#pragma once

#include "core/Dictionary.h"

#include <QString>

class VxPortlet;

// The pages the server itself owns. Each except the framesets is a page
// template framed by "[[head]]" and "[[foot]]" for the page frame to fill.
class VxBuiltInPages
{
public:
    // The site's one answer for a page that cannot be given.
    static QString NoneAvailable();

    static QString About();
    static QString Welcome();
    static QString Settings();
    static QString Search();

    // The two-frame split view; both frames show the page url names when it
    // is one of this server's pages, else the welcome page.
    static QString Frameset(bool columns, const QString &url);
    // url itself when it is "/" or "qel?...", else "/".
    static QString FrameTarget(const QString &url);

    // The start page: the board's sidebar, then the task list's. A missing
    // portlet leaves its place empty. A sidebar that could not be made
    // (its rows could not be read) makes the page empty, with the
    // sidebar's status in status.
    static QString StartPage(VxPortlet *board, VxPortlet *tasks, int &status);

    // The page of neighbour servers (base URL -> display name), in the
    // dictionary's order; emptyText when there are none.
    static QString NeighbourhoodPage(const Dictionary &neighbours, const QString &emptyText);
};
