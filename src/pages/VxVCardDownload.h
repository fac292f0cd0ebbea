#pragma once

#include <QByteArray>
#include <QString>

// One card to download: its vCard as its file holds it, byte for byte, the
// character set those bytes are in, and a name to save it under. An empty
// text means there is no such card.
class VxVCardDownload
{
public:
    VxVCardDownload() = default;
    // The file name is made of the person's name.
    VxVCardDownload(const QByteArray &text, const QByteArray &charset, const QString &personName);

    // A card that is there while its file is being written, and whose bytes
    // are not to be had until it is done.
    static VxVCardDownload BeingSaved();

    bool IsEmpty() const { return myText.isEmpty(); }
    bool IsBeingSaved() const { return myBeingSaved; }
    QByteArray Text() const { return myText; }
    QByteArray Charset() const { return myCharset; }
    // The name + ".vcf", without the characters a file system or the header
    // that carries it would not take; "card.vcf" when nothing of the name is left.
    QString FileName() const { return myFileName; }

private:
    QByteArray myText;
    QByteArray myCharset;
    QString myFileName;
    bool myBeingSaved = false;
};
