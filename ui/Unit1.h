#pragma once
// Placeholder until the about window lands.
#include <QDialog>
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};
