// Another instance on the same phone book, driven line by line through its
// stdin by a test in another process. Each command gets one answer line:
// "ok[\t...]" or "error\t<message>". Fields of a line are tab-separated.
//
//   open                     opens the table (Table1) on the file
//   report-progress          from now on a repair of keys writes
//                            "progress\t<done>\t<total>" lines as it goes
//   pause-at-progress <done> from now on a repair of keys that reaches <done>
//                            says "paused\t<done>\t<total>" and stops there
//                            (for the test to kill it at that point)
//   goto <name>              makes the contact with that exact name current; ok <ID>
//   edit | write | discard   StartEdit, WritePending, DiscardPending; ok <state>
//   set <field index> <text> puts a value into the pending record
//   values                   ok <ID> <Nome> <Telefone> <TelefoneComercial> <Celular> <Email>
//   append <count> <prefix>  appends contacts <prefix>0 ... ; ok <written> <errors> <first error>
//   hold-exclusive           a plain SQLite connection takes BEGIN EXCLUSIVE and keeps it
//   hold-exclusive-mode      same, with locking_mode=EXCLUSIVE (keeps readers out too)
//   hold-write-adding <committed> <pending>
//                            a plain SQLite connection adds <committed> through the
//                            six columns, then begins a write that adds <pending>
//                            and keeps it open
//   release                  ends the plain connection's transaction and closes it
//
//   ardelo_peer <banco.db>

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"
#include "Support.h"

#include <sqlite3.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using robust::splitTabs;

namespace {

const char* stateName(ardelo::RecordState state)
{
    switch (state) {
    case ardelo::RecordState::Closed: return "Closed";
    case ardelo::RecordState::Browsing: return "Browsing";
    case ardelo::RecordState::Editing: return "Editing";
    case ardelo::RecordState::Inserting: return "Inserting";
    }
    return "?";
}

class Peer {
public:
    explicit Peer(QString path) : m_path(std::move(path))
    {
        m_table.setObjectName(QStringLiteral("Table1"));
        m_table.setFilePath(m_path);
    }

    std::string run(const std::vector<std::string>& command)
    {
        const std::string& verb = command.at(0);
        if (verb == "open") {
            m_table.open();
            return "ok";
        }
        if (verb == "report-progress") {
            m_table.setRepairProgress([](qint64 done, qint64 total) {
                std::cout << "progress\t" << done << "\t" << total << std::endl;
            });
            return "ok";
        }
        if (verb == "pause-at-progress") {
            const qint64 at = std::stoll(command.at(1));
            m_table.setRepairProgress([at](qint64 done, qint64 total) {
                if (done < at)
                    return;
                std::cout << "paused\t" << done << "\t" << total << std::endl;
                for (;;)
                    ::pause();
            });
            return "ok";
        }
        if (verb == "goto") {
            robust::moveToName(m_table, QString::fromStdString(command.at(1)));
            return "ok\t" + m_table.field(0).text().toStdString();
        }
        if (verb == "edit")
            m_table.StartEdit();
        else if (verb == "write")
            m_table.WritePending();
        else if (verb == "discard")
            m_table.DiscardPending();
        else if (verb == "set")
            m_table.field(std::stoi(command.at(1))).setText(QString::fromStdString(command.size() > 2 ? command[2] : ""));
        else if (verb == "values")
            return values();
        else if (verb == "append")
            return append(std::stoi(command.at(1)), command.at(2));
        else if (verb == "hold-exclusive" || verb == "hold-exclusive-mode")
            return hold(verb == "hold-exclusive-mode");
        else if (verb == "hold-write-adding")
            return holdWriteAdding(command.at(1), command.at(2));
        else if (verb == "release") {
            m_plain.reset();
            return "ok";
        } else
            return "error\tunknown command " + verb;
        return std::string("ok\t") + stateName(m_table.state());
    }

private:
    std::string values() const
    {
        std::string answer = "ok";
        for (int i = 0; i < ardelo::ContactTable::kFieldCount; ++i)
            answer += "\t" + m_table.field(i).text().toStdString();
        return answer;
    }

    std::string append(int count, const std::string& prefix)
    {
        int written = 0;
        int errors = 0;
        std::string firstError;
        for (int i = 0, busyTries = 0; i < count; ++i) {
            try {
                robust::appendContact(m_table, {0, QString::fromStdString(prefix + std::to_string(i)), QString::number(i)});
                ++written;
                busyTries = 0;
            } catch (const ardelo::EngineError& error) {
                // "In use by another program; try again": the other writer
                // held the file longer than the wait (a slow disk under
                // load). Nothing was written, so do as the user is told.
                m_table.DiscardPending();
                if (error.fault() == ardelo::EngineFault::Busy && ++busyTries < 20) {
                    --i;
                    continue;
                }
                if (errors++ == 0)
                    firstError = error.what();
                busyTries = 0;
            } catch (const ardelo::Error& error) {
                if (errors++ == 0)
                    firstError = error.what();
                m_table.DiscardPending();
            }
        }
        return "ok\t" + std::to_string(written) + "\t" + std::to_string(errors) + "\t" + firstError;
    }

    std::string hold(bool exclusiveMode)
    {
        m_plain = std::make_unique<robust::Sql>(m_path);
        if (exclusiveMode)
            m_plain->exec("PRAGMA locking_mode=EXCLUSIVE");
        m_plain->exec("BEGIN EXCLUSIVE");
        m_plain->scalar("SELECT count(*) FROM sqlite_master");
        return "ok";
    }

    std::string holdWriteAdding(const std::string& committed, const std::string& pending)
    {
        m_plain = std::make_unique<robust::Sql>(m_path);
        m_plain->exec("INSERT INTO Contatos (Nome) VALUES (" + quoted(committed) + ")");
        m_plain->exec("BEGIN IMMEDIATE");
        m_plain->exec("INSERT INTO Contatos (Nome) VALUES (" + quoted(pending) + ")");
        return "ok";
    }

    static std::string quoted(const std::string& text)
    {
        std::string sql = "'";
        for (const char c : text)
            sql += c == '\'' ? std::string("''") : std::string(1, c);
        return sql + "'";
    }

    QString m_path;
    ardelo::ContactTable m_table;
    std::unique_ptr<robust::Sql> m_plain;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <file>\n";
        return 2;
    }
    Peer peer(QString::fromLocal8Bit(argv[1]));
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto command = splitTabs(line);
        if (command.empty())
            continue;
        if (command[0] == "quit")
            break;
        std::string answer;
        try {
            answer = peer.run(command);
        } catch (const std::exception& error) {
            answer = std::string("error\t") + error.what();
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
