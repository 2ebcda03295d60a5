#pragma once

#include <QString>

#include <cstdint>
#include <random>

namespace ardelo::bench {

// One generated contact: the five text fields of the phone book.
struct GeneratedContact {
    QString nome;
    QString telefone;
    QString telefoneComercial;
    QString celular;
    QString email;
};

// Realistic Brazilian contacts from a fixed seed: common first names and
// surnames with their accents (José, Conceição, Ângela ...), so that many
// names repeat and many share prefixes; DDD phone numbers "(11) 9xxxx-xxxx",
// some fields left empty, e-mails built from the name. The same seed gives
// the same sequence on every machine (mt19937_64 is fully specified and no
// library distribution is used).
class ContactGenerator {
public:
    explicit ContactGenerator(std::uint64_t seed = 20240601);

    // The next contact; named `nome` when given, a generated name otherwise.
    GeneratedContact next(const QString& nome = QString());

private:
    std::uint64_t below(std::uint64_t bound);   // uniform enough in [0, bound)
    bool chance(int percent);
    QString digits(int count);
    QString phone(bool mobile);
    QString nome();

    std::mt19937_64 m_random;
    long long m_serial = 0;
};

// The most common Brazilian name, drawn often by the generator.
inline constexpr const char16_t* kCommonName = u"Maria Silva";

// Creates a phone book at `path` with the store's schema and fills it with
// `count` generated contacts in one transaction, through the SQLite C API
// (the six columns and the store's folded key). With `equalNames`, that many
// of them, spread evenly over the IDs, are named kCommonName (a run of equal
// names of the same length at any size). With `sixColumnsOnly`, as another
// program would add them: without their keys, which the triggers list for
// the store to repair. Raises ardelo::Error when the file exists or
// anything fails; a failed fill leaves a partial file.
void fillPhoneBook(const QString& path, long long count, long long equalNames = 0, std::uint64_t seed = 20240601,
                   bool sixColumnsOnly = false);

// Copies the phone book at `from` page for page (SQLite's backup API) to
// `to`, which must not exist yet. Raises ardelo::Error on failure.
void copyPhoneBook(const QString& from, const QString& to);

} // namespace ardelo::bench
