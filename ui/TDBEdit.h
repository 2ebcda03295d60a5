#pragma once
// Placeholder until the control lands.
#include <QLineEdit>
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
};
