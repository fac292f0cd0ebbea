#pragma once

#include "VxLogMessage.h"

#include <QList>

// The in-memory log: entries in the order of adding, indexed from 0.
// Requests from the network feed it, so it keeps at most MaxEntries entries
// and drops the oldest beyond that.
class VxLogManager
{
public:
    static constexpr int MaxEntries = 1000;

    VxLogManager();

    VxLogMessagePtr GetMessageByIndex(int index) const;
    void AddLogMessage(const VxLogMessagePtr &entry);
    void DeleteLogMessage(const VxLogMessagePtr &entry);
    int GetLastLogMessageIndex() const;
    // The severity does not select among the entries; it answers as
    // GetMessageByIndex does.
    VxLogMessagePtr GetMessageUsingSeverityByIndex(int index, int severity) const;
    void ReInit();

private:
    QList<VxLogMessagePtr> myLogMessages;
};
