#pragma once

#include <QLabel>

// A label for texts from the server: it wraps between words and, where a
// word is wider than the label (a long URL), inside the word, so no text
// widens its window. With a line limit the last line shown ends in "…" and
// the whole text is the tool tip. text() keeps the whole text.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // 0: as many lines as the text needs.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maxLines; }

    // Lines of text at the given content width, before the limit.
    int lineCountFor(int width) const;
    bool isCut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Line {
        int start;
        int length;
    };
    QList<Line> linesFor(int width, int limit) const;
    int shownLines(int width) const;
    int contentWidth(int width) const;

    int m_maxLines = 0;
};
