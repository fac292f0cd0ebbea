#pragma once

#include <QAnyStringView>
#include <QList>
#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

// The program's one map type: keys and values are variants, entries keep the
// order in which they were first added, and copies share their contents
// (reference semantics), so a dictionary handed to another object is the same
// dictionary. Keys compare exactly: the integer 1 and the text "1" are
// different keys, and so are "a" and "A".
class Dictionary
{
public:
    Dictionary();

    // A dictionary that shares nothing with this one (values are copied
    // as variants; nested dictionaries stay shared).
    Dictionary clone() const;

    int count() const;
    bool isEmpty() const { return count() == 0; }
    bool hasKey(const QVariant &key) const;
    // The value under the key, or an invalid variant when the key is absent.
    QVariant value(const QVariant &key) const;
    QVariant value(const QVariant &key, const QVariant &fallback) const;
    // Adds the key at the end, or replaces the value in place.
    void setValue(const QVariant &key, const QVariant &value);
    bool remove(const QVariant &key);
    void clear();

    // Keys and values in insertion order.
    QList<QVariant> keys() const;
    QList<QVariant> values() const;
    QVariant key(int index) const;
    // The text key that equals name without letter case (sameName), an
    // exact match first; an invalid variant when there is none. For the
    // names the program compares without case, such as request parameters.
    QVariant keyWithoutCase(const QString &name) const;
    // Whether two names are one without letter case: Unicode's case folding,
    // so "ſ" (U+017F) is "s" as well as "S". Bytes count as UTF-8, so names as
    // sent compare as the same names decoded do; whatever finds a request's
    // parameters by name agrees with this.
    static bool sameName(QAnyStringView a, QAnyStringView b);

    // Identity: do both handles name the same dictionary?
    bool isSameAs(const Dictionary &other) const { return d == other.d; }
    const void *identity() const { return d.data(); }

    bool operator==(const Dictionary &other) const { return d == other.d; }

    // Whether the variant holds a whole number of any width.
    static bool isInteger(const QVariant &value);

private:
    struct Data
    {
        QList<QVariant> order;
        QHash<QString, QVariant> entries;
    };
    static QString slot(const QVariant &key);
    QSharedPointer<Data> d;
};

Q_DECLARE_METATYPE(Dictionary)
