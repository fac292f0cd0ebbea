/*
 * Builds the feedback form without error rows and places it in the middle of the main screen.
 */
#include "SendFeedback.h"

#include <QGuiApplication>
#include <QScreen>

SendFeedback::SendFeedback(QWidget *parent)
    : VxReportForm({QStringLiteral("Send Report"), QStringLiteral("Please fill at least the last field."), "StaticText4",
                    QStringLiteral("*** In app feedback ***"), false},
                   parent)
{
    setObjectName(QStringLiteral("SendFeedback"));
    // With no primary screen the form keeps the position it already has.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // A rect the size of the form is centred on the screen's free area, and its top-left
        // corner becomes the form's position.
        QRect place(QPoint(0, 0), size());
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
}
