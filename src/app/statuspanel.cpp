#include "statuspanel.h"

#include "support/programpicture.h"

#include <QHBoxLayout>
#include <QPixmap>

#include <algorithm>

namespace {

// The growing dots are progress, which the bar's value tells; a screen reader
// would read each of them. A firmware's text gains a dot per few kilobytes, so
// this runs often on a long text: a scan from the end, not a pattern.
QString withoutProgressDots(const QString& text) {
    const auto isBlank = [](QChar c) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'.') {
        --end;
    }
    if (text.size() - end < 2 || end == 0 || !isBlank(text[end - 1])) {
        return text;
    }
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return text.left(end);
}

} // namespace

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
    m_text->setAccessibleName(withoutProgressDots(text));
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
    // Multiplying first keeps the integer division useful: 50 of 200 bytes give 5000 / 200 = 25,
    // where 50 / 200 would be 0. More bytes than announced stay at 100.
    m_progress->setValue(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
    m_progress->show();
}

void StatusPanel::hideProgress() {
    m_progress->hide();
}
