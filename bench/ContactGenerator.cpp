/*
 * Draws made-up Brazilian contacts from a seeded engine and writes them into a new SQLite phone
 * book, or copies one book into another file. Names, phone numbers and yes-or-no choices all take
 * their numbers from the same engine in the order of the calls, so one extra draw shifts whatever
 * follows it. fillPhoneBook has the schema created, opens the file itself and inserts the contacts
 * inside a single transaction. Handles sit in owners that close them when fail throws.
 */
#include "ContactGenerator.h"

#include "engine/Error.h"
#include "sqlite/Schema.h"
#include "sqlite/SqliteError.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace ardelo::bench {
namespace {

// Frequent names appear more than once so that they are drawn more often.
constexpr std::array kFirstNames = {
    u"Maria", u"Maria", u"Maria", u"Maria", u"José", u"José", u"José", u"João", u"João", u"Ana",
    u"Ana", u"Ana", u"Antônio", u"Antônio", u"Francisco", u"Carlos", u"Paulo", u"Pedro", u"Lucas",
    u"Luiz", u"Marcos", u"Luís", u"Gabriel", u"Rafael", u"Márcia", u"Márcio", u"Conceição",
    u"Ângela", u"Érica", u"Éder", u"Íris", u"Otávio", u"Úrsula", u"Fábio", u"Flávia", u"Cláudia",
    u"Cláudio", u"Sérgio", u"Vânia", u"Lúcia", u"Luciana", u"Patrícia", u"Letícia", u"Beatriz",
    u"Juliana", u"Fernanda", u"Fernando", u"Adriana", u"Aline", u"Amanda", u"Bruna", u"Bruno",
    u"Camila", u"Daniel", u"Daniela", u"Eduardo", u"Felipe", u"Gustavo", u"Helena", u"Jéssica",
    u"Joana", u"Jorge", u"Júlia", u"Júlio", u"Larissa", u"Leandro", u"Mariana", u"Marcelo",
    u"Mônica", u"Natália", u"Raimundo", u"Renata", u"Ricardo", u"Roberto", u"Rodrigo", u"Sônia",
    u"Tatiana", u"Thiago", u"Vinícius", u"Vitória", u"Wagner", u"Yasmin", u"Zélia", u"Álvaro",
    u"Alberto", u"Andréa", u"Benedito", u"Caio", u"Cecília", u"Débora", u"Emília", u"Gilberto",
    u"Heloísa", u"Inês", u"Ivo", u"Jaqueline", u"Kátia", u"Lívia", u"Mário", u"Nélson", u"Olívia",
    u"Priscila", u"Quitéria", u"Regina", u"Simão", u"Teresa", u"Valéria", u"Xavier",
};

constexpr std::array kSurnames = {
    u"Silva", u"Silva", u"Silva", u"Santos", u"Santos", u"Oliveira", u"Oliveira", u"Souza",
    u"Souza", u"Rodrigues", u"Ferreira", u"Alves", u"Pereira", u"Lima", u"Gomes", u"Costa",
    u"Ribeiro", u"Martins", u"Carvalho", u"Almeida", u"Lopes", u"Soares", u"Fernandes", u"Vieira",
    u"Barbosa", u"Rocha", u"Dias", u"Nascimento", u"Andrade", u"Moreira", u"Nunes", u"Marques",
    u"Machado", u"Mendes", u"Freitas", u"Cardoso", u"Ramos", u"Gonçalves", u"Santana", u"Teixeira",
    u"Araújo", u"Conceição", u"Assunção", u"Magalhães", u"Guimarães", u"Simões", u"Brandão",
    u"Falcão", u"Leão", u"Romão", u"Estêvão", u"Antunes", u"Azevedo", u"Brito", u"Campos",
    u"Castro", u"Correia", u"Cunha", u"Duarte", u"Farias", u"Fonseca", u"Jesus", u"Macedo",
    u"Medeiros", u"Miranda", u"Monteiro", u"Moura", u"Nogueira", u"Pinto", u"Queiroz", u"Reis",
    u"Sá", u"Sampaio", u"Siqueira", u"Tavares", u"Xavier", u"Ávila", u"Ângelo", u"Évora",
};

constexpr std::array kConnectors = {u"da", u"de", u"do", u"dos", u"das"};

constexpr std::array kAreaCodes = {u"11", u"11", u"11", u"21", u"21", u"31", u"41", u"51",
                                   u"61", u"71", u"81", u"85", u"19", u"27", u"48", u"62"};

constexpr std::array kMailDomains = {u"gmail.com", u"gmail.com", u"gmail.com", u"hotmail.com",
                                     u"yahoo.com.br", u"uol.com.br", u"bol.com.br",
                                     u"outlook.com", u"terra.com.br", u"empresa.com.br"};

// Entries must be null-terminated, as fromUtf16 gets no length.
template <std::size_t Size>
QString pick(const std::array<const char16_t*, Size>& list, std::uint64_t index)
{
    return QString::fromUtf16(list[index % Size]);
}

// Closes the handle whatever happens to the fill.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Call it straight after the failure, since a later call on the handle can replace the error. Path
// and message go in through one arg call, so a path containing "%2" is not expanded again.
[[noreturn]] void fail(sqlite3* db, const QString& path)
{
    throw SqliteError(QStringLiteral("Cannot fill \"%1\": %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db))),
                      sqlite3_extended_errcode(db));
}

void execute(sqlite3* db, const char* sql, const QString& path)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, path);
}

