#pragma once
// The editing state of a text field that the state and several screens share.

#include <QObject>
#include <QString>

namespace morvel {

class TextController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return _text; }
    void setText(const QString& t) {
        if (t == _text) return;
        _text = t;
        emit textChanged(_text);
    }
    void clear() { setText(QString()); }

signals:
    void textChanged(const QString& text);

private:
    QString _text;
};

}  // namespace morvel
