/*
 * Builds the bug-report form with its error rows and shows those rows as public fields.
 */
#include "SendBugReport.h"

// The base constructor runs first, so both error fields exist before their pointers are copied
// here.
SendBugReport::SendBugReport(QWidget *parent)
    : VxReportForm({QStringLiteral("Bug Reporter"), QStringLiteral("Please issue a bug report. All fields are optional."),
                    "StaticText6", QStringLiteral("*** In app bug report ***"), true},
                   parent),
      ErrorCode(myErrorCode), ErrorMessage(myErrorMessage)
{
    setObjectName(QStringLiteral("SendBugReport"));
}
