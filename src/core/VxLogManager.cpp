/*
 * Keeps log entries as shared pointers in one list capped at MaxEntries. Adding past the cap drops
 * the front entry, so every later index moves down by one. Entries are looked up by index and
 * deleted by pointer identity. A nil entry or a negative index ends the process through Assert.
 */
#include "VxLogManager.h"

#include "VxTools.h"

VxLogManager::VxLogManager() { ReInit(); }

void VxLogManager::ReInit() { myLogMessages.clear(); }

void VxLogManager::AddLogMessage(const VxLogMessagePtr &entry)
{
    VxTools::Assert(!entry.isNull(), QStringLiteral("VxLogManager: NIL log message"));
    myLogMessages.append(entry);
    if (myLogMessages.size() > MaxEntries)
        myLogMessages.removeFirst();
}

void VxLogManager::DeleteLogMessage(const VxLogMessagePtr &entry)
{
    VxTools::Assert(!entry.isNull(), QStringLiteral("VxLogManager: nil to delete"));
    // indexOf compares the pointers, not the contents, so only this very entry matches, and only
    // its first occurrence is removed.
    const qsizetype at = myLogMessages.indexOf(entry);
    VxTools::Assert(at >= 0, QStringLiteral("VxLogManager: Can't remove non-existent LM"));
    myLogMessages.removeAt(at);
}

VxLogMessagePtr VxLogManager::GetMessageByIndex(int index) const
{
    VxTools::Assert(index >= 0, QStringLiteral("VxLogManager: Index low"));
    // An index past the end yields a null pointer rather than failing, and an empty log reports -1
    // as its last index.
    return index < myLogMessages.size() ? myLogMessages.at(index) : VxLogMessagePtr();
}

int VxLogManager::GetLastLogMessageIndex() const { return int(myLogMessages.size()) - 1; }

VxLogMessagePtr VxLogManager::GetMessageUsingSeverityByIndex(int index, int severity) const
{
    Q_UNUSED(severity);
    return GetMessageByIndex(index);
}
