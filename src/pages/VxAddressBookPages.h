#pragma once

#include "VxVCardDownload.h"

#include <QString>

// The address-book pages as the page dispatch asks for them. The page
// generator implements this; a page it does not have is the empty text, which
// the dispatch answers with the none-available page.
class VxAddressBookPages
{
public:
    VxAddressBookPages();
    virtual ~VxAddressBookPages();
    VxAddressBookPages(const VxAddressBookPages &) = delete;
    VxAddressBookPages &operator=(const VxAddressBookPages &) = delete;

    // Grows whenever the pages' content may have changed: a generator made
    // or gone, a snapshot built again. Replies kept from an older count are
    // out of date.
    static quint64 Generation();

    virtual QString GetPortletFor(const QString &kind, const QString &symbol);
    virtual QString GetDirectory();
    virtual QString GetDirectoryForLetter(const QString &letter);
    virtual QString GetCompaniesAsQEL();
    virtual QString GetCompaniesForLetterAsQEL(const QString &letter);
    virtual QString GetMembersOfCompany(const QString &companyName);
    virtual QString GetGroupsAsQJRN();
    virtual QString GetMembersOfGroup(const QString &uniqueID);
    virtual QString GetBirthdaysAsQEL();
    // A readable id back to its unique ID; "illegal" for an id never handed out.
    virtual QString GetGroupForHash(const QString &groupID);
    virtual QString GetPersonForHash(const QString &personID);
    virtual QString GetPersonAsQEL(const QString &uniqueID);
    virtual VxVCardDownload GetVcardForPersonAsQJRN(const QString &uniqueID);
    // The type-ahead findings: a fragment without page frame.
    virtual QString FindRecordsForPattern(const QString &pattern);
    // The file the person's card is read from now, for the person page and
    // the vCard; empty when the pages come from no file.
    virtual QString CardFileOf(const QString &uniqueID);

protected:
    // Called by a generator that builds its snapshot again in place.
    static void SnapshotChanged();

};
