// Child of the crash test: opens a phone book and changes it in a loop
// until it is killed. Before each write it announces it ("TRY ...") and
// after the store returned it confirms it ("OK ..."), one line each,
// written straight to the pipe so that a confirmed line is never held in a
// buffer when the kill comes.
//
//   ardelo_crash_writer <banco.db> <run number> <records in the file> <seed>

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "table/Field.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

void say(const std::string& line)
{
    const std::string text = line + "\n";
    // Short lines on a pipe go in one piece.
    if (::write(1, text.data(), text.size()) != ssize_t(text.size()))
        std::_Exit(3);
}

std::string id(const ardelo::ContactTable& table)
{
    return table.field(0).text().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <file> <run> <records> <seed>\n", argv[0]);
        return 2;
    }
    const std::string run = argv[2];
    long records = std::atol(argv[3]);
    std::mt19937 random(unsigned(std::strtoul(argv[4], nullptr, 10)));

    try {
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(QString::fromLocal8Bit(argv[1]));
        table.setViewRows(8);
        table.open();
        say("READY");
        for (long sequence = 0;; ++sequence) {
            const std::string tag = "R" + run + "S" + std::to_string(sequence);
            // Keep the file between roughly 20 and 80 contacts.
            const unsigned dice = random() % 100;
            const bool grow = records < 20 || (records < 80 && dice < 45);
            const bool remove = !grow && dice >= 75;
            if (table.HasNoRecords() || grow) {
                const std::string phone = std::to_string(sequence);
                say("TRY NEW\t" + tag + "\t" + phone);
                table.AppendBlank();
                table.field(1).setText(QString::fromStdString(tag));
                table.field(2).setText(QString::fromStdString(phone));
                table.field(5).setText(QString::fromStdString(tag + "@exemplo.com.br"));
                table.WritePending();
                say("OK NEW\t" + id(table));
                ++records;
                continue;
            }
            table.MoveFirst();
            table.MoveBy(int(random() % unsigned(records)));
            if (remove) {
                say("TRY DEL\t" + id(table));
                const std::string gone = id(table);
                table.DeleteCurrent();
                say("OK DEL\t" + gone);
                --records;
            } else {
                const std::string phone = std::to_string(random() % 1000000);
                say("TRY SET\t" + id(table) + "\t" + tag + "\t" + phone);
                table.StartEdit();
                table.field(1).setText(QString::fromStdString(tag));
                table.field(2).setText(QString::fromStdString(phone));
                table.WritePending();
                say("OK SET\t" + id(table));
            }
        }
    } catch (const ardelo::Error& error) {
        say(std::string("ERR\t") + error.what());
        return 1;
    }
}