// Empty text is stored as NULL, so a field the generator skipped is NULL in the table.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    if (text.isEmpty()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // utf8 dies on return, so SQLITE_TRANSIENT makes SQLite copy it. The length is in bytes:
    // "José" counts 5.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

ContactGenerator::ContactGenerator(std::uint64_t seed) : m_random(seed) {}

std::uint64_t ContactGenerator::below(std::uint64_t bound)
{
    return m_random() % bound;
}

// The draw is 0 to 99, so chance(30) holds for 0 to 29, chance(0) never and chance(100) always.
bool ContactGenerator::chance(int percent)
{
    return below(100) < std::uint64_t(percent);
}

QString ContactGenerator::digits(int count)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(QChar(u'0' + char16_t(below(10))));
    return text;
}

// A landline is a first digit from 2 to 5 and seven more: below(4) giving 3 makes it start with 5.
QString ContactGenerator::phone(bool mobile)
{
    const QString area = pick(kAreaCodes, below(kAreaCodes.size()));
    if (mobile)
        return QStringLiteral("(%1) 9%2-%3").arg(area, digits(4), digits(4));
    return QStringLiteral("(%1) %2%3-%4").arg(area).arg(2 + below(4)).arg(digits(3), digits(4));
}

// The draws are independent, so a word may come twice. The longest name the lists allow has 45
// characters, so the cut to 60 matters only if they grow.
QString ContactGenerator::nome()
{
    QString name = pick(kFirstNames, below(kFirstNames.size()));
    if (chance(30))
        name += u' ' + pick(kFirstNames, below(kFirstNames.size()));
    if (chance(25))
        name += u' ' + pick(kConnectors, below(kConnectors.size()));
    name += u' ' + pick(kSurnames, below(kSurnames.size()));
    if (chance(60))
        name += u' ' + pick(kSurnames, below(kSurnames.size()));
    return name.left(60);
}

GeneratedContact ContactGenerator::next(const QString& forcedNome)
{
    ++m_serial;
    GeneratedContact contact;
    contact.nome = nome();  // drawn even when replaced, so that the other contacts stay the same
    if (!forcedNome.isEmpty())
        contact.nome = forcedNome;
    if (chance(70))
        contact.telefone = phone(false);
    if (chance(30))
        contact.telefoneComercial = phone(false);
    if (chance(90))
        contact.celular = phone(true);
    if (chance(75)) {
        // "José da Silva" -> "jose.silva17@gmail.com"
        const QStringList words = schema::foldedKey(contact.nome).split(u' ');
        // split gives at least one word even for an empty key, so first() has something to take; a
        // one-word name gets no dot.
        QString local = words.first();
        if (words.size() > 1)
            local += u'.' + words.last();
        // The number is the serial modulo 1000, so contacts 17 and 1017 both get 17.
        contact.email = QStringLiteral("%1%2@%3")
                            .arg(local)
                            .arg(m_serial % 1000)
                            .arg(pick(kMailDomains, below(kMailDomains.size())))
                            .left(60);
    }
    return contact;
}

