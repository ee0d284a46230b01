#pragma once
// The service password that guards bit-rate changes: a program setting kept
// as salt and PBKDF2 hash (never in clear, never built in). It is set with
// "morvalink -set_service_password", which reads the password from standard input.
#include <QString>
#include <cstdio>

class QWidget;

bool HasServicePassword();
// True when `typed` is the service password (false when none is set).
bool CheckServicePassword(const QString& typed);
// Stores a fresh salt and the hash of `password`; false when it could not be written.
bool SetServicePassword(const QString& password);

// The command-line switch: -1 when `arguments` do not hold it, else the exit
// code after reading one line from `input` and storing it (1 for an empty
// password or a failed write; messages go to `errors`).
int RunSetServicePasswordSwitch(const QStringList& arguments, std::FILE* input, std::FILE* errors);

// Asks for the service password through the password dialog; with none set,
// tells the user how to set one. True only for the right password.
bool AskServicePassword(QWidget* parent);
