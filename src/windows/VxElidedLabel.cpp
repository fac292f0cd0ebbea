/*
 * Paints a label's text on one line that fits inside its frame and margins, cutting the end off
 * with an ellipsis. text() still returns the whole string.
 */
#include "VxElidedLabel.h"

#include <QPainter>
#include <QStyle>

VxElidedLabel::VxElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // Plain text keeps markup from being read as formatting, so what paintEvent draws is what the
    // label holds.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void VxElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    // With a margin of 2 on a 100-pixel-wide contents rectangle, the text gets 96 pixels.
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Line breaks in the text (a name may hold one) would start a second line.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    line = fontMetrics().elidedText(line, Qt::ElideRight, area.width());
    // visualAlignment swaps left and right alignment in a right-to-left layout.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), line, foregroundRole());
}
