// A writer killed with SIGKILL at random moments never loses a write the
// store confirmed, and never leaves a damaged file behind.

#include "table/ContactTable.h"
#include "engine/Error.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using robust::Contact;
using robust::splitTabs;

namespace {

// What the file must hold: the contacts of the last check, with the writes
// the child confirmed since applied, and at most one write that it started
// but did not confirm (it may or may not have reached the file).
class Expectation {
public:
    // The starting point is what was read back from the file, not the last run's expectation, so
    // an unconfirmed write that did land counts as stored from then on.
    explicit Expectation(const std::vector<Contact>& stored)
    {
        for (const Contact& contact : stored)
            m_contacts[contact.id] = contact;
    }

    // Takes the child's lines; returns the number of confirmed writes.
    int apply(const std::vector<std::string>& lines)
    {
        int confirmed = 0;
        for (const std::string& line : lines) {
            const auto parts = splitTabs(line);
            if (parts.empty())
                continue;
            if (parts[0] == "TRY NEW" || parts[0] == "TRY SET" || parts[0] == "TRY DEL") {
                // The whole announcement is kept because the confirming line carries only an ID;
                // the names and phones come from here.
                m_pending = parts;
            } else if (parts[0] == "OK NEW") {
                const qint64 id = std::stoll(parts.at(1));
                // For a new contact, field 1 is the name and field 2 the phone, and the e-mail is
                // derived from the name. A confirmation with no announcement before it makes at()
                // throw.
                Contact contact{id, QString::fromStdString(m_pending.at(1)), QString::fromStdString(m_pending.at(2)),
                                {}, {}, QString::fromStdString(m_pending.at(1) + "@exemplo.com.br")};
                EXPECT_EQ(m_contacts.count(id), 0u) << "ID " << id << " given twice";
                m_contacts[id] = contact;
                // An empty m_pending means no write is open; killedDuringAWrite() and lost() both
                // rely on that, so each confirmation must clear it.
                m_pending.clear();
                ++confirmed;
            } else if (parts[0] == "OK SET") {
                const auto found = m_contacts.find(std::stoll(parts.at(1)));
                if (found == m_contacts.end()) {
                    ADD_FAILURE() << "changed a contact that is not stored: " << line;
                    continue;
                }
                // A change announces the ID first, which puts name and phone at 2 and 3, one
                // further than for a new contact. The other members keep their values.
                found->second.nome = QString::fromStdString(m_pending.at(2));
                found->second.telefone = QString::fromStdString(m_pending.at(3));
                m_pending.clear();
                ++confirmed;
            } else if (parts[0] == "OK DEL") {
                m_contacts.erase(std::stoll(parts.at(1)));
                m_pending.clear();
                ++confirmed;
            } else if (parts[0] == "READY") {
            } else {
                ADD_FAILURE() << "writer said: " << line;
            }
        }
        return confirmed;
    }

    // Whether the child was killed between announcing a write and confirming it.
    bool killedDuringAWrite() const { return !m_pending.empty(); }

    // Confirmed writes missing from `stored` (lost), with a description.
    int lost(const std::vector<Contact>& stored, std::string& why) const
    {
        std::map<qint64, Contact> actual;
        for (const Contact& contact : stored)
            actual[contact.id] = contact;
        const std::string kind = m_pending.empty() ? "" : m_pending[0];
        // A new contact has no known ID until it is confirmed, so only a change or a deletion has
        // a target. Where 0 stands for none, the tests on kind below keep it from excusing a
        // contact.
        const qint64 target = (kind == "TRY SET" || kind == "TRY DEL") ? std::stoll(m_pending.at(1)) : 0;
        int lost = 0;
        std::ostringstream out;
        for (const auto& [id, contact] : m_contacts) {
            const auto found = actual.find(id);
            // An open deletion that reached the file is no loss. If the contact is still there, it
            // must pass the comparison below unchanged.
            if (id == target && kind == "TRY DEL" && found == actual.end())
                continue;
            if (found == actual.end()) {
                ++lost;
                out << "missing " << contact << "; ";
                continue;
            }
            if (found->second == contact)
                continue;
            // An open change may show the old values or the new ones, but nothing between: a new
            // name with the old phone still counts as lost.
            if (id == target && kind == "TRY SET") {
                Contact changed = contact;
                changed.nome = QString::fromStdString(m_pending.at(2));
                changed.telefone = QString::fromStdString(m_pending.at(3));
                if (found->second == changed)
                    continue;
            }
            ++lost;
            out << "expected " << contact << " found " << found->second << "; ";
        }
        // Extra contacts in the file: one is excused, and only if an open insertion announced its
        // name, since its ID was never reported.
        int unexpected = 0;
        for (const auto& [id, contact] : actual) {
            if (m_contacts.count(id))
                continue;
            if (kind == "TRY NEW" && contact.nome == QString::fromStdString(m_pending.at(1)) && unexpected == 0) {
                ++unexpected;
                continue;
            }
            // Also reached when a confirmed deletion comes back, so the count covers undone writes
            // as well as missing ones.
            ++lost;
            out << "unexpected " << contact << "; ";
        }
        why = out.str();
        return lost;
    }

private:
    std::map<qint64, Contact> m_contacts;
    std::vector<std::string> m_pending;
};

} // namespace

