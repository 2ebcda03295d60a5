#pragma once

// A throwaway PostgreSQL server for the tests: initdb and pg_ctl in a
// temporary folder, listening on a Unix socket in that folder only (no TCP
// port), run as the `postgres` user when the tests run as root (the server
// refuses root). One per test binary: started by its global environment,
// stopped at its end, and by a watchdog process when the binary dies first.

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace ardelo::test {

class PgServer {
public:
    // With `tcp`, it listens on 127.0.0.1 too (in a network namespace of the
    // test's own, where the port is free).
    explicit PgServer(bool tcp = false);
    ~PgServer();  // stops the server and removes its folder
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Empty when the server runs; otherwise why it could not start.
    const QString& failure() const { return m_failure; }

    // key=value connection string for `database` as `role`.
    QString conninfo(const QString& role = QStringLiteral("postgres"),
                     const QString& database = QStringLiteral("postgres")) const;
    QString socketFolder() const;
    // The same over loopback TCP (a server started with `tcp`).
    QString tcpConninfo(const QString& role = QStringLiteral("postgres"),
                        const QString& database = QStringLiteral("postgres")) const;
    static int port();
    // The TCP port takes TLS too (a server started with `tcp`, openssl found).
    bool hasTls() const { return m_tls; }

    // pg_ctl restart: every client's connection is cut.
    bool restart();

    // The server of this test binary, or nullptr before it was started.
    static PgServer* current();
    static void setCurrent(PgServer* server);

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    void startWatchdog();
    bool makeServerCertificate(const QString& data);
    void stop() noexcept;

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_bin;
    QString m_failure;
    bool m_running = false;
    bool m_tls = false;
    int m_watchdogPipe = -1;
};

} // namespace ardelo::test
