#pragma once

// Fixture of the server tests: skips with one line when the throwaway server
// could not start; otherwise gives each test an empty phone book.

#include "PgServer.h"
#include "QStringPrinter.h"
#include "pg/Pq.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ardelo::test {

class PgTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Skips (true) when there is no server; else an empty phone book table
    // and the role "leitor", which may only read it.
    static bool skipWithoutServer();
    void resetPhoneBook();

public:
    static bool skipWithoutServerPublic() { return skipWithoutServer(); }

protected:

    PgServer& server() { return *PgServer::current(); }
    QString conninfo(const QString& role = QStringLiteral("postgres")) const
    {
        return PgServer::current()->conninfo(role);
    }
    // A plain connection as the server's superuser: another client.
    pg::Connection& admin();
    // Cuts the connection of the backend `pid` from the server's side.
    void terminateBackend(int pid);
    // Runs the event loop until `done` or about `deadlineMs` have passed.
    bool waitFor(const std::function<bool()>& done, int deadlineMs = 10000);

private:
    std::unique_ptr<pg::Connection> m_admin;
};

} // namespace ardelo::test
