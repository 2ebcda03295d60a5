/*
 * Gives the about dialog its object name and Portuguese title.
 */
#include "Unit1.h"
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("AboutBox")); setWindowTitle(QStringLiteral("Sobre o Ardelo")); }
