#pragma once

#include <QLabel>

// A one-line label whose text never widens its window: what does not fit is
// cut (at the right, or inside a path before its last name) and the whole
// text is shown as tool tip. text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_mode; }
    // The text is a path: its last name stays whole where it fits (elidedPath).
    void setShowsPath(bool path);

    // The text as painted at the current width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect textArea() const;

    Qt::TextElideMode m_mode = Qt::ElideRight;
    bool m_path = false;
};
