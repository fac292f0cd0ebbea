#pragma once

#include <QLabel>

// A static text of one line: a text longer than the line ends in an
// ellipsis instead of wrapping or widening its window. The text itself
// stays as it was given.
class VxElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit VxElidedLabel(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
