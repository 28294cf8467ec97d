#pragma once

#include <QString>

class QWidget;

// The stick's bar is a picture; a screen reader meets it as what it shows:
// a progress bar with the used space as its value.
void makeAccessibleBar(QWidget& bar, const QString& name);
void setAccessibleBarValue(QWidget& bar, int percent);