// Each run starts a writer on the same file, kills it, compares the file with the confirmed
// writes, then opens it through the store. The file is carried over from run to run, so it has to
// survive all the kills in turn.
TEST(CrashTest, KilledWriterNeverLosesConfirmedWritesNorDamagesTheFile)
{
    constexpr int kKills = 250;
    robust::TempFolder folder;
    const QString path = folder.file(QStringLiteral("banco.db"));
    robust::makePhoneBook(path);

    std::mt19937 random(std::random_device{}());
    // The generator is seeded again with the printed number, so every later draw can be repeated
    // from it; where a kill lands still depends on timing.
    const unsigned seed = random();
    std::cout << "seed " << seed << std::endl;
    random.seed(seed);

    int kills = 0;
    int confirmed = 0;
    int lost = 0;
    int killedWhileOpening = 0;
    int killedDuringAWrite = 0;
    std::vector<Contact> stored = robust::readContacts(path);
    for (int run = 0; run < kKills; ++run) {
        Expectation expected(stored);
        {
            robust::Child writer(ARDELO_CRASH_WRITER,
                                 {path.toStdString(), std::to_string(run), std::to_string(stored.size()),
                                  std::to_string(random())});
            // Most kills come while it writes; some while it is still opening.
            const bool duringOpening = random() % 10 == 0;
            // Waiting for READY puts the kill after the opening. About one run in ten skips the
            // wait, so the delay starts while the writer is still starting up.
            if (!duringOpening) {
                const auto ready = writer.readLine(10s);
                ASSERT_TRUE(ready.has_value()) << "writer did not start";
                ASSERT_EQ(*ready, "READY");
            }
            // The delay is drawn anew for each run, below 30 ms for an opening kill and below 40
            // ms otherwise.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (duringOpening ? 30000 : 40000)));
            writer.kill9();
            const int status = writer.wait();
            // Drained only once the writer is dead, so it cannot confirm another write after its
            // lines were taken.
            const auto lines = writer.drainLines();
            // Any other ending, a normal exit included, means the writer stopped before the kill,
            // and the run would not test what it should.
            if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
                for (const auto& line : lines)
                    std::cout << line << "\n";
                FAIL() << "writer ended by itself, status " << status;
            }
            ++kills;
            // A kill meant for the opening can come late, after READY or even some writes; it is
            // counted here only if the writer had said nothing.
            if (duringOpening && lines.empty())
                ++killedWhileOpening;
            confirmed += expected.apply(lines);
            killedDuringAWrite += expected.killedDuringAWrite();
        }

        const std::string integrity = robust::integrityCheck(path);
        ASSERT_EQ(integrity, "ok") << "after kill " << kills;
        // Serves twice: it is checked against this run's expectation, and it is the base and the
        // contact count for the next run.
        stored = robust::readContacts(path);
        std::string why;
        const int lostNow = expected.lost(stored, why);
        lost += lostNow;
        EXPECT_EQ(lostNow, 0) << "after kill " << kills << ": " << why;

        // An intact file is not enough: the store itself must open it after the kill, for writing,
        // and agree on whether it is empty.
        ardelo::ContactTable table;
        table.setObjectName(QStringLiteral("Table1"));
        table.setFilePath(path);
        try {
            table.open();
        } catch (const ardelo::Error& error) {
            FAIL() << "the store cannot open the file after kill " << kills << ": " << error.what();
        }
        EXPECT_FALSE(table.isReadOnly());
        EXPECT_EQ(table.HasNoRecords(), stored.empty());
        table.close();
        // Stops at the first loss, as the next run would take the damaged contents for its base
        // and hide what happened.
        if (lostNow)
            break;
    }
    std::cout << "kills " << kills << " (while opening " << killedWhileOpening << ", during a write "
              << killedDuringAWrite << "), writes confirmed " << confirmed << ", lost " << lost << std::endl;
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(lost, 0);
    // Some kills must have come in the middle of a write, or the run proves nothing.
    EXPECT_GT(confirmed, 0);
    EXPECT_GT(killedDuringAWrite, 0);
}
