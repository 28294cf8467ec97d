#pragma once

#include <QImage>
#include <QString>

// The program's own artwork, drawn with QPainter. Each function returns a
// finished image in the size the program shows it.
namespace artwork {

// Pixels per logical pixel of the transparent pictures drawn from now on.
void setScale(int scale);

// Window and tray icon: a satellite dish, with a USB stick when one is present.
QImage windowIcon(int size, bool withStick);

// Fixed pictures of the main window.
QImage wordmark();   // brand name with an orbit
QImage dishEmblem(); // round dish emblem
QImage usbBadge();   // USB 2.0 badge
QImage hardDisk();   // external hard disk of the format assistant

// A receiver box with its model name, as the catalogue names the model.
QImage receiver(const QString& modelName);

// Status-bar pictures: stick present or crossed out.
QImage statusStick(bool present);

// The icon copied onto the stick.
QImage stickIcon(int size);

} // namespace artwork
