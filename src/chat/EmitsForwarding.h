#pragma once

class QObject;
class QWidget;

// Connects the twelve history signals of `widget`, when it has them (IKorvainEmits), to the
// signals of the same names of `holder`; `updateLayout` goes to `updateLayoutSlot` instead when
// one is given (a SLOT() text). Returns whether anything was connected.
bool forwardKorvainEmits(QWidget *widget, QObject *holder, const char *updateLayoutSlot = nullptr);
