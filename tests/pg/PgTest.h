#pragma once

// Fixture of the server tests: skips with one line when the throwaway server
// could not start; otherwise gives each test an empty phone book.

#include "PgServer.h"
#include "Pq.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ardelo::test {

class PgTest : public ::testing::Test {
protected:
    void SetUp() override;

    PgServer& server() { return *PgServer::current(); }
    QString conninfo(const QString& role = QStringLiteral("postgres")) const
    {
        return PgServer::current()->conninfo(role);
    }
    // A plain connection as the server's superuser: another client.
    pg::Connection& admin();
    // Cuts the connection of the backend `pid` from the server's side.
    void terminateBackend(int pid);
    // Runs the event loop until `done` or about 10 s have passed.
    bool waitFor(const std::function<bool()>& done);

private:
    std::unique_ptr<pg::Connection> m_admin;
};

} // namespace ardelo::test
