#include "PgSchema.h"

#include "Pq.h"
#include "engine/FieldSql.h"
#include "engine/UserText.h"

#include <string>

namespace ardelo::pg {

namespace {

// A field's column on the server.
std::string columnDefinition(const FieldDef& field)
{
    return fieldsql::quoted(field.name) + " "
        + (field.kind == FieldKind::AutoInc ? "integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "text");
}

constexpr const char* kIndexAndTriggerSql = R"sql(
CREATE INDEX "ContatosOrdem" ON "Contatos" ("NomeChave", "ID") INCLUDE ("Nome");
CREATE OR REPLACE FUNCTION "ContatosMudou"() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('ardelo_contatos', '');
  RETURN NULL;
END
$$;
CREATE TRIGGER "ContatosAvisar" AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "Contatos"
  FOR EACH STATEMENT EXECUTE FUNCTION "ContatosMudou"();
)sql";

// IDs come from an identity sequence and are never given out again. The key
// column compares byte-wise (COLLATE "C"): the order is the same on every
// computer and immune to changes of the server's collation rules. Ficha is
// the token a client gives a new contact, so that retrying an insert whose
// outcome was unknown cannot add it twice.
std::string createSql()
{
    return "\nCREATE TABLE \"Contatos\" (\n"
        + fieldsql::eachField(kIdField, kContactFieldCount,
                              [](const FieldDef& field) { return "  " + columnDefinition(field); }, ",\n")
        + ",\n  \"NomeChave\" text COLLATE \"C\" NOT NULL,\n  \"Ficha\" uuid UNIQUE\n);" + kIndexAndTriggerSql;
}

void requireUtf8(Connection& connection)
{
    const QString encoding = connection.exec("SELECT current_setting('server_encoding')").text(0, 0);
    if (encoding != QLatin1String("UTF8"))
        throw PgError(UserText::tr("The database of the server \"%1\" keeps its texts in the encoding %2, which "
                                   "lacks letters a name may have; the phone book needs a UTF-8 database "
                                   "(CREATE DATABASE ... ENCODING 'UTF8').")
                          .arg(connection.label(), encoding),
                      "22P05", EngineFault::Refused);
}

} // namespace

void requireUtf8Database(const QString& conninfo)
{
    Connection connection(conninfo, conninfo);
    requireUtf8(connection);
}

void createPhoneBook(const QString& conninfo)
{
    Connection connection(conninfo, conninfo);
    requireUtf8(connection);
    Transaction transaction(connection);
    // The server's own "relation already exists" would name neither the
    // phone book nor what to do.
    if (!connection.exec("SELECT to_regclass('\"Contatos\"') IS NULL").boolean(0, 0))
        throw PgError(UserText::tr("Cannot create the phone book on the server \"%1\": it already has one. Open "
                                   "it with a link ('ardelo-banco link'), or name another database or schema")
                          .arg(connection.label()),
                      "42P07", EngineFault::Refused);
    connection.execute(createSql().c_str());
    // The format's version, one row (left from an earlier table of the
    // database, it is replaced).
    const QByteArray version = "CREATE TABLE IF NOT EXISTS \"ContatosFormato\" (\"Versao\" integer NOT NULL); "
                               "DELETE FROM \"ContatosFormato\"; "
                               "INSERT INTO \"ContatosFormato\" (\"Versao\") VALUES ("
        + QByteArray::number(kServerFormatVersion) + ")";
    connection.execute(version.constData());
    transaction.commit();
}

} // namespace ardelo::pg
