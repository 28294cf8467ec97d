#pragma once

class QCoreApplication;

// The interface is German whatever the user's locale: Qt's own texts
// (standard buttons, context menus) come from its German translation and
// numbers are written the German way. Returns whether the translation was
// found; without it Qt's texts stay English and nothing else changes.
bool installGermanInterface(QCoreApplication& app);
