/*
 * Sets up a plain widget with an object name and title.
 */
#include "uPrincipal.h"
TForm1::TForm1(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Form1")); setWindowTitle(QStringLiteral("Ardelo")); }
