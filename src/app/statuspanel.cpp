#include "statuspanel.h"

#include "support/programpicture.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QRegularExpression>

#include <algorithm>

StatusPanel::StatusPanel(const QString& designText, QWidget* parent)
    : QWidget(parent), m_picture(new QLabel(this)), m_text(new ElidedLabel(this)),
      m_progress(new QProgressBar(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(m_picture);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_progress);
    m_text->setText(designText);
    m_picture->hide();
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(140);
    m_progress->setAccessibleName(QStringLiteral("Fortschritt"));
    m_progress->hide();
}

void StatusPanel::set(const QString& text, bool enabled, const QString& toolTip) {
    m_text->setText(text);
    // The growing dots are progress, which the bar's value tells; a screen
    // reader would read each of them.
    static const QRegularExpression progressDots(QStringLiteral("\\s+\\.{2,}$"));
    m_text->setAccessibleName(QString(text).remove(progressDots));
    setEnabled(enabled);
    setToolTip(toolTip);
}

void StatusPanel::setPicture(const QString& path) {
    const QPixmap picture = readProgramPicture(path);
    m_picture->setPixmap(picture);
    m_picture->setVisible(!picture.isNull());
}

bool StatusPanel::hasPicture() const {
    return !m_picture->pixmap().isNull();
}

void StatusPanel::setProgress(qint64 received, qint64 total) {
    if (total <= 0) {
        hideProgress();
        return;
    }
    m_progress->setValue(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
    m_progress->show();
}

void StatusPanel::hideProgress() {
    m_progress->hide();
}