void fillPhoneBook(const QString& path, long long count, long long equalNames, std::uint64_t seed, bool sixColumnsOnly)
{
    // Comes first because the open below passes no SQLITE_OPEN_CREATE and needs the file to exist.
    schema::createPhoneBook(path);

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Owned before the check: a failed open usually still hands back a handle, which holds the
    // message and has to be closed.
    const std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    if (opened != SQLITE_OK)
        fail(raw, path);

    // One transaction spares a commit per row, and IMMEDIATE takes the write lock here rather than
    // at the first insert.
    execute(db.get(), "BEGIN IMMEDIATE", path);
    sqlite3_stmt* rawInsert = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           sixColumnsOnly ? "INSERT INTO Contatos (Nome, Telefone, TelefoneComercial, Celular, Email) "
                                            "VALUES (?, ?, ?, ?, ?)"
                                          : "INSERT INTO Contatos (Nome, Telefone, TelefoneComercial, Celular, Email, NomeChave) "
                                            "VALUES (?, ?, ?, ?, ?, ?)",
                           -1, &rawInsert, nullptr)
        != SQLITE_OK)
        fail(db.get(), path);
    // Declared after db so that it is destroyed first: sqlite3_close refuses a connection with
    // unfinalized statements.
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> insert(rawInsert);

    ContactGenerator generator(seed);
    // For 1000 contacts and 300 equal names the spacing is 1000 / 300 = 3, so rows 0, 3, 6 and on
    // to 897 get the common name. With fewer contacts than equal names it is held at 1 and every
    // contact gets it.
    const long long spacing = equalNames > 0 ? std::max<long long>(1, count / equalNames) : 0;
    long long named = 0;
    for (long long i = 0; i < count; ++i) {
        // The cap matters when the division leaves a remainder: 334 of those 1000 rows are
        // multiples of 3, but only 300 are named.
        const bool common = spacing > 0 && i % spacing == 0 && named < equalNames;
        named += common ? 1 : 0;
        const GeneratedContact contact = generator.next(common ? QString::fromUtf16(kCommonName) : QString());
        bindText(insert.get(), 1, contact.nome);
        bindText(insert.get(), 2, contact.telefone);
        bindText(insert.get(), 3, contact.telefoneComercial);
        bindText(insert.get(), 4, contact.celular);
        bindText(insert.get(), 5, contact.email);
        if (!sixColumnsOnly)
            bindText(insert.get(), 6, schema::foldedKey(contact.nome));
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            fail(db.get(), path);
        // Without the reset the next binds would be refused.
        sqlite3_reset(insert.get());
    }
    // A throw before this point closes the connection, which rolls back the inserts and leaves the
    // book without them.
    execute(db.get(), "COMMIT", path);
}

void copyPhoneBook(const QString& from, const QString& to)
{
    sqlite3* rawSource = nullptr;
    const int opened = sqlite3_open_v2(from.toUtf8().constData(), &rawSource, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, DatabaseCloser> source(rawSource);
    if (opened != SQLITE_OK)
        fail(rawSource, from);
    sqlite3* rawTarget = nullptr;
    const int created = sqlite3_open_v2(to.toUtf8().constData(), &rawTarget,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    const std::unique_ptr<sqlite3, DatabaseCloser> target(rawTarget);
    if (created != SQLITE_OK)
        fail(rawTarget, to);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup)
        fail(target.get(), to);
    // -1 copies all the remaining pages in one call; SQLITE_DONE, not SQLITE_OK, means the copy is
    // complete.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Runs whatever the step returned, since it frees the backup and leaves the step's error on
    // the target, where fail looks for it.
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        fail(target.get(), to);
}

} // namespace ardelo::bench
