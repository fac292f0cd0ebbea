#pragma once

#include <QString>

// The maker's fixed addresses and notices. Every page, the footer and the
// reply header name the maker through these, so they agree everywhere.
class VxMaker
{
public:
    static QString Name();            // "Selvarin"
    static QString HomePage();        // the maker's home page address
    static QString SupportEmail();    // the maker's support e-mail address
    static QString ProductPage();     // this program's page on the maker's site
    static QString DornhalePage();    // the page of the maker's product Dornhale
    // The copyright notice as XHTML (with a link to the home page).
    static QString CopyrightNotice();
    // An address on the maker's web server (version file, reports): the
    // setting makerServerURL holds the server's whole base address, followed
    // by the path.
    static QString WebServerURL(const QString &path);
};
