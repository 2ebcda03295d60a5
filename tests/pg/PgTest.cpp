/*
 * Rebuilds the phone book before each test and keeps a second, administrative client beside the
 * stores being tested. SetUp skips the test when no server is usable; otherwise it recreates the
 * table first and then grants the role its read access. The admin connection is opened on first
 * use and replaced once it reports itself lost.
 */
#include "PgTest.h"

#include "pg/PgSchema.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace ardelo::test {

bool PgTest::skipWithoutServer()
{
    const PgServer* running = PgServer::current();
    return running == nullptr || !running->failure().isEmpty();
}

void PgTest::SetUp()
{
    if (skipWithoutServer()) {
        const PgServer* running = PgServer::current();
        GTEST_SKIP() << "no throwaway PostgreSQL server: "
                     << (running == nullptr ? std::string("not started") : running->failure().toStdString());
    }
    resetPhoneBook();
}

void PgTest::resetPhoneBook()
{
    // The table is dropped before the role because PostgreSQL refuses to drop a role that still
    // holds a grant.
    admin().execute("DROP TABLE IF EXISTS \"Contatos\"; DROP FUNCTION IF EXISTS \"ContatosMudou\"();"
                    "DROP ROLE IF EXISTS leitor; CREATE ROLE leitor LOGIN");
    pg::createPhoneBook(conninfo());
    admin().execute("GRANT SELECT ON \"Contatos\" TO leitor");
}

pg::Connection& PgTest::admin()
{
    if (!m_admin || m_admin->isLost())
        m_admin = std::make_unique<pg::Connection>(conninfo(), QStringLiteral("admin"));
    return *m_admin;
}

void PgTest::terminateBackend(int pid)
{
    // The server waits up to 5000 ms for the backend to exit, so callers normally find its locks
    // gone on return.
    admin().exec("SELECT pg_terminate_backend($1::integer, 5000)", pg::Params().integer(pid));
}

bool PgTest::waitFor(const std::function<bool()>& done, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace ardelo::test
