#pragma once

#include "app/elidedlabel.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

// One panel of StatusBar1: text, enabled state and tool tip always change
// together; panel 1 also has a picture, panel 2 a progress bar.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(const QString& designText, QWidget* parent = nullptr);

    void set(const QString& text, bool enabled, const QString& toolTip);
    // An unreadable file leaves the picture empty.
    void setPicture(const QString& path);
    // Percent of a download, hidden when the length is unknown.
    void setProgress(qint64 received, qint64 total);
    void hideProgress();

    // The whole text, also where the panel shows it cut.
    QString text() const { return m_text->text(); }
    const ElidedLabel& textLabel() const { return *m_text; }
    bool hasPicture() const;

private:
    QLabel* m_picture;
    ElidedLabel* m_text;
    QProgressBar* m_progress;
};
