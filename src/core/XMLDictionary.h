#pragma once

#include "Dictionary.h"

#include <QByteArray>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>

// Writes a tree of Dictionaries and Collections as a property list (root
// "plist", version "1.0") or as a dictionary file (root "xmldict", version
// "1.1"), and reads either form back, merging into an existing Dictionary.
//
// Values: an invalid QVariant is nil; integers, doubles, dates (QDateTime or
// QDate), texts, Booleans, QColor, Dictionary, Collection, QByteArray (a
// memory block) and QFileInfo (a file reference) each have their element;
// anything else is written as false (property list) or null (dictionary file).
namespace XMLDictionary {

// The document text without its DOCTYPE line.
QString ExportXML(const Dictionary &dictionary, bool plist);
// The complete file text, DOCTYPE line included.
QString ExportXMLString(const Dictionary &dictionary, bool plist);
// Replaces the file atomically; false when it cannot be created or written.
// A non-empty permissions set is applied to the new file.
bool SaveXML(const Dictionary &dictionary, const QFileInfo &file, bool plist,
             QFileDevice::Permissions permissions = {});

// Merge the document's entries into the dictionary. False, with the dictionary
// unchanged, when the file cannot be read, the text is not well-formed XML, or
// the document is of an unknown version or shape.
bool LoadXML(Dictionary dictionary, const QFileInfo &file);
bool LoadXML(Dictionary dictionary, const QString &text);
bool LoadXML(Dictionary dictionary, const QByteArray &document);

} // namespace XMLDictionary
