#pragma once

#include <QHash>
#include <QString>

// An ordered collection whose entries are stored under a lookup text; every
// caller uses the list's count at the time of adding ("0", "1", ...), so
// "00" or " 0" find nothing. A missing entry reads as "".
class KeyedList {
public:
    int count() const { return int(m_items.size()); }

    void add(const QString& key, const QString& value) { m_items.insert(key, value); }
    void append(const QString& value) { add(QString::number(count()), value); }

    QString item(const QString& key) const { return m_items.value(key); }

private:
    QHash<QString, QString> m_items;
};
